// The collector's dump of a configuration tree: each node's kind, key and value, indented by
// depth, links marked.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "collector/DumpTree.h"
#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"

// The tree is loaded from text and dumped into memory, so the whole output can be compared as one
// string.
TEST(DumpTree, PrintsKindsIndentedAndLinksMarked)
{
    GodNode root;
    ASSERT_TRUE(god_load_text("smp( \"__root__\", 0 ) {\n"
                              " smp( \"e\", 0 ) { }\n"
                              " vec( \"v\", 0 ) { str( 0, 0 ) = \"a\"\n str( 1, 0 ) = \"b\" }\n"
                              " int( \"i\", 0 ) = 7\n"
                              " imp( \"m\", 0 ) { flt( 3, 0 ) = 0.5 }\n"
                              " lnk( \"l\", 0 ) = \"e\"\n"
                              "}\n",
                              root)
                    .ok);
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&text, &size);
    DumpTree(root, "root", 0, out);
    // Closing the stream flushes it and sets text and size for good, so both are read only after
    // this. The buffer is then the test's own, released with free.
    std::fclose(out);
    // Children are expected in key order (e, i, l, m, v), not in the order of the text. The link l
    // shows its own key with the kind of its target e, smp.
    EXPECT_EQ(std::string(text, size),
              "smp - root\n"
              "   smp - e\n"
              "   int - i - 7\n"
              "@   smp - l\n"
              "   imp - m\n"
              "      flt - 3 - 0.5\n"
              "   vec - v\n"
              "      str - 0 - a\n"
              "      str - 1 - b\n");
    std::free(text);
}
