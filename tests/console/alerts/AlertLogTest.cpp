// The alert log: numbering, byte-exact lines, the index past 4 GiB, clear,
// export, and appends from several threads while another reads.

#include "AlertTestSupport.h"

#include "console/alerts/AlertEngine.h"
#include "console/alerts/AlertLog.h"

#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <atomic>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace alerts_test;

namespace {

// The number is not set, because Append assigns it, and the severity keeps its default, which the
// log shows as 0. The fixed fields let tests compare whole lines and recognise a damaged entry by
// its category.
AlertLogEntry Entry(const std::string& alert, const std::string& line = "the line", const std::string& action = "act")
{
    AlertLogEntry e;
    e.alert = alert;
    e.category = "User";
    e.date = "01/Dec/2025 10:00:00";
    e.generator = "Filters/(NoType)->sshd";
    e.source = "[FLE] /var/log/auth.log";
    e.lineNumber = 42;
    e.line = line;
    e.trigger = "IF VALUE(User) = root";
    e.value = "VALUE(User) = root";
    e.action = action;
    return e;
}

// The Alerts folder does not exist at first; tests that write the file by hand must create it,
// while Append makes it itself. The tests hold their logs in local variables, which are gone
// before the folder is removed.
struct LogFixture : ::testing::Test {
    std::filesystem::path folder = TempFolder("log");
    std::filesystem::path path = folder / "Alerts" / "Alerts.log";
    ~LogFixture() override { std::filesystem::remove_all(folder); }
};

TEST_F(LogFixture, LinesAreByteExactAndFieldBreaksBecomeBlanks)
{
    auto log = AlertLog::Open(path);
    EXPECT_FALSE(std::filesystem::exists(path));  // a log only looked at is not created
    EXPECT_EQ(log->GetCount(), 0);
    EXPECT_TRUE(log->Append(Entry("a")));
    ASSERT_TRUE(log->IsOpen());
    // Each tab, CR or LF inside a field becomes one blank, so a field can never split a line or
    // shift the columns. CR LF therefore gives two blanks: "here\r\nand" becomes "here  and".
    EXPECT_TRUE(log->Append(Entry("b\tc", "tab\there\r\nand\rcr", "x\ny")));
    EXPECT_EQ(ReadAll(path), "1\ta\tUser\t0\t01/Dec/2025 10:00:00\tFilters/(NoType)->sshd\t[FLE] /var/log/auth.log\t42\t"
                             "the line\tIF VALUE(User) = root\tVALUE(User) = root\tact\r\n"
                             "2\tb c\tUser\t0\t01/Dec/2025 10:00:00\tFilters/(NoType)->sshd\t[FLE] /var/log/auth.log\t42\t"
                             "tab here  and cr\tIF VALUE(User) = root\tVALUE(User) = root\tx y\r\n");
    AlertLogEntry e;
    // Read takes an index from 0, so index 1 is the entry numbered 2. The replaced characters are
    // not restored on reading.
    ASSERT_TRUE(log->Read(1, e));
    EXPECT_EQ(e.line, "tab here  and cr");
    EXPECT_EQ(e.action, "x y");
    EXPECT_EQ(e.lineNumber, 42);
    EXPECT_FALSE(log->Read(2, e));   // index count
    ASSERT_TRUE(log->Read(0, e));
    EXPECT_EQ(e.alert, "a");
}

TEST_F(LogFixture, NumberingContinuesAfterARestartAndAnIncompleteLastLine)
{
    std::filesystem::create_directories(path.parent_path());
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 1; i <= 5; ++i)
            out << i << "\told\tUser\t0\td\tg\ts\t" << i << "\tl\tt\tv\ta\n";   // LF only, as another system may write
        // Without a line end this last piece does not count as an entry, so the count below is 5.
        out << "6\tincomplete";
    }
    auto log = AlertLog::Open(path);
    EXPECT_EQ(log->GetCount(), 5);
    AlertLogEntry e;
    ASSERT_TRUE(log->Read(4, e));
    EXPECT_EQ(e.lineNumber, 5);
    // The next number is the count plus one, 6. The new line is written directly behind the
    // unfinished piece, whose bytes stay as they are.
    ASSERT_TRUE(log->Append(Entry("new")));
    EXPECT_EQ(log->GetCount(), 6);
    const std::string bytes = ReadAll(path);
    EXPECT_NE(bytes.find("6\tincomplete6\tnew\t"), std::string::npos);
    // The log is shared while anyone holds it, so it must be released for the next Open to index
    // the file afresh. The unfinished piece and the new entry now end in one line end and count as
    // a single sixth entry.
    log.reset();
    auto again = AlertLog::Open(path);
    EXPECT_EQ(again->GetCount(), 6);
}

