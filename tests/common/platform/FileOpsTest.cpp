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

// An output a person named is never one of the files its run reads, whatever name leads to it:
// the same path, a path through a linked folder, another name of the same file, and an input
// that comes to the name while the output is being written. The input keeps every byte, no
// temporary file is left, and the words name the output and the input.
TEST(NamedOutput, NeverReplacesAnInputOfItsRun)
{
    TestDir dir;
    fs::create_directories(dir / "logs");
    TestDir::write(dir / "logs" / "work.log", "line 1\nline 2\n");
    fs::create_directory_symlink(dir / "logs", dir / "linked");
    ASSERT_EQ(::link((dir / "logs" / "work.log").c_str(), (dir / "second-name.log").c_str()), 0);
    RunInputs inputs;
    inputs.add(dir / "logs" / "work.log");
    inputs.add(dir / "no-such-input.log");   // names nothing: no input

    struct Case {
        const char* what;
        fs::path output;
        bool atCommit;   // the input is renamed to the output's name while it is written
    };
    const Case cases[] = {
        {"the same path", dir / "logs" / "work.log", false},
        {"through a linked folder", dir / "linked" / "work.log", false},
        {"another name of the file", dir / "second-name.log", false},
        {"an input moved to the name meanwhile", dir / "out.log", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AtomicFileWriter writer(c.output);
        writer.namedOutput(&inputs);
        std::error_code ec;
        if (c.atCommit) {
            ASSERT_TRUE(writer.open(ec)) << ec.message();
            ASSERT_TRUE(writer.write("new", ec));
            ASSERT_EQ(::rename((dir / "second-name.log").c_str(), c.output.c_str()), 0);
            EXPECT_FALSE(writer.commit(ec));
        } else {
            EXPECT_FALSE(writer.open(ec));
        }
        EXPECT_TRUE(ec);
        EXPECT_NE(writer.refusal().find("an input of this run"), std::string::npos) << writer.refusal();
        EXPECT_EQ(writer.failureText(ec).rfind(c.output.string() + " (", 0), 0u) << writer.failureText(ec);
        EXPECT_EQ(TestDir::read(dir / "logs" / "work.log"), "line 1\nline 2\n");
        EXPECT_EQ(entryCount(dir / "logs"), 1u);
    }
    // An output that is no input is written, and replaces what the person chose to replace.
    TestDir::write(dir / "other.log", "old");
    AtomicFileWriter writer(dir / "other.log");
    writer.namedOutput(&inputs);
    std::error_code ec;
    ASSERT_TRUE(writer.open(ec) && writer.write("new", ec) && writer.commit(ec)) << writer.failureText(ec);
    EXPECT_EQ(TestDir::read(dir / "other.log"), "new");
}

// The files the process protects (a log in use, the installation's configuration folder) are
// never replaced by a named output, whatever name leads to one: its own path, another spelling, a
// path through a linked folder, a hard link, a hard link to the new file a store put at the
// protected name, a file directly in a protected folder or deep in one, and a hard link from
// elsewhere to such a file. Every refusal names what the file is; the bytes stay. What is not
// protected is written; a store's own replacement goes on; a released file may be written again.
TEST(ProtectedFilesTest, NoNamedOutputReplacesAProtectedFile)
{
    TestDir dir;
    fs::create_directories(dir / "logs");
    fs::create_directories(dir / "cfg" / "arc");
    fs::create_directories(dir / "kept" / "deep");
    TestDir::write(dir / "logs" / "shown.log", "shown\n");
    TestDir::write(dir / "cfg" / "tsr_users.gcf", "users\n");
    TestDir::write(dir / "kept" / "deep" / "kept.bin", "kept\n");
    fs::create_directory_symlink(dir / "logs", dir / "linked");
    ASSERT_EQ(::link((dir / "logs" / "shown.log").c_str(), (dir / "hard.log").c_str()), 0);
    ASSERT_EQ(::link((dir / "cfg" / "tsr_users.gcf").c_str(), (dir / "users-link.gcf").c_str()), 0);
    ASSERT_EQ(::link((dir / "kept" / "deep" / "kept.bin").c_str(), (dir / "kept-link.bin").c_str()), 0);

    ProtectedFiles::Hold shown = ProtectedFiles::Protect(dir / "logs" / "shown.log", "the log of a result tab");
    ProtectedFiles::Hold cfg = ProtectedFiles::ProtectFolder(dir / "cfg", "a file of the installation's "
                                                             "configuration", ProtectedFiles::Kind::Installation,
                                                             false);
    ProtectedFiles::Hold kept = ProtectedFiles::ProtectFolder(dir / "kept", "a result the console keeps");
    // A store puts a new users file in place (a new inode) after the registry learnt the folder.
    std::error_code ec;
    ASSERT_TRUE(AtomicReplaceFile(dir / "cfg" / "tsr_users.gcf", "users 2\n", ec)) << ec.message();
    ASSERT_EQ(::link((dir / "cfg" / "tsr_users.gcf").c_str(), (dir / "users-new-link.gcf").c_str()), 0);

    struct Case {
        fs::path target;
        std::string said;   // the refusal holds it; empty: written
    };
    const std::string logs = (dir / "logs" / "shown.log").string();
    const Case cases[] = {
        {dir / "logs" / "shown.log", "the log of a result tab, which is never written over"},
        {dir / "logs" / ".." / "logs" / "." / "shown.log", "the same file as " + logs + ", the log of a result tab"},
        {dir / "linked" / "shown.log", "the same file as " + logs},
        {dir / "hard.log", "the same file as " + logs},
        {dir / "cfg" / "tsr_users.gcf", "configuration, which only its own store writes"},
        {dir / "cfg" / "tsr_users.gcf.bak", "a file of the installation's configuration"},
        {dir / "users-new-link.gcf", "the same file as " + (dir / "cfg" / "tsr_users.gcf").string()},
        {dir / "kept" / "deep" / "kept.bin", "a result the console keeps"},
        {dir / "kept-link.bin", "the same file as " + (dir / "kept" / "deep" / "kept.bin").string()},
        {dir / "cfg" / "arc" / "archive.gcf", ""},
        {dir / "logs" / "other.log", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.string());
        const std::string before = fs::exists(c.target) ? TestDir::read(c.target) : std::string("(none)");
        std::string failure;
        const bool written = WriteNamedOutput(c.target, "new\n", failure);
        if (c.said.empty()) {
            EXPECT_TRUE(written) << failure;
            EXPECT_EQ(TestDir::read(c.target), "new\n");
            continue;
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(failure.rfind(c.target.string() + " (", 0), 0u) << failure;
        EXPECT_NE(failure.find(c.said), std::string::npos) << failure;
        EXPECT_EQ(fs::exists(c.target) ? TestDir::read(c.target) : std::string("(none)"), before);
    }
    EXPECT_EQ(TestDir::read(dir / "logs" / "shown.log"), "shown\n");
    EXPECT_EQ(TestDir::read(dir / "cfg" / "tsr_users.gcf"), "users 2\n");
    EXPECT_EQ(entryCount(dir / "logs"), 2u) << "no temporary file is left";

    // Released, the log may be written again (the person's choice).
    shown.release();
    std::string failure;
    EXPECT_TRUE(WriteNamedOutput(dir / "logs" / "shown.log", "replaced\n", failure)) << failure;
    // A moved hold keeps its file protected until it ends.
    {
        ProtectedFiles::Hold moved = std::move(cfg);
        EXPECT_FALSE(WriteNamedOutput(dir / "cfg" / "tsr_users.gcf", "x", failure));
    }
    EXPECT_TRUE(WriteNamedOutput(dir / "cfg" / "tsr_users.gcf", "x", failure)) << failure;
}

// Outputs finished one after the other and put in place together (a split's parts): a finished
// file holds no descriptor and leaves the target as it was until a writer of the same target
// adopts and commits it; what came to the name meanwhile is refused then and the file dropped;
// a finished file never adopted is the caller's to remove.
TEST(NamedOutput, AFinishedOutputIsPutInPlaceLater)
{
    TestDir dir;
    TestDir::write(dir / "part.log", "older part\n");
    std::error_code ec;
    AtomicFileWriter first(dir / "part.log");
    first.namedOutput();
    ASSERT_TRUE(first.open(ec) && first.write("new part\n", ec));
    ASSERT_TRUE(first.finish(ec)) << ec.message();
    EXPECT_EQ(first.fd(), -1);
    const fs::path whole = first.releaseFinished();
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(TestDir::read(whole), "new part\n");
    EXPECT_EQ(TestDir::read(dir / "part.log"), "older part\n");

    AtomicFileWriter later(dir / "part.log");
    later.namedOutput();
    later.adoptFinished(whole);
    ASSERT_TRUE(later.commit(ec)) << later.failureText(ec);
    EXPECT_EQ(TestDir::read(dir / "part.log"), "new part\n");
    EXPECT_EQ(entryCount(dir.path()), 1u);

    // A link planted at the name before the commit: refused, the finished file dropped.
    AtomicFileWriter again(dir / "linked.log");
    again.namedOutput();
    ASSERT_TRUE(again.open(ec) && again.write("x", ec) && again.finish(ec));
    const fs::path pending = again.releaseFinished();
    fs::create_symlink(dir / "part.log", dir / "linked.log");
    AtomicFileWriter put(dir / "linked.log");
    put.namedOutput();
    put.adoptFinished(pending);
    EXPECT_FALSE(put.commit(ec));
    EXPECT_EQ(put.refusal(), "a link, which is never followed");
    EXPECT_FALSE(fs::exists(pending));
    EXPECT_EQ(TestDir::read(dir / "part.log"), "new part\n");

    // Dropped by abort() once adopted.
    AtomicFileWriter dropped(dir / "part.log");
    ASSERT_TRUE(dropped.open(ec) && dropped.write("y", ec) && dropped.finish(ec));
    AtomicFileWriter taker(dir / "part.log");
    taker.adoptFinished(dropped.releaseFinished());
    taker.abort();
    EXPECT_EQ(entryCount(dir.path()), 2u);   // part.log and the link
    EXPECT_EQ(TestDir::read(dir / "part.log"), "new part\n");
}

// A link, a folder or a named pipe at the name of a named output is refused and left as it is.
TEST(NamedOutput, RefusesWhatIsNoRegularFileAtItsName)
{
    TestDir dir;
    TestDir::write(dir / "victim", "keep");
    fs::create_symlink(dir / "victim", dir / "link");
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const char* name : {"link", "folder", "fifo"}) {
        SCOPED_TRACE(name);
        AtomicFileWriter writer(dir / name);
        writer.namedOutput();
        std::error_code ec;
        EXPECT_FALSE(writer.open(ec));
        EXPECT_FALSE(writer.refusal().empty());
    }
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(TestDir::read(dir / "victim"), "keep");
    EXPECT_EQ(entryCount(dir.path()), 4u);
}

// On a full disk (a file-size limit stands for it) the named output's earlier content stays, no
// part and no temporary file is left, and the words hold the path and the system's reason.
TEST(NamedOutput, AFullDiskLeavesNothingAndSaysWhy)
{
    TestDir dir;
    const fs::path file = dir / "saved.log";
    TestDir::write(file, "earlier\n");
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        AtomicFileWriter writer(file);
        writer.namedOutput();
        std::error_code ec;
        const bool ok = writer.open(ec) && writer.write(std::string(10000, 'x'), ec) && writer.commit(ec);
        writer.abort();
        const std::string text = writer.failureText(ec);
        (void)!::write(pipeFds[1], text.data(), text.size());
        ::_exit(ok ? 0 : 3);
    }
    ::close(pipeFds[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(said, file.string() + " (" + std::make_error_code(std::errc::file_too_large).message() + ")");
    EXPECT_EQ(TestDir::read(file), "earlier\n");
    EXPECT_EQ(entryCount(dir.path()), 1u);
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
