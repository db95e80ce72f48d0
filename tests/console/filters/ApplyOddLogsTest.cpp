// Applies to logs that are not what they seem: a named pipe, a folder or a
// device is refused at once with what it is (and never blocks the run); a
// stopped run says after which line; a log that shrinks, grows or is replaced
// under the run says so; carriage returns that end no line and a UTF-16 mark
// are told in the end notes, while lines still end at a line feed.
#include "ApplyTestSupport.h"

#include "common/logformat/FilterStore.h"
#include "console/filters/ApplyEndNotes.h"
#include "console/filters/ApplyFilterEngine.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"
#include "console/results/CaptureSet.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

using namespace apply_test;

namespace {

// Should an open of `fifo` block after all, a writer opens it after a while so
// that the test fails instead of hanging; nothing is timed otherwise.
class FifoRescue {
public:
    explicit FifoRescue(std::filesystem::path fifo)
        : m_thread([this, fifo = std::move(fifo)] {
              std::unique_lock lock(m_lock);
              if (m_done.wait_for(lock, std::chrono::seconds(20), [this] { return m_finished; }))
                  return;
              rescued = true;
              const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
              if (fd >= 0)
                  ::close(fd);
          })
    {
    }
    ~FifoRescue()
    {
        {
            std::lock_guard lock(m_lock);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    std::atomic<bool> rescued{false};

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

// What a run tells its dialog, in order, with the end notes.
class NotesObserver : public ApplyObserver {
public:
    void OnCompleted() override { Add("completed"); }
    void OnCancel() override { Add("cancel"); }
    void OnClose() override { Add("close"); }
    void OnEndNotes(const ApplyEndNotes& n) override
    {
        std::lock_guard lock(m_lock);
        notes = n;
        events.push_back("notes");
    }
    std::vector<std::string> Events()
    {
        std::lock_guard lock(m_lock);
        return events;
    }
    ApplyEndNotes notes;

private:
    void Add(const char* e)
    {
        std::lock_guard lock(m_lock);
        events.push_back(e);
    }
    std::mutex m_lock;
    std::vector<std::string> events;
};

const char* const kSshdLine = "Dec  1 00:00:01 web01 sshd[42]: Accepted password for alice from 10.0.0.1 port 22 ssh2";

class ApplyOddLogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUpApplyConfiguration(prompt, scratch.path());
        setCurrentFilterSource(nullptr);
        SshdFormat(sshd);
        saveFilter(&sshd.format);
        g_god["Logs"]["Signatures"]["auth"]["FilterList"].set_str("(NoType)->sshd;");
    }
    void TearDown() override
    {
        installPrompt(nullptr);
        g_god.clear();
    }

    std::filesystem::path Write(const std::string& name, const std::string& bytes)
    {
        const auto path = scratch.path() / name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }

    struct Outcome {
        bool ok = false;
        int64_t lines = 0, matched = 0;
        std::string openError;
        ApplyEndNotes notes;
        std::vector<std::string> events;
    };

    // A run of `mode` with the display objective over `log` on `threads`
    // splitters (0: on the loop's thread); `hook` runs before each line.
    Outcome Apply(ApplyRunMode mode, const std::filesystem::path& log, int threads,
                  std::function<void(int64_t)> hook = {}, ApplyControl* control = nullptr)
    {
        HitLineList list;
        CaptureSet capture;
        ApplyRequest req;
        req.mode = mode;
        req.display = req.summary = true;
        req.itemName = "(NoType)->sshd";
        req.signatureName = "auth";
        req.sourcePath = log.string();
        req.hitLines = &list;
        req.runId = list.CreateRun(MakeHitLineRunBase(scratch.path(), "filter", nullptr));
        req.capture = &capture;
        req.serial = threads == 0;
        req.splitThreads = threads;
        req.beforeLine = std::move(hook);
        ApplyControl own;
        ApplyCounters counters;
        NotesObserver observer;
        ApplyFilterEngine engine(req, control ? *control : own, counters, &observer);
        Outcome o;
        o.ok = engine.Run();
        o.lines = counters.lines;
        o.matched = counters.matched;
        o.openError = engine.OpenError();
        o.notes = engine.EndNotes();
        o.events = observer.Events();
        list.DeleteRun(req.runId);
        capture.Clear();
        return o;
    }

    ScriptedPrompt prompt;
    Scratch scratch;
    OwnedFormat sshd;
};

// ---- logs that are no regular files ---------------------------------------------------

TEST_F(ApplyOddLogs, PipeFolderOrDeviceIsRefusedAtOnceWithWhatItIs)
{
    const auto fifo = scratch.path() / "fifo.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);   // nobody ever writes to it
    const auto folder = scratch.path() / "logs";
    std::filesystem::create_directory(folder);
    struct Case {
        std::filesystem::path path;
        const char* what;
    };
    const Case cases[] = {
        {fifo, "a named pipe, not a regular file"},
        {folder, "a folder, not a regular file"},
        {"/dev/zero", "a device, not a regular file"},
    };
    FifoRescue rescue(fifo);
    for (const Case& c : cases) {
        for (ApplyRunMode mode : {APPLY_FILTER, APPLY_SIGNATURE}) {
            SCOPED_TRACE(c.path.string() + (mode == APPLY_FILTER ? " filter" : " signature"));
            prompt.asked.clear();
            const Outcome o = Apply(mode, c.path, 0);
            EXPECT_FALSE(o.ok);
            EXPECT_EQ(o.lines, 0);
            const std::string expected = (mode == APPLY_FILTER ? "Cannot open the file : " : "Can not open this log file : ") +
                                         c.path.string() + " (" + c.what + ")";
            EXPECT_EQ(o.openError, expected);
            ASSERT_EQ(prompt.asked.size(), 1u);
            EXPECT_EQ(prompt.asked[0].text, expected);
            // The run cancels its dialog and closes it.
            EXPECT_EQ(o.events, (std::vector<std::string>{"cancel", "close"}));
        }
    }
    EXPECT_FALSE(rescue.rescued.load()) << "the run waited on the named pipe";
}

TEST_F(ApplyOddLogs, MissingAndEmptyLogsKeepTheirMessages)
{
    const auto missing = scratch.path() / "missing.log";
    const std::string reason = " (No such file or directory)";
    EXPECT_EQ(Apply(APPLY_FILTER, missing, 0).openError, "Cannot open the file : " + missing.string() + reason);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Cannot open the file : " + missing.string() + reason);
    const auto empty = Write("empty.log", "");
    Apply(APPLY_FILTER, empty, 0);
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[1].text, "Cannot read the empty file : " + empty.string());
    prompt.asked.clear();
    // The person and a job's step get the same words: the path and why.
    EXPECT_EQ(Apply(APPLY_SIGNATURE, missing, 0).openError, "Can not open this log file : " + missing.string() + reason);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Can not open this log file : " + missing.string() + reason);
}

// ---- stopped and changed logs ------------------------------------------------------------

class ApplyOddLogsBothWays : public ApplyOddLogs, public ::testing::WithParamInterface<int> {};

TEST_P(ApplyOddLogsBothWays, StoppedRunSaysAfterWhichLine)
{
    const auto log = scratch.path() / "auth.log";
    WriteSyslog(log, 5000);
    ApplyControl control;
    const Outcome o = Apply(APPLY_FILTER, log, GetParam(), [&control](int64_t line) {
        if (line == 1201)
            control.RequestStop();
    }, &control);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.lines, 1200);
    EXPECT_EQ(o.notes.stoppedAfterLine, 1200);
    EXPECT_EQ(o.notes.Brief(), "stopped after line 1200");
    EXPECT_NE(o.notes.Text().find("Stopped after line 1200"), std::string::npos) << o.notes.Text();
    // The notes come before the close, so that the dialog has them when it ends.
    EXPECT_EQ(o.events, (std::vector<std::string>{"notes", "close"}));
}

