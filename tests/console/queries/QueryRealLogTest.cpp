// Queries over a real nginx access log, their counts checked against awk.
#include "tests/console/queries/QueryTestSupport.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

using namespace query_test;

namespace {

// "127.0.0.8 - - [13/Dec/2026:16:57:21 +0000] "GET /images HTTP/1.1" 301 169 "http://..." "Mozilla/5.0 (...)""
void NginxFormat(OwnedFormat& o)
{
    // Run's loadFormat hands this format out only under the same key, so the two strings have to
    // stay equal.
    std::snprintf(o.format.Name, sizeof o.format.Name, "(NoType)->nginx");
    std::snprintf(o.format.WordSeparators, sizeof o.format.WordSeparators, " ");
    FieldDef& client = o.Add("Client", FF_IPV4);
    client.WordNumber = 1;
    client.BaseWordNum = 'b';
    client.WordCount = 1;
    FieldDef& time = o.Add("Time", FF_TIME_HMS);
    // The first colon of a log line stands between the year and the hour ("2026:16:57:21"), so the
    // prefix lands on the time of day.
    std::strcpy(time.Prefix, ":");
    time.WordCount = 1;
    FieldDef& method = o.Add("Method", FF_VARIABLE_STRING);
    std::strcpy(method.Prefix, "\"");
    method.WordCount = 1;
    FieldDef& status = o.Add("Status", FF_DECIMAL);
    // A quote and a blank first meet where the request closes, just before the status. The agent's
    // longer prefix first fits after the referrer.
    std::strcpy(status.Prefix, "\" ");
    FieldDef& agent = o.Add("Agent", FF_VARIABLE_STRING);
    std::strcpy(agent.Prefix, "\" \"");
    agent.WordCount = 1;
}

// Gives the number on the first line awk prints, or -1 when awk does not start or prints nothing.
// The program goes to the shell inside single quotes, so neither it nor the log's path may hold
// one.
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

class QueryRealLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        apply_test::SetUpApplyConfiguration(m_prompt, m_folder.path());
        NginxFormat(m_nginx);
    }
    void TearDown() override { installPrompt(nullptr); }

    int64_t Run(std::vector<QueryStatement> statements)
    {
        QueryDefinition q;
        q.statements = std::move(statements);
        // Each statement is tied to the one format loadFormat knows, so the cases need not name
        // it.
        for (QueryStatement& s : q.statements)
            s.logs = "nginx";
        q.source = "[FLE] " + m_log;
        QueryRunOptions o;
        o.loadFormat = [this](const std::string& key) -> LogFormat* {
            return key == "(NoType)->nginx" ? copyFilter(&m_nginx.format) : nullptr;
        };
        // Without a hit-line list, a capture set and a run number, the runner is asked for its
        // counters only.
        QueryRunner runner(q, nullptr, nullptr, -1, o);
        EXPECT_EQ(runner.Run(), 0);
        // Checked on every run, so that a run that ends early cannot pass on a matched count that
        // happens to agree.
        EXPECT_EQ(runner.Counters().lines.load(), 1150);
        return runner.Counters().matched.load();
    }
    std::string File(const std::string& name, const std::string& content)
    {
        const auto path = m_folder.path() / name;
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before a query opens the path.
        std::ofstream(path) << content;
        return path.string();
    }

    ScriptedPrompt m_prompt;
    apply_test::Scratch m_folder;
    OwnedFormat m_nginx;
    const std::string m_log = std::string(TESS_SOURCE_DIR) + "/tests/console/logs/data/nginx_loopback_access.log";
};

TEST_F(QueryRealLogTest, CountsAgreeWithAwk)
{
    const std::string methods = File("methods.txt", "POST\n  head \n");
    const std::string statuses = File("statuses.txt", "200\n301\n");
    // Pairs a query with an awk program that counts the same lines. In awk's fields $4 is
    // "[13/Dec/2026:16:57:21", so substr($4, 14, 8) is the time, and equal widths let it compare
    // as text. The queries write "ge" and "wget" where awk looks for "GE" and "Wget", so they also
    // check that case is ignored.
    struct Case {
        std::vector<QueryStatement> statements;
        const char* awk;
    } cases[] = {
        {{Stmt(0, "Client", 3, QOP_IPMASK, "127.255.255.7")}, "$1 == \"127.0.0.7\" {n++} END {print n+0}"},
        {{Stmt(0, "Client", 3, QOP_BETWEEN, "127.0.0.3", "127.0.0.5"), Stmt(1, "Status", 1, QOP_EQUAL, "404")},
         "{split($1, a, \".\")} a[4] >= 3 && a[4] <= 5 && $9 == 404 {n++} END {print n+0}"},
        {{Stmt(0, "Time", 8, QOP_BETWEEN, "16:57:00", "16:57:21"), Stmt(1, "Status", 1, QOP_EQUAL, "405")},
         "{t = substr($4, 14, 8)} t >= \"16:57:00\" && t <= \"16:57:21\" && $9 == 405 {n++} END {print n+0}"},
        {{Stmt(0, "Time", 8, QOP_GREATER, "16:57:21")}, "END {print 0}"},
        {{Stmt(0, "Method", 0, QOP_EQUAL, kDataFromFile, methods), Stmt(2, "Agent", 0, QOP_STARTS_WITH, "wget")},
         // "  head" keeps its leading blanks: it names no method.
         "$6 == \"\\\"POST\" || $12 ~ /^\"Wget/ {n++} END {print n+0}"},
        {{Stmt(0, "Status", 1, QOP_EQUAL, kDataFromFile, statuses),
          Stmt(1, "Method", 0, QOP_CONTAINS, "ge", "", 1), Stmt(2, "Agent", 0, QOP_MISSES, "mozilla", "", 0, 1)},
         "($9 == 200 || $9 == 301) && ($6 ~ /GE/ || $12 !~ /Mozilla/) {n++} END {print n+0}"},
    };
    for (const Case& c : cases) {
        const int64_t expected = Awk(c.awk, m_log);
        // Zero is a valid count here, as no line is expected after 16:57:21; only the -1 of a
        // failed awk ends the test.
        ASSERT_GE(expected, 0) << c.awk;
        EXPECT_EQ(Run(c.statements), expected) << c.awk;
    }
}

} // namespace
