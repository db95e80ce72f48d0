// What the editors show and check: folder texts, input-file rows, the order
// of added files, folder listings and number fields.

#include "ToolTestSupport.h"

#include "console/tools/ToolForms.h"

#include <gtest/gtest.h>

using namespace tooltest;

namespace {

TEST(ToolForms, FolderTextsEndWithOneSeparator)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"/", ""}, {"///", ""}, {"/var/log", "/var/log/"}, {"/var/log/", "/var/log/"}, {"/var/log//", "/var/log/"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(NormaliseFolderText(in), out) << in;
}

TEST(ToolForms, InputRowsShowSizeAndUtcTimeOrNotFound)
{
    tess_test::ScratchResultFolder dir("tools-forms");
    const fs::path file = dir.path() / "app.log";
    WriteAll(file, "12345");
    // 2024-03-31 01:30:00 UTC, a time that local zones with daylight saving would shift.
    const auto when = std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{1711848600}});
    fs::last_write_time(file, when);
    const InputFileRow row = DescribeInputFile(file.string(), -1);
    EXPECT_EQ(row.name, "app.log");
    EXPECT_EQ(row.size, "5 bytes");
    EXPECT_EQ(row.time, "2024/03/31 01:30:00");
    const InputFileRow missing = DescribeInputFile((dir.path() / "gone").string(), -1);
    EXPECT_EQ(missing.size, "-1 bytes");
    EXPECT_EQ(missing.time, "(file not found)");
    EXPECT_EQ(DescribeInputFile((dir.path() / "gone").string(), 0).size, "0 bytes");
}

TEST(ToolForms, AddedFilesComeOldestFirstWithMissingOnesBefore)
{
    tess_test::ScratchResultFolder dir("tools-forms");
    const fs::path a = dir.path() / "a", b = dir.path() / "b", c = dir.path() / "c";
    WriteAll(a, "a");
    WriteAll(b, "b");
    WriteAll(c, "c");
    const auto now = fs::last_write_time(a);
    fs::last_write_time(a, now);
    fs::last_write_time(b, now - std::chrono::hours(2));
    fs::last_write_time(c, now);
    const auto sorted =
        SortByModificationTime({a.string(), b.string(), (dir.path() / "missing").string(), c.string()});
    EXPECT_EQ(sorted, (std::vector<std::string>{(dir.path() / "missing").string(), b.string(), a.string(), c.string()}));
}

TEST(ToolForms, FolderListingsTakeFilesOnly)
{
    tess_test::ScratchResultFolder dir("tools-forms");
    fs::create_directories(dir.path() / "sub");
    std::vector<std::string> files{"stale"};
    EXPECT_TRUE(ListFolderFiles(dir.path().string(), files));  // "tmp" and "sub" are folders
    EXPECT_TRUE(files.empty());
    WriteAll(dir.path() / "z.log", "");
    WriteAll(dir.path() / "a.log", "");
    EXPECT_TRUE(ListFolderFiles(dir.path().string() + "/", files));
    EXPECT_EQ(files, (std::vector<std::string>{dir.path().string() + "/a.log", dir.path().string() + "/z.log"}));
    EXPECT_FALSE(ListFolderFiles((dir.path() / "none").string(), files));
    EXPECT_FALSE(ListFolderFiles((dir.path() / "sub").string(), files));  // nothing at all in it
}

TEST(ToolForms, LeadingNumbers)
{
    const std::pair<const char*, int> cases[] = {{"", 0}, {"abc", 0}, {"12abc", 12}, {" 7", 7}, {"-3", -3},
                                                 {"99999999999", 2147483647}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(LeadingNumber(text), value) << text;
}

} // namespace
