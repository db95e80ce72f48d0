// Queries over lines that rsyslog wrote from logger(1): an rsyslogd of the
// test's own (foreground, its own configuration, UDP input on a free loopback
// port, file output into the test's folder) receives sshd- and cron-like
// messages from logger; the query counts are checked against awk on the file
// rsyslog wrote. Skipped where rsyslogd or logger is not installed.
#include "tests/console/queries/QueryTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

// Handed to posix_spawn, so that the daemon and each logger run with the test's own environment.
extern char** environ;

using namespace query_test;

namespace {

bool Executable(const char* path)
{
    return ::access(path, X_OK) == 0;
}

// Takes the first candidate that can be executed, or nullptr. The pointer returned is the caller's
// own, so the fixture can keep it because it passes string literals.
const char* Find(std::initializer_list<const char*> candidates)
{
    for (const char* c : candidates)
        if (Executable(c))
            return c;
    return nullptr;
}

// A UDP port on 127.0.0.1 that nobody holds now.
int FreeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // The port stays 0 in the zeroed address, which makes bind pick a free one; getsockname then
    // reads which it was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    // The socket is closed by now, as rsyslogd has to bind the same port itself.
    return port;
}

// Starts args[0] with the rest as its arguments and returns its pid, or -1. posix_spawn does not
// search PATH, so args[0] has to be a full path. The child is left to the caller, who has to Wait
// for it.
pid_t Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // The argument array has to end with a null pointer. The others point into args, which
    // outlives the call.
    argv.push_back(nullptr);
    pid_t pid = -1;
    return ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

int Wait(pid_t pid)
{
    int status = 0;
    // A signal that interrupts the wait is no end of the child, so the wait starts again.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit code and gives -1, which Send takes as a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that does not exist yet reads as an empty string; SendUntilWritten counts on this while
// rsyslogd has not created the log.
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Returns awk's first printed number, or -1 without output. The shell gets the program in single
// quotes, so t0 and the other text built into it must not contain one.
int64_t Awk(const std::string& program, const std::string& log)
{
    const std::string command = "awk '" + program + "' '" + log + "'";
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return -1;
    char buffer[64] = {};
    const bool read = std::fgets(buffer, sizeof buffer, p) != nullptr;
    ::pclose(p);
    return read ? std::atoll(buffer) : -1;
}

// Each test gets its own rsyslogd, started in SetUp and ended in TearDown. Messages go from logger
// over UDP to the daemon and from there into m_log, which both awk and the queries read.
class QueryRsyslogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_rsyslogd = Find({"/usr/sbin/rsyslogd", "/sbin/rsyslogd"});
        m_logger = Find({"/usr/bin/logger", "/bin/logger"});
        if (!m_rsyslogd || !m_logger)
            GTEST_SKIP() << "rsyslogd or logger is not installed";
        apply_test::SetUpApplyConfiguration(m_prompt, m_folder.path());
        apply_test::SshdFormat(m_sshd);
        m_port = FreeUdpPort();
        ASSERT_GT(m_port, 0);
        const std::string dir = m_folder.path().string();
        m_log = dir + "/messages.log";
        // The stream is a temporary and closes with this statement, so the configuration is
        // complete before the daemon starts. The traditional template sets the column order that
        // the awk programs count on: month, day, time, host, tag.
        std::ofstream(dir + "/rsyslog.conf")
            << "global(workDirectory=\"" << dir << "\")\n"
            << "module(load=\"imudp\")\n"
            << "input(type=\"imudp\" address=\"127.0.0.1\" port=\"" << m_port << "\")\n"
            << "*.* action(type=\"omfile\" file=\"" << m_log << "\" template=\"RSYSLOG_TraditionalFileFormat\")\n";
        // With -n the daemon stays in the foreground, so this pid is the one TearDown has to
        // signal. Its own pid file keeps it apart from an rsyslogd of the system.
        m_daemon = Spawn({m_rsyslogd, "-n", "-f", dir + "/rsyslog.conf", "-i", dir + "/rsyslogd.pid"});
        ASSERT_GT(m_daemon, 0);
        // Ready once a marker sent to it reaches the file.
        ASSERT_TRUE(SendUntilWritten("tess-ready"));
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp; m_daemon is then still -1 if nothing
        // was started, and kill must not get that value.
        if (m_daemon > 0) {
            ::kill(m_daemon, SIGTERM);
            // Waits until the daemon is gone, before the fixture's folder object is destroyed.
            Wait(m_daemon);
        }
        installPrompt(nullptr);
    }
    // Sends one message and waits for logger to exit, so messages leave one after another. True
    // means logger succeeded, not that the line is in the file. The id shows up as "sshd[1000]:",
    // and "--" keeps a message from being read as an option.
    bool Send(const std::string& tag, int id, const std::string& message)
    {
        const pid_t p = Spawn({m_logger, "--rfc3164", "-d", "-n", "127.0.0.1", "-P", std::to_string(m_port), "-t", tag,
                               "--id=" + std::to_string(id), "--", message});
        return p > 0 && Wait(p) == 0;
    }
    // Looks for the marker every 100 ms, up to 100 times, so it gives up after some ten seconds. A
    // datagram sent before the daemon listens is lost, hence a new one on every fifth attempt. The
    // whole file is searched, so each wait needs a marker not used before.
    bool SendUntilWritten(const std::string& marker)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (attempt % 5 == 0)
                Send("tess", 1, marker);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (ReadAll(m_log).find(marker) != std::string::npos)
                return true;
        }
        return false;
    }
    int64_t Run(std::vector<QueryStatement> statements)
    {
        QueryDefinition q;
        q.statements = std::move(statements);
        for (QueryStatement& s : q.statements)
            s.logs = "sshd";
        q.source = "[FLE] " + m_log;
        QueryRunOptions o;
        o.loadFormat = [this](const std::string& key) -> LogFormat* {
            return key == "(NoType)->sshd" ? copyFilter(&m_sshd.format) : nullptr;
        };
        QueryRunner runner(q, nullptr, nullptr, -1, o);
        EXPECT_EQ(runner.Run(), 0);
        // The number of lines read is not checked here, as it varies with how often a marker was
        // sent.
        return runner.Counters().matched.load();
    }

    ScriptedPrompt m_prompt;
    apply_test::Scratch m_folder;
    OwnedFormat m_sshd;
    const char* m_rsyslogd = nullptr;
    const char* m_logger = nullptr;
    int m_port = -1;
    pid_t m_daemon = -1;
    std::string m_log;
};

