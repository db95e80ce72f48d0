// libFuzzer target: any bytes given to god_load_text end in a result and a
// tree that is safe to use and to drop, with messages of bounded length.
// Whatever tree was read, the writer's text of it reads back cleanly and is
// written again byte for byte.
//
// Run with -close_fd_mask=2 to keep the reader's messages off the terminal.

#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

std::string text_of(const GodNode& node)
{
    std::ostringstream out;
    if (!node.write(out))
        std::abort();
    return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GodTree root("superusers");
    const GodLoadResult first =
        god_load_text(std::string_view(reinterpret_cast<const char*>(data), size), root, "fuzz.gcf");
    if (first.ok && first.messages.size() < static_cast<size_t>(first.syntaxErrors))
        std::abort();
    // A message quotes only the start of a long word.
    for (const std::string& message : first.messages)
        if (message.size() > 300)
            std::abort();

    if (!root.is_nil()) {
        const std::string text = text_of(root);
        GodTree back("superusers");
        back.rights().clear();
        const GodLoadResult second = god_load_text(text, back, "written.gcf");
        if (!second.clean()) {
            std::fprintf(stderr, "written text does not read back:\n%s\n", text.c_str());
            std::abort();
        }
        if (text_of(back) != text) {
            std::fprintf(stderr, "written text changes on the way back:\n%s\n---\n%s\n", text.c_str(),
                         text_of(back).c_str());
            std::abort();
        }
        std::ostringstream plain;
        root.write_plain(plain, "\"__root__\"", -1);
    }

    // The tree stays usable: guarded access, copies, and clearing.
    root.get("a").get(1).put("x");
    GodTree copy("superusers");
    copy["c"].assign(root);
    root.clear();
    copy.clear();
    return 0;
}