TEST_P(ApplyOddLogsBothWays, CancelledOrCompleteRunHasNoStopNote)
{
    const auto log = scratch.path() / "auth.log";
    WriteSyslog(log, 3000);
    ApplyControl control;
    const Outcome cancelled = Apply(APPLY_FILTER, log, GetParam(), [&control](int64_t line) {
        if (line == 100)
            control.RequestCancel();
    }, &control);
    EXPECT_EQ(cancelled.notes.stoppedAfterLine, -1);
    EXPECT_TRUE(cancelled.notes.Empty());
    const Outcome whole = Apply(APPLY_FILTER, log, GetParam());
    ASSERT_TRUE(whole.ok);
    EXPECT_EQ(whole.lines, 3001);
    EXPECT_TRUE(whole.notes.Empty()) << whole.notes.Text();
    EXPECT_EQ(whole.events, (std::vector<std::string>{"completed"}));
}

TEST_P(ApplyOddLogsBothWays, LogCutDuringTheRunIsTold)
{
    const auto log = scratch.path() / "auth.log";
    WriteSyslog(log, 60000);
    const auto before = std::filesystem::file_size(log);
    for (ApplyRunMode mode : {APPLY_FILTER, APPLY_SIGNATURE}) {
        WriteSyslog(log, 60000);
        const Outcome o = Apply(mode, log, GetParam(), [&log](int64_t line) {
            if (line == 1)
                std::filesystem::resize_file(log, 100000);
        });
        ASSERT_TRUE(o.ok);
        EXPECT_TRUE(o.notes.shrank);
        EXPECT_EQ(o.notes.sizeAtStart, before);
        EXPECT_EQ(o.notes.sizeAtEnd, 100000u);
        EXPECT_EQ(o.notes.Brief(), "log shrank during the apply");
        EXPECT_NE(o.notes.Text().find("shrank during the apply (from "), std::string::npos) << o.notes.Text();
        EXPECT_EQ(o.events, (std::vector<std::string>{"notes", "completed"}));
    }
}