TEST_F(LogFixture, ClearRestartsAtOneAndExportReplacesItsTarget)
{
    auto log = AlertLog::Open(path);
    log->Append(Entry("a"));
    log->Append(Entry("b"));
    const auto exported = folder / "copy.log";
    {
        // The inner block closes this file, so the old text is on disk before the export has to
        // replace it completely.
        std::ofstream old(exported);
        old << "old content";
    }
    ASSERT_TRUE(log->Export(exported));
    EXPECT_EQ(ReadAll(exported), ReadAll(path));
    EXPECT_FALSE(log->Export(path));                              // the log itself
    // The path is spelled differently but names the same file, so comparing path texts would not
    // be enough to refuse it.
    EXPECT_FALSE(log->Export(folder / "Alerts" / "." / "Alerts.log"));
    // Export does not create a missing folder; it fails.
    EXPECT_FALSE(log->Export(folder / "missing" / "x.log"));
    log->Clear();
    EXPECT_EQ(log->GetCount(), 0);
    // Clear empties the file but leaves it in place.
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    ASSERT_TRUE(log->Export(folder / "empty.log"));               // an empty log exports an empty file
    EXPECT_EQ(std::filesystem::file_size(folder / "empty.log"), 0u);
    ASSERT_TRUE(log->Append(Entry("c")));
    EXPECT_EQ(ReadAll(path).substr(0, 3), "1\tc");
}

TEST_F(LogFixture, EntriesPastFourGigabytesAreFoundByTheirOffsets)
{
    // The entry appended below starts at offset 4294967398, which is 2^32 + 102. Cut to 32 bits
    // that would be 102, a place inside the hole, and the entry would not be found.
    std::filesystem::create_directories(path.parent_path());
    {
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string first = "1\tfirst\tUser\t0\td\tg\ts\t1\tl\tt\tv\ta\r\n";
        ASSERT_EQ(::write(fd, first.data(), first.size()), static_cast<ssize_t>(first.size()));
        // A hole up to past 4 GiB, ended by a line end: entry 2 is the hole.
        ASSERT_EQ(::ftruncate(fd, (int64_t{1} << 32) + 100), 0);
        // ftruncate lengthens the file but does not move the write position. Without this seek the
        // line end would land right after the first entry.
        ASSERT_EQ(::lseek(fd, 0, SEEK_END), (int64_t{1} << 32) + 100);
        ASSERT_EQ(::write(fd, "\r\n", 2), 2);
        ::close(fd);
    }
    auto log = AlertLog::Open(path);
    ASSERT_EQ(log->GetCount(), 2);
    ASSERT_TRUE(log->Append(Entry("far")));
    AlertLogEntry e;
    ASSERT_TRUE(log->Read(2, e));
    EXPECT_EQ(e.alert, "far");
    ASSERT_TRUE(log->Read(0, e));
    EXPECT_EQ(e.alert, "first");
    log.reset();
    std::filesystem::remove(path);
}

