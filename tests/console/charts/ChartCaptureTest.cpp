// Graph files written by a capture run over a real Syslog log, read by a chart.
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"
#include "support/TestPaths.h"
#include "tests/console/charts/ChartTestSupport.h"
#include "tests/console/results/CaptureTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <set>

namespace fs = std::filesystem;
using namespace chart_test;

namespace {

// Runs a log through a capture, opens the graph files it wrote in a chart, and checks that each
// minute's column shows what the log holds. ReadAuthLog parses the fixture on its own, and its
// lines both feed the capture stream and give the expected users and addresses. Event sums are
// checked against od and awk reading the same file, so the expected numbers do not pass through
// the chart's reader. The files have to be synced before the chart opens them, since the capture
// is still running.
struct SshLine {
    int32_t time;
    std::string user;
    uint32_t address;
    int32_t port;
};

// The sshd lines of the fixture ("Dec 13 13:46:07 vm sshd[1]: Accepted password
// for alice from 10.1.2.3 port 51234 ssh2"), the year taken as 2026, UTC.
std::vector<SshLine> ReadAuthLog(const fs::path& path)
{
    std::vector<SshLine> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        int day, h, m, s;
        char month[4];
        // A line that does not start with a month, day and time is skipped. The month is read only
        // to step over it; December is set below.
        if (std::sscanf(line.c_str(), "%3s %d %d:%d:%d", month, &day, &h, &m, &s) != 5)
            continue;
        std::tm tm{};
        tm.tm_year = 2026 - 1900;
        tm.tm_mon = 11;
        tm.tm_mday = day;
        tm.tm_hour = h;
        tm.tm_min = m;
        tm.tm_sec = s;
        size_t f = line.find(" for ");
        // The name is taken 5 characters after f, the length of " for ". For "for invalid user
        // bob", f moves 8 on, past "invalid ", so that the same 5 step over "user ".
        if (line.find("invalid user ") != std::string::npos)
            f = line.find("invalid user ") + 8;
        size_t from = line.find(" from ");
        size_t port = line.find(" port ");
        SshLine l;
        // timegm reads the fields as UTC whatever the process's time zone; mktime would shift the
        // times by it.
        l.time = static_cast<int32_t>(timegm(&tm));
        l.user = line.substr(f + 5, from - f - 5);
        in_addr a{};
        inet_pton(AF_INET, line.substr(from + 6, port - from - 6).c_str(), &a);
        l.address = ntohl(a.s_addr);
        l.port = std::atoi(line.c_str() + port + 6);
        out.push_back(l);
    }
    return out;
}

} // namespace

TEST(ChartCapture, ChartShowsWhatTheCaptureWrote)
{
    const auto lines = ReadAuthLog(fs::path(TESS_TEST_DATA) / "auth.log");
    ASSERT_EQ(lines.size(), 120u);
    capture_test::ScratchFolder folder;
    CaptureSet set;
    set.SetResultFolder(folder.path());
    ASSERT_TRUE(set.Start("Filter Result - 1"));
    capture_test::TestFormat format({{"user", FF_VARIABLE_STRING}, {"ip", FF_IPV4}, {"port", FF_DECIMAL}});
    CaptureStream* s = set.AddStream(format.get(), true);
    ASSERT_NE(s, nullptr);
    int32_t n = 0;
    for (const SshLine& l : lines) {
        capture_test::TestLine t(l.time);
        t.text(0, l.user).number(1, static_cast<int32_t>(l.address)).number(2, l.port, 5);
        s->AddEvent(t.get(), 3);
        s->WriteRecord(++n, t.get(), 3);
    }
    ASSERT_TRUE(s->SyncFiles());

    // The chart reads the run's files while the run is still open.
    TestHost host;
    ChartTable table(host, ChartEnvironment{folder.path(), nullptr, nullptr});
    LayOut(table, host);
    SetChartColumns(60);
    CViewChartDrv* c = table.AddChart("");
    c->InitChart(0xFFFFFF, 4);   // a minute a column
    const int flags[] = {0x80, 0x40, 0x20, 0x10};
    const int types[] = {GRAPH_EVENT, GRAPH_STRING, GRAPH_IP, GRAPH_DECIMAL};
    // Slot 0 holds the events; slots 1 to 3 follow the format's fields: user, ip, port. Split i +
    // 1 gets the flags that go with the graph's type.
    for (int i = 0; i < 4; ++i) {
        c->AddSplit();
        c->splits[size_t(i + 1)]->flags = flags[i];
        ChartGraph* g = c->AddGraph("slot" + std::to_string(i), ORIGIN_CAPTURE, s->SlotGraphPath(i).string(), types[i]);
        ASSERT_EQ(c->graphCount, i + 1);
        c->SetGraphStyle(g, i + 1, 0x000080, 1);
    }
    // The first minute boundary after the last line: 13:46:07 gives 13:47:00. A line exactly on a
    // boundary still moves on a whole minute, because the right edge is not part of the view.
    const int64_t right = lines.back().time - lines.back().time % 60 + 60;
    c->GotoTime(right);
    const int64_t left = right - 60 * 60;

    // Events: per minute, the lines of that minute, against awk over od of the file.
    std::string cmd = "od -An -td4 -w8 -v '" + s->SlotGraphPath(0).string() + "' | awk -v L=" + std::to_string(left) +
                      " '$1 > 0 && $1 >= L && $1 < L + 3600 { e[int(($1 - L) / 60)] += $2 }"
                      " END { for (k = 0; k < 60; k++) print k, e[k] + 0 }'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    int k;
    long long sum;
    long long total = 0;
    while (std::fscanf(p, "%d %lld", &k, &sum) == 2) {
        std::vector<uint32_t> expected;
        // A minute without events is an empty column, not a column holding 0.
        if (sum)
            expected.push_back(uint32_t(sum));
        EXPECT_EQ(Column(*c->graphs[0], k), expected) << "minute " << k;
        total += sum;
    }
    pclose(p);
    long long inView = 0;
    std::map<int, std::set<std::string>> users;
    std::map<int, std::set<uint32_t>> addresses;
    for (const SshLine& l : lines) {
        // The same half-open range as in the awk program, or the two totals could differ at the
        // edges.
        if (l.time < left || l.time >= right)
            continue;
        ++inView;
        int col = int((l.time - left) / 60);
        users[col].insert(l.user);
        addresses[col].insert(l.address);
    }
    // Ties the file's sums to the log itself; the next check keeps the test from passing on a
    // nearly empty hour.
    EXPECT_EQ(total, inView);
    EXPECT_GT(inView, 100);
    // Texts and addresses of each minute through the dictionaries.
    for (int col = 0; col < 60; ++col) {
        std::set<std::string> shownUsers;
        // The column holds dictionary ids, not texts. They are compared as sets, since neither the
        // order nor the number of ids matters here.
        for (uint32_t id : Column(*c->graphs[1], col)) {
            std::string text;
            c->StringOfValue(*c->graphs[1], id, text);
            shownUsers.insert(text);
        }
        EXPECT_EQ(shownUsers, users[col]) << col;
        std::set<uint32_t> shownAddresses;
        for (uint32_t id : Column(*c->graphs[2], col))
            shownAddresses.insert(c->IPOfValue(*c->graphs[2], id));
        EXPECT_EQ(shownAddresses, addresses[col]) << col;
    }
    set.CloseFiles();
}