// A log cut to nothing while the run reads it: the lines read before the cut are counted, and
// the bytes of a line that the last read cut (its end never read, the log no longer holding it)
// are no line. Every line is 100 bytes and every read ends at a multiple of 4 KiB, so the lines
// counted end at the last read's end or less than a line before it.
TEST_P(ApplyOddLogsBothWays, ALineTornByACutToNothingIsNotALine)
{
    const auto log = scratch.path() / "auth.log";
    const std::string line = std::string(99, 'u') + "\n";
    {
        std::ofstream out(log, std::ios::binary);
        for (int i = 0; i < 200000; ++i)
            out << line;
    }
    const Outcome o = Apply(APPLY_FILTER, log, GetParam(), [&log](int64_t number) {
        if (number == 1)
            std::filesystem::resize_file(log, 0);
    });
    ASSERT_TRUE(o.ok);
    EXPECT_TRUE(o.notes.shrank);
    ASSERT_GT(o.lines, 0);
    ASSERT_LT(o.lines, 200000);
    EXPECT_EQ(o.matched, 0);
    const int64_t counted = o.lines * 100;
    const int64_t readEnd = (counted + 4095) / 4096 * 4096;   // the first read end at or past them
    EXPECT_LT(readEnd, counted + 100) << o.lines << " lines: the last one was torn by the cut";
}

TEST_P(ApplyOddLogsBothWays, LogWrittenOrReplacedDuringTheRunIsTold)
{
    const auto log = scratch.path() / "auth.log";
    WriteSyslog(log, 2000);
    const Outcome grown = Apply(APPLY_FILTER, log, GetParam(), [&log](int64_t line) {
        if (line == 1)
            std::ofstream(log, std::ios::binary | std::ios::app) << "\n" << kSshdLine << "\n";
    });
    ASSERT_TRUE(grown.ok);
    EXPECT_TRUE(grown.notes.written);
    EXPECT_FALSE(grown.notes.shrank);
    EXPECT_FALSE(grown.notes.replaced);
    EXPECT_EQ(grown.notes.Brief(), "log changed during the apply");

    WriteSyslog(log, 2000);
    const auto other = Write("other.log", std::string(kSshdLine) + "\n");
    const Outcome replaced = Apply(APPLY_FILTER, log, GetParam(), [&](int64_t line) {
        if (line == 1)
            std::filesystem::rename(other, log);
    });
    ASSERT_TRUE(replaced.ok);
    EXPECT_TRUE(replaced.notes.replaced);
    EXPECT_FALSE(replaced.notes.shrank);   // the file read is whole
    EXPECT_EQ(replaced.lines, 2001);
    EXPECT_EQ(replaced.notes.Brief(), "log changed during the apply");
    EXPECT_NE(replaced.notes.Text().find("replaced or removed"), std::string::npos);
}

// ---- line ends and encodings -------------------------------------------------------------

