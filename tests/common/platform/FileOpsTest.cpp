#include "common/platform/FileOps.h"

#include "TestDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::size_t entryCount(const fs::path& folder)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder))
        ++n;
    return n;
}

TEST(AtomicReplace, ReplacesContentAndKeepsPermissions)
{
    TestDir dir;
    auto file = dir / "tsr_users.gcf";
    TestDir::write(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    std::error_code ec;
    ASSERT_TRUE(AtomicReplaceFile(file, "new content", ec)) << ec.message();
    EXPECT_EQ(TestDir::read(file), "new content");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(entryCount(dir.path()), 1u) << "no temporary file is left";
}

TEST(AtomicReplace, FailedWriteLeavesTheOldFile)
{
    TestDir dir;
    auto file = dir / "history.gcf";
    TestDir::write(file, "old content");

    // The child may write at most 16 bytes per file: the new content cannot be written.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::error_code ec;
        bool ok = AtomicReplaceFile(file, std::string(100, 'x'), ec);
        ::_exit(ok ? 0 : (ec == std::errc::file_too_large ? 3 : 4));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(TestDir::read(file), "old content");
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

TEST(AtomicReplace, UncommittedWriterAndMissingFolderChangeNothing)
{
    TestDir dir;
    auto file = dir / "a.gcf";
    TestDir::write(file, "old");
    {
        AtomicFileWriter writer(file);
        std::error_code ec;
        ASSERT_TRUE(writer.open(ec));
        ASSERT_TRUE(writer.write("half", ec));
    }
    EXPECT_EQ(TestDir::read(file), "old");
    EXPECT_EQ(entryCount(dir.path()), 1u);

    std::error_code ec;
    EXPECT_FALSE(AtomicReplaceFile(dir / "missing" / "a.gcf", "x", ec));
    EXPECT_TRUE(ec);
}

TEST(RenameNoReplace, NeverOverwrites)
{
    TestDir dir;
    TestDir::write(dir / "a", "A");
    TestDir::write(dir / "b", "B");
    std::error_code ec;
    EXPECT_FALSE(RenameNoReplace(dir / "a", dir / "b", ec));
    EXPECT_EQ(ec, std::errc::file_exists);
    EXPECT_EQ(TestDir::read(dir / "a"), "A");
    EXPECT_EQ(TestDir::read(dir / "b"), "B");

    EXPECT_TRUE(RenameNoReplace(dir / "a", dir / "c", ec)) << ec.message();
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_EQ(TestDir::read(dir / "c"), "A");
}

TEST(FileBirthTime, IsNowForANewFileAndAbsentForNoFile)
{
    TestDir dir;
    std::time_t before = std::time(nullptr);
    TestDir::write(dir / "f", "x");
    std::time_t after = std::time(nullptr);
    auto born = FileBirthTime(dir / "f");
    ASSERT_TRUE(born);
    EXPECT_GE(*born, before - 1);
    EXPECT_LE(*born, after + 1);
    EXPECT_FALSE(FileBirthTime(dir / "none"));
}

TEST(Folders, CreateFolderPathMakesEveryLevel)
{
    TestDir dir;
    EXPECT_TRUE(CreateFolderPath(dir / "res" / "Tmp" / "deep"));
    EXPECT_TRUE(fs::is_directory(dir / "res" / "Tmp" / "deep"));
    EXPECT_TRUE(CreateFolderPath(dir / "res")) << "an existing folder is fine";
    TestDir::write(dir / "file", "");
    EXPECT_FALSE(CreateFolderPath(dir / "file" / "sub"));
    EXPECT_FALSE(CreateFolderPath(""));
}

TEST(Folders, EmptyFolderRefusesDangerousPaths)
{
    TestDir dir;
    TestDir::write(dir / "plain", "");
    struct Case {
        fs::path path;
        std::errc expected;
    };
    const Case cases[] = {
        {"", std::errc::invalid_argument},
        {"relative/tmp", std::errc::invalid_argument},
        {"/", std::errc::invalid_argument},
        {"//", std::errc::invalid_argument},
        {dir.path() / ".." / "..", std::errc::invalid_argument},   // resolves to the root
        {dir / "missing", std::errc::no_such_file_or_directory},
        {dir / "plain", std::errc::not_a_directory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        std::error_code ec;
        EXPECT_FALSE(EmptyFolder(c.path, FolderEmptying::Everything, ec));
        EXPECT_EQ(ec, c.expected);
    }
    EXPECT_TRUE(fs::exists(dir / "plain"));
}

TEST(Folders, EmptyFolderModes)
{
    TestDir outside;
    TestDir::write(outside / "precious", "keep");
    TestDir dir;
    auto tmp = dir / "tmp";
    fs::create_directories(tmp / "sub" / "deeper");
    TestDir::write(tmp / "a.log", "");
    TestDir::write(tmp / ".hidden", "");
    TestDir::write(tmp / "sub" / "b.log", "");
    fs::create_directory_symlink(outside.path(), tmp / "link");

    std::error_code ec;
    ASSERT_TRUE(EmptyFolder(tmp, FolderEmptying::FilesOnly, ec)) << ec.message();
    EXPECT_FALSE(fs::exists(tmp / "a.log"));
    EXPECT_FALSE(fs::exists(tmp / ".hidden"));
    EXPECT_FALSE(fs::is_symlink(tmp / "link"));
    EXPECT_TRUE(fs::exists(tmp / "sub" / "b.log"));

    ASSERT_TRUE(EmptyFolder(tmp, FolderEmptying::Everything, ec)) << ec.message();
    EXPECT_TRUE(fs::is_directory(tmp));
    EXPECT_EQ(entryCount(tmp), 0u);
    EXPECT_EQ(TestDir::read(outside / "precious"), "keep") << "links are removed, never followed";
}

TEST(Folders, ProgramFolderHoldsThisProgram)
{
    fs::path exe = ProgramPath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(ProgramFolder(), exe.parent_path());
    EXPECT_EQ(exe.filename(), "test_platform");
}

TEST(Files, ReadFileBytesReadsEverything)
{
    TestDir dir;
    std::string bytes(200000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 31);
    TestDir::write(dir / "f", bytes);
    std::error_code ec;
    EXPECT_EQ(ReadFileBytes(dir / "f", ec), bytes);
    EXPECT_FALSE(ReadFileBytes(dir / "none", ec));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

} // namespace
