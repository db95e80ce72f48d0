// ReadFileLine and the positioned reader that the list uses on the same files.

#include "console/logs/PositionedLineReader.h"
#include "console/logs/ReadFileLine.h"

#include "HitLineTestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

using namespace hitline_test;

namespace {

// The name becomes part of the test's name, where GoogleTest accepts letters and digits only,
// without spaces or dashes.
struct LineCase {
    const char* name;
    std::string content;
    std::vector<std::string> lines;   // as read, line ends kept
};

class ReadFileLineCases : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReadFileLineCases, ReadsEveryLineWithItsLength)
{
    ScratchFolder folder;
    const auto path = folder.path() / "f.log";
    WriteText(path, GetParam().content);

    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Filled beforehand so that the check after the loop proves that the read at the end of the
    // file clears the text.
    std::string text = "stale";
    std::vector<std::string> got;
    int64_t total = 0;
    // 0 means the end and nothing else: an empty line still counts its "\n" and returns 1, so the
    // loop does not stop at it.
    while (const int64_t n = ReadFileLine(f, text)) {
        EXPECT_EQ(n, static_cast<int64_t>(text.size()));
        total += n;
        got.push_back(text);
    }
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(ReadFileLine(f, text), 0);
    std::fclose(f);
    EXPECT_EQ(got, GetParam().lines);
    // No byte is lost or counted twice: "one\ntwo\r\n\nlast" gives 4 + 5 + 1 + 4 = 14.
    EXPECT_EQ(total, static_cast<int64_t>(GetParam().content.size()));

    // The positioned reader sees the same lines.
    const int fd = ::open(path.c_str(), O_RDONLY);
    // The 601 bytes of the Line600 case need at least ten fills of 64 bytes.
    PositionedLineReader reader(fd, 64);   // a small buffer: lines cross it
    std::vector<std::string> again;
    while (reader.ReadLine(text) > 0)
        again.push_back(text);
    ::close(fd);
    EXPECT_EQ(again, GetParam().lines);

    // Kept in part: each line counted whole, its first bytes kept, the next
    // line read from its own start; from the file, from a pipe (which cannot
    // be positioned) and through the positioned reader.
    constexpr size_t kKeep = 100;
    const auto readKept = [&](std::FILE* from) {
        std::vector<std::pair<int64_t, std::string>> kept;
        while (const int64_t n = ReadFileLine(from, text, kKeep))
            kept.emplace_back(n, text);
        return kept;
    };
    // The count is the line's full length, line end included, while the text stops at 100 bytes.
    // 200000 "y" and "\n" give 200001 with 100 "y"; 100 "z" and "\n" give 101 with the "\n" cut
    // off.
    std::vector<std::pair<int64_t, std::string>> expected;
    for (const std::string& line : GetParam().lines)
        expected.emplace_back(static_cast<int64_t>(line.size()), line.substr(0, kKeep));
    f = std::fopen(path.c_str(), "rb");
    EXPECT_EQ(readKept(f), expected);
    std::fclose(f);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // A pipe holds only a limited amount, so writing 300001 bytes before reading any would block
    // for good. The writer therefore runs beside the reader, and closes its end when done, without
    // which the reader would never see the end.
    std::thread writer([&] {
        const std::string& content = GetParam().content;
        // write may take only part of what it is given, so the loop goes on from where it stopped.
        for (size_t at = 0; at < content.size();) {
            const ssize_t n = ::write(fds[1], content.data() + at, content.size() - at);
            if (n <= 0)
                break;
            at += static_cast<size_t>(n);
        }
        ::close(fds[1]);
    });
    std::FILE* piped = ::fdopen(fds[0], "rb");
    EXPECT_EQ(readKept(piped), expected);
    // Closes fds[0] as well, since fdopen handed the descriptor over to the stream.
    std::fclose(piped);
    writer.join();
    const int again2 = ::open(path.c_str(), O_RDONLY);
    PositionedLineReader keptReader(again2, 64);
    std::vector<std::pair<int64_t, std::string>> positioned;
    while (const int64_t n = keptReader.ReadLine(text, kKeep))
        positioned.emplace_back(n, text);
    ::close(again2);
    EXPECT_EQ(positioned, expected);
}

// The last two lines of LongAmongShort sit on either side of the limit of 100 kept bytes.
// NulInside gives its lengths, 4 and 3, because a string built from a plain literal would end at
// the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFileLineCases,
    ::testing::Values(LineCase{"Empty", "", {}},
                      LineCase{"LfAndCrLf", "one\ntwo\r\n\nlast", {"one\n", "two\r\n", "\n", "last"}},
                      LineCase{"Line600", std::string(600, 'x') + "\nz\n", {std::string(600, 'x') + "\n", "z\n"}},
                      LineCase{"Long", std::string(300000, 'y') + "\n", {std::string(300000, 'y') + "\n"}},
                      LineCase{"LongAmongShort", "a\n" + std::string(200000, 'y') + "\nafter\n" + std::string(100, 'z') +
                                                     "\n" + std::string(101, 'w'),
                               {"a\n", std::string(200000, 'y') + "\n", "after\n", std::string(100, 'z') + "\n",
                                std::string(101, 'w')}},
                      LineCase{"NulInside", std::string("a\0b\n", 4) + std::string("c\0d", 3),
                               {std::string("a\0b\n", 4), std::string("c\0d", 3)}}),
    [](const auto& info) { return std::string(info.param.name); });

// 600 characters and the "\n" make 601. A null file reads as one at its end and gives 0.
TEST(ReadFileLine, A600CharacterLineReturns601)
{
    ScratchFolder folder;
    const auto path = folder.path() / "f.log";
    WriteText(path, std::string(600, 'a') + "\n");
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::string text;
    EXPECT_EQ(ReadFileLine(f, text), 601);
    EXPECT_EQ(ReadFileLine(f, text), 0);
    std::fclose(f);
    EXPECT_EQ(ReadFileLine(nullptr, text), 0);
}

// The lines start at offsets 0, 3 and 7 and the file ends at 12. The stream has read the first
// line, and after the jumps to 7, 3 and 12 it must still continue with "bbb\n".
TEST(PositionedLineReader, JumpsByOffsetAndLeavesTheFilePositionAlone)
{
    ScratchFolder folder;
    const auto path = folder.path() / "f.log";
    WriteText(path, "aa\nbbb\ncccc\n");
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::string text;
    ASSERT_EQ(ReadFileLine(f, text), 3);
    PositionedLineReader reader(::fileno(f));
    EXPECT_EQ(reader.ReadLineAt(7, text), 5);
    EXPECT_EQ(text, "cccc\n");
    EXPECT_EQ(reader.ReadLineAt(3, text), 4);
    // Offset 12 is the end of the file, which gives 0 like the end of a normal read.
    EXPECT_EQ(reader.ReadLineAt(12, text), 0);
    EXPECT_EQ(ReadFileLine(f, text), 4);
    EXPECT_EQ(text, "bbb\n");
    std::fclose(f);
}

} // namespace