TEST_P(ApplyOddLogsBothWays, LinesEndAtALineFeedAndOddEndsAreTold)
{
    auto records = [](int count, auto end) {
        std::string bytes;
        for (int i = 0; i < count; ++i)
            bytes += std::string(kSshdLine) + end(i);
        return bytes;
    };
    auto utf16 = [](const std::string& text, const char* mark = "\xFF\xFE") {
        std::string bytes = mark;
        for (char c : text) {
            bytes += c;
            bytes += '\0';
        }
        return bytes;
    };
    auto utf16be = [](const std::string& text) {
        std::string bytes;
        for (char c : text) {
            bytes += '\0';
            bytes += c;
        }
        return bytes;
    };
    const std::string lf(200 << 10, '\n');   // 200 KiB of empty lines: beyond both samples' reach
    // CR LF ends at every place of a 16-byte block, LF and CR apart at some.
    std::string crlfEverywhere;
    for (int k = 0; k < 40; ++k)
        crlfEverywhere += std::string(static_cast<size_t>(k), 'x') + "\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        int64_t lines;
        bool loneCr, utf16;
    };
    const Case cases[] = {
        {"records ending in LF", records(100, [](int) { return "\n"; }), 100, false, false},
        {"records ending in CR LF", records(100, [](int) { return "\r\n"; }), 100, false, false},
        {"records ending in a lone CR", records(100, [](int) { return "\r"; }), 1, true, false},
        {"LF, CR LF and CR in turn", records(99, [](int i) { return i % 3 == 0 ? "\n" : i % 3 == 1 ? "\r\n" : "\r"; }),
         67, true, false},
        {"a lone CR near the end of a long log", lf + "a\rb\n" + std::string(1000, '\n'), (200 << 10) + 1001, true,
         false},
        {"a lone CR ending the log", "a\nb\r", 2, true, false},
        {"a lone CR in the middle of a long log", lf + "a\rb\n" + lf, 2 * (200 << 10) + 1, true, false},
        {"CR LF in the middle of a long log", lf + crlfEverywhere + lf, 2 * (200 << 10) + 40, false, false},
        {"CR LF, then one lone CR, in the middle", lf + crlfEverywhere + "x\ry\n" + crlfEverywhere + lf,
         2 * (200 << 10) + 81, true, false},
        // The zero byte after the last LF of little-endian UTF-16 is part of that line end: no line.
        {"UTF-16 with its mark", utf16(records(100, [](int) { return "\r\n"; })), 100, false, true},
        {"UTF-16 without a mark", utf16(records(100, [](int) { return "\r\n"; }), ""), 100, false, true},
        {"UTF-16 without a mark, LF only", utf16(records(100, [](int) { return "\n"; }), ""), 100, false, true},
        {"big-endian UTF-16 without a mark", utf16be(records(100, [](int) { return "\n"; })), 100, false, true},
        // A last record of a lone zero byte in a log that is not UTF-16 is a line of its own.
        {"a plain log ending in a NUL", records(100, [](int) { return "\n"; }) + std::string(1, '\0'), 101, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = Apply(APPLY_FILTER, Write("odd.log", c.bytes), GetParam());
        ASSERT_TRUE(o.ok);
        EXPECT_EQ(o.lines, c.lines);
        EXPECT_EQ(o.notes.loneCarriageReturns, c.loneCr);
        EXPECT_EQ(o.notes.utf16, c.utf16);
        // The result's label says either, as the end message does: the records are not the lines.
        EXPECT_EQ(o.notes.Brief(), c.loneCr  ? "CRs without LF do not end lines"
                                   : c.utf16 ? "UTF-16 log read as bytes"
                                             : "");
        const std::string text = o.notes.Text();
        EXPECT_EQ(text.find("carriage returns (CR) without one") != std::string::npos, c.loneCr) << text;
        EXPECT_EQ(text.find("UTF-16") != std::string::npos, c.utf16) << text;
        if (c.utf16)
            EXPECT_NE(text.find(o.notes.utf16WithoutMark ? "The log looks like UTF-16 text without a byte order mark"
                                                         : "The log starts with a UTF-16 byte order mark"),
                      std::string::npos)
                << text;
        EXPECT_EQ(o.notes.utf16WithoutMark, std::string_view(c.what).find("without a mark") != std::string_view::npos);
        EXPECT_EQ(o.events, c.loneCr || c.utf16 ? (std::vector<std::string>{"notes", "completed"})
                                                : (std::vector<std::string>{"completed"}));
    }
}

INSTANTIATE_TEST_SUITE_P(SerialAndPipelined, ApplyOddLogsBothWays, ::testing::Values(0, 2));

} // namespace