TEST_F(QueryRsyslogTest, CountsAgreeWithAwk)
{
    // Two batches a second apart, so that the lines carry two times at least.
    for (int i = 0; i < 48; ++i) {
        if (i == 24)
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        const char* tag = i % 3 == 2 ? "cron" : "sshd";
        const std::string message = std::string(i % 2 ? "Failed" : "Accepted") + " password for user" +
                                    std::to_string(i % 5) + " from 10.0." + std::to_string(i % 4) + "." +
                                    std::to_string(i) + " port " + std::to_string(40000 + i) + " ssh2";
        ASSERT_TRUE(Send(tag, 1000 + i, message)) << i;
    }
    // The marker is sent last, so finding it is taken as the sign that the 48 messages before it
    // are written.
    ASSERT_TRUE(SendUntilWritten("tess-end"));
    const std::string log = ReadAll(m_log);
    const size_t first = log.find(" password for user");
    ASSERT_NE(first, std::string::npos);
    // The time of the first message: "Dec 13 21:49:16 host sshd[1000]: ...".
    std::istringstream head(log.substr(log.rfind('\n', first) == std::string::npos ? 0 : log.rfind('\n', first) + 1));
    // Reading by words skips the second blank that the traditional format puts before a one-digit
    // day.
    std::string month, day, t0;
    head >> month >> day >> t0;
    ASSERT_EQ(t0.size(), 8u) << t0;

    const std::string users = (m_folder.path() / "users.txt").string();
    // The file has USER3 in capitals with blanks after it, and awk expects user3: case and
    // trailing blanks must not matter.
    std::ofstream(users) << "user1\nUSER3  \n";
    // The lines the format takes: " for <user> from <address> port <n>".
    const std::string lines = "$8 == \"for\" && $10 == \"from\" && $12 == \"port\"";
    // With all 48 messages written, the mask case expects the 12 lines with i % 4 == 2. The last
    // expects 23: 19 of user1 and user3, and 4 more with a port above 40040. The time case asks
    // for the first message's second alone, which leaves out the later batch.
    struct Case {
        std::vector<QueryStatement> statements;
        std::string awk;
    } cases[] = {
        {{Stmt(0, "Source", FF_IPV4, QOP_IPMASK, "10.0.2.255")},
         lines + " && $11 ~ /^10\\.0\\.2\\./ {n++} END {print n+0}"},
        {{Stmt(0, "Source", FF_IPV4, QOP_BETWEEN, "10.0.1.0", "10.0.2.255"),
          Stmt(1, "Program", FF_VARIABLE_STRING, QOP_EQUAL, "SSHD")},
         lines + " && $5 ~ /^sshd\\[/ {split($11, a, \".\"); if (a[3] >= 1 && a[3] <= 2) n++} END {print n+0}"},
        {{Stmt(0, "Time", FF_TIME_HMS, QOP_BETWEEN, t0, t0)},
         lines + " && $3 >= \"" + t0 + "\" && $3 <= \"" + t0 + "\" {n++} END {print n+0}"},
        {{Stmt(0, "User", FF_VARIABLE_STRING, QOP_EQUAL, kDataFromFile, users),
          Stmt(2, "Port", FF_DECIMAL, QOP_GREATER, "40040")},
         lines + " && ($9 == \"user1\" || $9 == \"user3\" || $13 > 40040) {n++} END {print n+0}"},
    };
    for (const Case& c : cases) {
        const int64_t expected = Awk(c.awk, m_log);
        // Unlike a plain check for -1, this also refuses 0, since every case is built to match
        // some line.
        ASSERT_GT(expected, 0) << c.awk;
        EXPECT_EQ(Run(c.statements), expected) << c.awk;
    }
}

} // namespace