TEST_F(LogFixture, TwoWritersAndAReaderKeepEveryLineWhole)
{
    auto log = AlertLog::Open(path);
    std::atomic<bool> done{false};
    std::atomic<int64_t> badReads{0};
    // Entries are only added during this test, so the last one counted must be readable at once. A
    // wrong category would mean that the reader saw a partly written line or a wrong offset.
    std::thread reader([&] {
        AlertLogEntry e;
        while (!done) {
            const int64_t n = log->GetCount();
            if (n > 0 && (!log->Read(n - 1, e) || e.category != "User"))
                ++badReads;
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w)
        writers.emplace_back([&, w] {
            auto mine = AlertLog::Open("/ignored/other/path.log");   // the same shared instance
            for (int i = 0; i < 2000; ++i)
                mine->Append(Entry("w" + std::to_string(w), std::string(static_cast<size_t>(i % 300), 'x')));
        });
    for (auto& t : writers)
        t.join();
    // The reader may stop only after both writers are done, and it must be joined before its
    // counter is checked.
    done = true;
    reader.join();
    EXPECT_EQ(badReads, 0);
    EXPECT_EQ(log->GetCount(), 4000);
    // Numbers 1..4000 in order, each line whole.
    std::istringstream in(ReadAll(path));
    // getline removes the LF, so a whole line still ends in CR, and stoll reads the leading number
    // up to the first tab. The counter stops one past the last line, at 4001.
    int64_t expected = 1;
    for (std::string line; std::getline(in, line); ++expected) {
        ASSERT_EQ(std::stoll(line), expected);
        ASSERT_EQ(line.back(), '\r');
    }
    EXPECT_EQ(expected, 4001);
}

TEST_F(LogFixture, TwoEnginesAppendWhileTheViewReads)
{
    auto tree = std::make_shared<GodTree>("superusers");
    GodNode& a = AddAlert(*tree, "every line");
    // The rule looks for x in field f, which holds xx in the lines sent below, so each line fires
    // the alert and both of its actions.
    AddRule(a, {0, 0, "VALUE", "(NoType)->fmt->f", 0, 8, "x", "", 0});
    AddAction(a, "one", 4);
    AddAction(a, "two", 4);
    AlertSnapshot snapshot;
    snapshot.alerts = tree;
    snapshot.logPath = path;
    auto view = AlertLog::Open(path);   // the alert log view's reference
    std::atomic<bool> done{false};
    std::atomic<int64_t> bad{0};
    std::thread reader([&] {
        AlertLogEntry e;
        // The last five entries are read again and again while the count grows; max keeps the
        // start at 0 while there are fewer than five.
        while (!done)
            for (int64_t i = std::max<int64_t>(0, view->GetCount() - 5); i < view->GetCount(); ++i)
                if (!view->Read(i, e) || e.alert != "every line")
                    ++bad;
    });
    std::vector<std::thread> runs;
    for (int r = 0; r < 2; ++r)
        runs.emplace_back([&, r] {
            // Each thread has its own engine, and both write to the one log that the view holds
            // open. The engine ends with the thread's function, so join also waits for its
            // destruction.
            AlertEngine engine(snapshot);
            for (int i = 1; i <= 500; ++i) {
                TestLine line;
                line.module = r == 0 ? "Filters" : "Signatures";
                line.lineNumber = i;
                line.Add("f", 0, "xx");
                line.Check(engine);
            }
        });
    for (auto& t : runs)
        t.join();
    done = true;
    reader.join();
    EXPECT_EQ(bad, 0);
    // Two engines, 500 lines each and two actions per line give 2000 entries.
    ASSERT_EQ(view->GetCount(), 2000);
    std::istringstream in(ReadAll(path));
    int64_t n = 0;
    // The numbers must rise by one through the file, whichever engine wrote the line.
    for (std::string line; std::getline(in, line);)
        ASSERT_EQ(std::stoll(line), ++n);
    EXPECT_EQ(n, 2000);
}

} // namespace
