/*
 * Checks file checksums against zlib and against fixed values, both through CFileCrc32 and through
 * the free function FileCrc32. The class needs BuildTable before ComputeFile and returns a status
 * beside the value. The free function returns the value alone, so its 0 can mean an empty file as
 * well as a failure.
 */
#include "common/platform/FileCrc32.h"

#include "TestDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <zlib.h>

namespace {

// A shift-and-xor generator with a fixed start: every run gets the same bytes, so a mismatch can
// be repeated.
std::string pseudoRandomBytes(std::size_t n)
{
    std::string s(n, '\0');
    std::uint32_t x = 2463534242u;
    for (auto& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return s;
}

// The reference value: zlib takes the whole buffer in one call, with no view borders.
std::uint32_t onePass(const std::string& bytes)
{
    return static_cast<std::uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

TEST(FileCrc32, MatchesOnePassComputation)
{
    TestDir dir;
    const std::size_t w = CFileCrc32::kViewSize;
    ASSERT_EQ(w, 10u * 1024 * 1024);
    // Sizes around the view border: w fills one view exactly, w + 1 leaves a single byte for a
    // second, and 2 * w + 12345 needs a third.
    const std::size_t sizes[] = {0, 1, 4096, w, w + 1, 2 * w + 12345};
    const std::string bytes = pseudoRandomBytes(2 * w + 12345);
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        std::string content = bytes.substr(0, size);
        auto file = dir / "log";
        TestDir::write(file, content);
        CFileCrc32 crc;
        crc.BuildTable();
        // Starts at a value other than 0, so the empty file passes only if ComputeFile really
        // stores its result.
        std::uint32_t value = 1;
        EXPECT_EQ(crc.ComputeFile(file.c_str(), value), 0);
        EXPECT_EQ(value, onePass(content));
        EXPECT_EQ(FileCrc32(file.string()), onePass(content));
    }
}

TEST(FileCrc32, KnownValuesAndFailures)
{
    TestDir dir;
    TestDir::write(dir / "digits", "123456789");
    TestDir::write(dir / "empty", "");
    EXPECT_EQ(FileCrc32((dir / "digits").string()), 0xCBF43926u);

    CFileCrc32 crc;
    std::uint32_t value = 7;
    EXPECT_EQ(crc.ComputeFile((dir / "digits").c_str(), value), CFileCrc32::kDataError) << "no table yet";
    // A failed call also overwrites the value, so the earlier 7 does not survive.
    EXPECT_EQ(value, 0u);

    crc.BuildTable();
    ASSERT_NE(crc.table(), nullptr);
    EXPECT_EQ(crc.table()[1], 0x77073096u);
    EXPECT_EQ(crc.table()[255], 0x2D02EF8Du);

    value = 7;
    EXPECT_EQ(crc.ComputeFile((dir / "empty").c_str(), value), 0);
    EXPECT_EQ(value, 0u);
    value = 7;
    EXPECT_EQ(crc.ComputeFile((dir / "missing").c_str(), value), ENOENT);
    EXPECT_EQ(value, 0u);

    EXPECT_EQ(FileCrc32(""), 0u);
    EXPECT_EQ(FileCrc32((dir / "missing").string()), 0u);
    EXPECT_EQ(FileCrc32((dir / "empty").string()), 0u);
}

TEST(FileCrc32, PathsThatAreNoRegularFiles)
{
    TestDir dir;
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);   // nobody ever writes to it
    // Opening a pipe to read normally waits for a writer, so this test would hang if ComputeFile
    // did a plain blocking open.
    for (const char* name : {"folder", "pipe"}) {
        SCOPED_TRACE(name);
        const auto path = dir / name;
        CFileCrc32 crc;
        crc.BuildTable();
        std::uint32_t value = 7;
        EXPECT_EQ(crc.ComputeFile(path.c_str(), value), CFileCrc32::kBadLength);
        EXPECT_EQ(value, 0u);
        EXPECT_EQ(FileCrc32(path.string()), 0u);
    }
}

} // namespace
