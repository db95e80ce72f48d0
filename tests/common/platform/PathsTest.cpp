/*
 * Checks two ways of handling paths. One pair of functions turns a path below a base folder into a
 * stored form, with a leading ".\" and backslashes, and back again. The other pair judges a single
 * file name and joins it to a folder, giving no path unless the result lies directly in that
 * folder. The conversions are tested on fixed strings, the joining on real folders and a real
 * link.
 */
#include "common/platform/PathName.h"
#include "common/platform/StoredPath.h"

#include "TestDir.h"

#include <gtest/gtest.h>

namespace {

// One conversion in either direction: expected is what path becomes against base.
struct PathCase {
    const char* path;
    const char* base;
    const char* expected;
};

// Only a leading ".\" marks a stored path. It is dropped, the other backslashes become slashes,
// and the rest joins the base with one slash whether or not the base ends in one. Everything else
// comes back unchanged, even "./cfg/a.gcf".
TEST(StoredPath, MakeAbsolutePath)
{
    const PathCase cases[] = {
        {".\\cfg\\a.gcf", "/opt/tess", "/opt/tess/cfg/a.gcf"},
        {".\\cfg\\a.gcf", "/opt/tess/", "/opt/tess/cfg/a.gcf"},
        {".\\res\\Tmp\\x.log", "/opt/tess", "/opt/tess/res/Tmp/x.log"},
        {".\\", "/opt/tess", "/opt/tess"},
        {".\\a", "/", "/a"},
        {"cfg\\a.gcf", "/opt/tess", "cfg\\a.gcf"},   // no leading ".\"
        {"x.\\y", "/opt/tess", "x.\\y"},
        {"./cfg/a.gcf", "/opt/tess", "./cfg/a.gcf"},
        {"/var/log/messages", "/opt/tess", "/var/log/messages"},
        {".", "/opt/tess", "."},
        {"", "/opt/tess", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(MakeAbsolutePath(c.path, c.base), c.expected);
    }
}

// A name holding a backslash stays absolute because the way back would turn "odd\name" into
// "odd/name". An empty base converts nothing, and a path already in stored form is left as it is.
TEST(StoredPath, MakeRelativePathMatchesAtFolderBoundary)
{
    const PathCase cases[] = {
        {"/opt/tess/cfg/a.gcf", "/opt/tess", ".\\cfg\\a.gcf"},
        {"/opt/tess/cfg/a.gcf", "/opt/tess/", ".\\cfg\\a.gcf"},
        {"/opt/tessX/file", "/opt/tess", "/opt/tessX/file"},   // not inside the folder
        {"/opt/tess.old/a", "/opt/tess", "/opt/tess.old/a"},
        {"/opt/tess", "/opt/tess", ".\\"},
        {"/opt/tess/", "/opt/tess", ".\\"},
        {"/OPT/tess/a", "/opt/tess", "/OPT/tess/a"},           // case matters
        {"/opt/tess/odd\\name", "/opt/tess", "/opt/tess/odd\\name"},
        {"/var/log/x", "/opt/tess", "/var/log/x"},
        {"/var/log/x", "", "/var/log/x"},
        {"/a/b", "/", ".\\a\\b"},
        {".\\cfg\\a.gcf", "/opt/tess", ".\\cfg\\a.gcf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(MakeRelativePath(c.path, c.base), c.expected);
    }
}

// The base itself survives as "/opt/tess" to ".\" and back. A trailing slash would not:
// "/opt/tess/" also becomes ".\" and returns without it.
TEST(StoredPath, RoundTrip)
{
    for (const char* p : {"/opt/tess/cfg/TessaronConfiguration.gcf", "/opt/tess", "/opt/tess/res/LogFiles/a b.log"}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(MakeAbsolutePath(MakeRelativePath(p, "/opt/tess"), "/opt/tess"), p);
    }
}

TEST(PathName, CheckPathComponent)
{
    struct Case {
        // A std::string and not a const char*, since one case holds a NUL byte; its length of 3 is
        // given explicitly so that the text does not end at "a".
        std::string name;
        PathNameProblem expected;
    };
    // The limit is 255 bytes. Bytes above 0x7F pass even when they are not valid UTF-8, and dots
    // are refused only when the whole name is "." or "..".
    const Case cases[] = {
        {"Weekly report", PathNameProblem::None},
        {"...", PathNameProblem::None},
        {"a..b", PathNameProblem::None},
        {".hidden", PathNameProblem::None},
        {"\xE9t\xE9", PathNameProblem::None},
        {"", PathNameProblem::Empty},
        {".", PathNameProblem::DotName},
        {"..", PathNameProblem::DotName},
        {"a/b", PathNameProblem::Separator},
        {"../x", PathNameProblem::Separator},
        {"a\\b", PathNameProblem::Separator},
        {"a\nb", PathNameProblem::ControlByte},
        {std::string("a\0b", 3), PathNameProblem::ControlByte},
        {"tab\t", PathNameProblem::ControlByte},
        {"del\x7f", PathNameProblem::ControlByte},
        {std::string(255, 'x'), PathNameProblem::None},
        {std::string(256, 'x'), PathNameProblem::TooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckPathComponent(c.name), c.expected);
    }
}

TEST(PathName, ChildPathStaysDirectlyInItsFolder)
{
    TestDir outside;
    TestDir dir;
    auto reports = dir / "Reports";
    std::filesystem::create_directories(reports / "existing");
    std::filesystem::create_directory_symlink(outside.path(), reports / "escape");

    // Results come back with links resolved, so the expected paths are built on the canonical
    // folder; the test folder itself may be reached through a link.
    auto real = std::filesystem::canonical(reports);
    // The child need not exist yet: a new name and an existing folder both give a path.
    EXPECT_EQ(ChildPathInFolder(reports, "new report"), real / "new report");
    EXPECT_EQ(ChildPathInFolder(reports, "existing"), real / "existing");
    EXPECT_EQ(ChildPathInFolder(dir / "Reports/", "r"), real / "r");
    EXPECT_FALSE(ChildPathInFolder(reports, "escape")) << "a link leading out of the folder";
    EXPECT_FALSE(ChildPathInFolder(reports, ".."));
    EXPECT_FALSE(ChildPathInFolder(reports, "a/b"));
    EXPECT_FALSE(ChildPathInFolder("Reports", "r")) << "relative folder";
    EXPECT_FALSE(ChildPathInFolder("", "r"));
}

} // namespace
