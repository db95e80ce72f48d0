/*
 * Runs ReadRegistryPaths and EmptyTmpFolder on a real scratch directory, with an in-memory key in
 * place of the stored settings. ReadRegistryPaths fills a FolderPaths from the key and stores a
 * default for each value the key lacks; EmptyTmpFolder clears the tmp folder below a result path.
 * The two meet in realConfig, whose default is that same tmp folder, so both must spell its name
 * alike.
 */
#include "console/frame/AppFolders.h"

#include "console/frame/ShellFakes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;

TEST(AppFolders, MissingValuesTakeTheirDefaultsWrittenBackAndMadeAsFolders)
{
    TempFolder dir;
    MemoryProgramKey key;
    FolderPaths p;
    ASSERT_TRUE(ReadRegistryPaths(key, dir.path(), p));
    EXPECT_EQ(p.install, dir.path());
    EXPECT_EQ(p.config, dir / "cfg");
    EXPECT_EQ(p.result, dir / "res");
    // The results' one temporary folder: never a "Tmp" beside the "tmp" the console empties.
    EXPECT_EQ(p.realConfig, dir / "res/tmp");
    EXPECT_TRUE(fs::is_directory(p.config));
    EXPECT_TRUE(fs::is_directory(p.realConfig));
    ASSERT_TRUE(EmptyTmpFolder(p.result));
    EXPECT_FALSE(fs::exists(dir / "res/Tmp"));
    EXPECT_EQ(key.written, (std::vector<std::string>{"InstallPath", "ConfigPath", "ResultPath", "RealConfigPath"}));

    // A second start reads them back unchanged and writes nothing.
    key.written.clear();
    FolderPaths again;
    // The fallback folder differs from the first call's, so it would show up in install if the
    // stored value did not win over it.
    ASSERT_TRUE(ReadRegistryPaths(key, "/elsewhere", again));
    EXPECT_EQ(again.install, dir.path());
    EXPECT_EQ(again.result, p.result);
    EXPECT_TRUE(key.written.empty());
}

TEST(AppFolders, FailuresOfTheKey)
{
    TempFolder dir;
    FolderPaths p;
    MemoryProgramKey missing;
    missing.exists = false;
    EXPECT_FALSE(ReadRegistryPaths(missing, dir.path(), p));

    MemoryProgramKey readOnly;
    // The key holds no values, so defaults have to be stored, and a write that fails makes the
    // whole read fail.
    readOnly.failWrites = true;
    EXPECT_FALSE(ReadRegistryPaths(readOnly, dir.path(), p));

    // An existing value naming a missing folder is taken as it is (the caller checks it).
    MemoryProgramKey given;
    given.values["InstallPath"] = dir.path();
    given.values["ResultPath"] = dir / "nowhere";
    given.values["RealConfigPath"] = dir / "nowhere/Tmp";
    ASSERT_TRUE(ReadRegistryPaths(given, "/x", p));
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST(AppFolders, EmptyTmpFolderDeletesFilesAndKeepsSubfolders)
{
    TempFolder dir;
    fs::create_directories(dir / "tmp/sub");
    WriteAll(dir / "tmp/a.bin", "x");
    WriteAll(dir / "tmp/sub/keep.txt", "y");
    fs::create_symlink("/etc/hostname", dir / "tmp/link");
    ASSERT_TRUE(EmptyTmpFolder(dir.path()));
    EXPECT_FALSE(fs::exists(dir / "tmp/a.bin"));
    // is_symlink looks at the link itself, whereas exists would follow it and answer for its
    // target.
    EXPECT_FALSE(fs::is_symlink(dir / "tmp/link"));
    EXPECT_TRUE(fs::exists(dir / "tmp/sub/keep.txt"));
    EXPECT_TRUE(fs::exists("/etc/hostname"));

    // Without subfolders the folder is removed and made again.
    fs::remove_all(dir / "tmp/sub");
    WriteAll(dir / "tmp/b", "z");
    ASSERT_TRUE(EmptyTmpFolder(dir.path()));
    EXPECT_TRUE(fs::is_directory(dir / "tmp"));
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));

    // A missing tmp is created.
    fs::remove_all(dir / "tmp");
    ASSERT_TRUE(EmptyTmpFolder(dir.path()));
    EXPECT_TRUE(fs::is_directory(dir / "tmp"));
}

TEST(AppFolders, EmptyTmpFolderRefusesUnsafeResultPaths)
{
    TempFolder dir;
    fs::create_directories(dir / "real/tmp");
    WriteAll(dir / "real/tmp/precious", "p");
    fs::create_directory_symlink(dir / "real/tmp", dir / "tmp");  // tmp is a link elsewhere
    // The scratch directory comes last: it is absolute and exists, so the link named tmp is what
    // gets it refused. Following that link would delete precious.
    for (std::string bad : {std::string(""), std::string("relative/res"), std::string("/"), dir / "missing",
                            dir.path()}) {
        EXPECT_FALSE(EmptyTmpFolder(bad)) << bad;
    }
    EXPECT_TRUE(fs::exists(dir / "real/tmp/precious"));
}
