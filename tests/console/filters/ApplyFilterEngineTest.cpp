// The apply loop: counts against grep, the pipelined split against the serial
// one (byte-identical run and capture files), pause, resume and stop at a
// given line, signatures, the select runs and the failures.
#include "console/results/EventWord.h"
#include "support/TestPaths.h"
#include "ApplyTestSupport.h"

#include "common/config/GodGlobals.h"
#include "common/logformat/FilterStore.h"
#include "common/platform/Prompt.h"
#include "console/filters/ApplyFilterEngine.h"
#include "console/filters/FilterConditions.h"
#include "common/logformat/ConditionTests.h"
#include "console/filters/SplitPipeline.h"
#include "common/platform/UsableCores.h"
#include "console/logs/HitLineDisplay.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"
#include "console/results/CaptureFileReader.h"
#include "console/results/CaptureSet.h"

#include <gtest/gtest.h>


#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

extern char** environ;

using namespace apply_test;

namespace {

const std::filesystem::path kAuthLog = std::filesystem::path(TESS_TEST_DATA) / "auth.log";

// Runs a program from an argument vector and returns what it printed.
std::string RunProgram(std::vector<std::string> args)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    if (rc == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    return out;
}

int64_t CountByGrep(const std::string& pattern, const std::filesystem::path& file)
{
    return std::atoll(RunProgram({"grep", "-cE", pattern, file.string()}).c_str());
}

int64_t CountLinesByAwk(const std::filesystem::path& file)
{
    return std::atoll(RunProgram({"awk", "END { print NR }", file.string()}).c_str());
}

// The configuration the runs read: g_god acting as "superusers", the editor's
// definition empty.
class ApplyEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUpApplyConfiguration(prompt, scratch.path());
        setCurrentFilterSource(nullptr);
    }
    void TearDown() override
    {
        installPrompt(nullptr);
        setCurrentFilterSource(nullptr);
        g_god.clear();
    }

    // Stores `o` in Logs/Filters under its name.
    void Store(OwnedFormat& o) { saveFilter(&o.format); }

    struct Outcome {
        bool ok = false;
        bool stopped = false;
        int64_t lines = 0, matched = 0, unmatched = 0;
        int32_t run = -1;
    };

    // A filter run with every objective over `log` into `list` and `capture`.
    Outcome RunFilter(const std::string& name, const std::filesystem::path& log, HitLineList& list,
                      CaptureSet& capture, int threads, std::function<void(int64_t)> hook = {},
                      ApplyControl* control = nullptr, ApplyObserver* observer = nullptr,
                      const std::filesystem::path& folder = {})
    {
        ApplyRequest req;
        req.mode = APPLY_FILTER;
        req.display = req.summary = req.dataMapping = req.graph = true;
        req.itemName = name;
        req.sourcePath = log.string();
        req.hitLines = &list;
        req.runId = list.CreateRun(MakeHitLineRunBase(folder.empty() ? scratch.path() : folder, "filter", nullptr));
        req.capture = &capture;
        req.serial = threads == 0;
        req.splitThreads = std::max(0, threads);   // -1: as the cores plan it
        req.beforeLine = std::move(hook);
        req.conditions = conditions;
        req.longLineBytes = longLineBytes;
        ApplyControl own;
        ApplyCounters counters;
        ApplyFilterEngine engine(req, control ? *control : own, counters, observer);
        Outcome o;
        o.ok = engine.Run();
        o.stopped = engine.Stopped();
        o.lines = counters.lines;
        o.matched = counters.matched;
        o.unmatched = counters.unmatched;
        o.run = req.runId;
        list.FlushRun(o.run);
        return o;
    }

    // The files a run of the stored "(NoType)->sshd" filter over `log` leaves
    // in a result folder of its own, serial (threads 0) or pipelined.
    std::map<std::string, std::string> SshdRunFiles(const std::filesystem::path& log, int threads, Outcome& o)
    {
        Scratch folder;
        CaptureSet::SetDefaultResultFolder(folder.path());
        HitLineList list;
        CaptureSet capture;
        o = RunFilter("(NoType)->sshd", log, list, capture, threads, {}, nullptr, nullptr, folder.path());
        capture.CloseFiles();
        return RunFiles(folder.path() / "tmp");
    }

    // The same run serial (files[0], o[0]) and pipelined on `threads`
    // splitters (files[1], o[1]).
    struct SerialAndPipelined {
        std::map<std::string, std::string> files[2];
        Outcome o[2];
    };
    SerialAndPipelined SshdRunBothWays(const std::filesystem::path& log, int threads)
    {
        SerialAndPipelined both;
        for (int i = 0; i < 2; ++i)
            both.files[i] = SshdRunFiles(log, i == 0 ? 0 : threads, both.o[i]);
        return both;
    }

    // A signature run of "auth" over `log` into `list` and `capture`, its run
    // files in `folder`; the caller sets the objectives and threads.
    ApplyRequest SignatureRequest(const std::filesystem::path& log, HitLineList& list, CaptureSet& capture,
                                  const std::filesystem::path& folder)
    {
        ApplyRequest req;
        req.mode = APPLY_SIGNATURE;
        req.signatureName = "auth";
        req.sourcePath = log.string();
        req.hitLines = &list;
        req.runId = list.CreateRun(MakeHitLineRunBase(folder, "signature", nullptr));
        req.capture = &capture;
        return req;
    }

    // The sshd format stored and applied to `log` on two splitters, its run
    // shown in `list` with line set `set`: what a Select Result starts from.
    Outcome ShowSshdRun(OwnedFormat& sshd, const std::filesystem::path& log, HitLineList& list, CaptureSet& first,
                        int32_t set)
    {
        SshdFormat(sshd);
        Store(sshd);
        const Outcome o = RunFilter("(NoType)->sshd", log, list, first, 2);
        if (o.ok) {
            list.SelectRun(o.run);
            list.ShowLineSet(set);
        }
        return o;
    }

    // A Select Result with `format` over the lines `list` shows (those of the
    // run captured in `first`), into a new run of `list` and `capture`; the
    // caller sets the objectives.
    ApplyRequest SelectRequest(OwnedFormat& format, const CaptureSet& first, HitLineList& list, CaptureSet& capture)
    {
        ApplyRequest req;
        req.mode = APPLY_SELECT_RESULT;
        req.itemName = "[Select Result]";
        req.sourcePath = first.DisplayName();
        req.format = &format.format;
        req.hitLines = &list;
        req.runId = list.CreateRun(MakeHitLineRunBase(scratch.path(), "filter", nullptr));
        req.capture = &capture;
        req.resultFolder = scratch.path();
        return req;
    }

    // A hook that stops the run through `control` before line `stopAt` (0: never).
    static std::function<void(int64_t)> StopBefore(ApplyControl& control, int64_t stopAt)
    {
        return [&control, stopAt](int64_t line) {
            if (line == stopAt)
                control.RequestStop();
        };
    }

    Scratch scratch;
    ScriptedPrompt prompt;
    FilterConditions* conditions = nullptr;   // of the filter runs
    size_t longLineBytes = kLongLineBytes;    // of the filter runs
};

// ---- counts against grep and awk ---------------------------------------------------

class FilterCounts : public ApplyEngine, public ::testing::WithParamInterface<int> {};

TEST_P(FilterCounts, MatchedAndUnmatchedEqualTheOracles)
{
    OwnedFormat sshd;
    SshdFormat(sshd);
    Store(sshd);
    const int64_t all = CountLinesByAwk(kAuthLog);
    const int64_t matched = CountByGrep(" for [^ ]+ .*from [0-9.]+ port [0-9]+", kAuthLog);
    ASSERT_EQ(all, 25);
    ASSERT_GT(matched, 0);

    HitLineList list;
    CaptureSet capture;
    RecordingObserver observer;
    const Outcome o = RunFilter("(NoType)->sshd", kAuthLog, list, capture, GetParam(), {}, nullptr, &observer);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.lines, all);
    EXPECT_EQ(o.matched, matched);
    EXPECT_EQ(o.unmatched, all - matched);
    EXPECT_EQ(list.GetLineCount(kMatchedSet, o.run), matched);
    EXPECT_EQ(list.GetLineCount(kUnmatchedSet, o.run), all - matched);
    EXPECT_EQ(list.GetLineCount(kAllSet, o.run), all);
    CaptureFileReader reader(capture.Stream(0)->CapturePath().string());
    EXPECT_EQ(reader.GetRowCount(), matched);
    EXPECT_EQ(capture.DisplayName(), "Filter Result - " + std::to_string(o.run));
    EXPECT_EQ(capture.Stream(0)->SourceName(), "[FLE] " + kAuthLog.string());
    const auto events = observer.Events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], "labels:(NoType)->sshd|auth.log  (" +
                             [] { char b[32]; std::snprintf(b, sizeof b, "%.1f", std::filesystem::file_size(kAuthLog) / 1024.0); return std::string(b); }() +
                             " Kb)|8");
    EXPECT_EQ(events[events.size() - 2], "refresh");
    EXPECT_EQ(events.back(), "completed");
}

INSTANTIATE_TEST_SUITE_P(SerialAndPipelined, FilterCounts, ::testing::Values(0, 1, 3));

// An event dated past 2038 is kept as the time it is in the capture (its word read unsigned),
// serial or on splitters: never held at 2038-01-19 03:14:07, never wrapped before 1970.
TEST_F(ApplyEngine, EventsPast2038AreKeptAsTheTimeTheyAre)
{
    const char* tz = std::getenv("TZ");
    const std::string previous = tz ? tz : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    OwnedFormat f;
    std::snprintf(f.format.Name, sizeof f.format.Name, "(NoType)->dates");
    std::snprintf(f.format.WordSeparators, sizeof f.format.WordSeparators, " ;");
    FieldDef& day = f.Add("Day", FF_DATE_MDY);
    std::strcpy(day.Prefix, "d=");
    Store(f);
    const std::filesystem::path log = scratch.path() / "dates.log";
    std::ofstream(log, std::ios::binary) << "x d=06/01/2040 y\nx d=06/01/2024 y\nx d=06/01/2040 y\n";
    for (int threads : {0, 2}) {
        SCOPED_TRACE(threads);
        HitLineList list;
        CaptureSet capture;
        const Outcome o = RunFilter("(NoType)->dates", log, list, capture, threads);
        ASSERT_TRUE(o.ok);
        ASSERT_EQ(o.matched, 3);
        capture.CloseFiles();
        CaptureFileReader reader(capture.Stream(0)->CapturePath().string());
        ASSERT_EQ(reader.GetRowCount(), 3);
        // 2040-06-01 and 2024-06-01 UTC, at the time of day of the run (the lines have a date only).
        for (const auto& [row, day] : {std::pair{1, int64_t{2222121600}}, {2, int64_t{1717200000}}, {3, int64_t{2222121600}}}) {
            const int64_t t = EventWordTime(reader.GetCell(row, 1));
            EXPECT_GE(t, day) << row;
            EXPECT_LT(t, day + 86400) << row;
        }
    }
    if (tz) ::setenv("TZ", previous.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
}

TEST_F(ApplyEngine, EditorDefinitionIsAppliedAsCurrentFilter)
{
    OwnedFormat sshd;
    SshdFormat(sshd, "");
    setCurrentFilterSource([&] { return static_cast<const FilterModel*>(&sshd.format); });
    HitLineList list;
    CaptureSet capture;
    RecordingObserver observer;
    const Outcome o = RunFilter("", kAuthLog, list, capture, 2, {}, nullptr, &observer);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.matched, CountByGrep(" for [^ ]+ .*from [0-9.]+ port [0-9]+", kAuthLog));
    EXPECT_EQ(observer.Events()[0].rfind("labels:[Current Filter]|", 0), 0u);
}

// ---- progress -------------------------------------------------------------------------

// A log whose first line is 256 MiB long (as the 5 GiB line of a damaged log): the progress
// moves while that line is read, so that when the run reaches its first line it already shows
// the bytes read, serial and pipelined alike.
TEST_F(ApplyEngine, ProgressMovesWithTheBytesReadThroughALongLine)
{
    OwnedFormat sshd;
    SshdFormat(sshd);
    Store(sshd);
    const auto log = scratch.path() / "one_long_line.log";
    {
        std::ofstream out(log, std::ios::binary);
        out << "Dec  1 00:00:10 web01 sshd[600]: Accepted password for alice from 10.1.2.3 port 51000 ssh2";
    }
    std::filesystem::resize_file(log, uint64_t{256} << 20);   // the rest of the line: NUL bytes
    {
        std::ofstream out(log, std::ios::binary | std::ios::app);
        out << "\nDec  1 00:00:11 web01 sshd[601]: Accepted password for bob from 10.1.2.4 port 51001 ssh2\n";
    }
    for (const int threads : {0, 2}) {
        SCOPED_TRACE(threads);
        HitLineList list;
        CaptureSet capture;
        ApplyRequest req;
        req.mode = APPLY_FILTER;
        req.display = true;
        req.itemName = "(NoType)->sshd";
        req.sourcePath = log.string();
        req.hitLines = &list;
        req.runId = list.CreateRun(MakeHitLineRunBase(scratch.path(), "filter", nullptr));
        req.capture = &capture;
        req.serial = threads == 0;
        req.splitThreads = threads;
        ApplyControl control;
        ApplyCounters counters;
        int32_t atFirstLine = -1;
        req.beforeLine = [&](int64_t line) {
            if (line == 1)
                atFirstLine = counters.percent.load();
        };
        ApplyFilterEngine engine(req, control, counters, nullptr);
        ASSERT_TRUE(engine.Run());
        EXPECT_EQ(counters.lines.load(), 2);
        EXPECT_GE(atFirstLine, 90) << "the percent when the long line was read whole";
        EXPECT_EQ(counters.percent.load(), 100);
        list.FlushRun(req.runId);
    }
}

// ---- lines longer than the long-line bound ------------------------------------------

// 50 login lines, a long line, 50 login lines: every line is counted once,
// the long one whole, so that the lines after it are listed at their true
// offsets and read back from there; the long line is split by its first
// bytes (so a long login line still matches), listed cut with the cut said,
// and saved whole. The bound is lowered so that a small file takes the path
// of a line over 4 GiB (bench/apply/long_line_apply.cpp runs that one).
class LongLines : public ApplyEngine, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(LongLines, ALongLineIsOneLineCountedWhole)
{
    const auto [threads, loginLine] = GetParam();
    OwnedFormat sshd;
    SshdFormat(sshd);
    Store(sshd);
    longLineBytes = 4096;
    const auto log = scratch.path() / "long.log";
    std::vector<std::string> lines;
    for (int i = 0; i < 101; ++i)
        lines.push_back("Dec  1 00:00:" + std::to_string(10 + i % 50) + " web01 sshd[" + std::to_string(600 + i) +
                        "]: Accepted password for alice from 10.1.2." + std::to_string(i) + " port 5" +
                        std::to_string(1000 + i) + " ssh2\n");
    // The long line: NUL bytes, or a login line followed by many more bytes.
    lines[50] = loginLine ? lines[50].substr(0, lines[50].size() - 1) + std::string(300000, 'x') + "\n"
                          : std::string(300000, '\0') + "\n";
    std::string content;
    std::vector<uint64_t> offsets;
    for (const std::string& line : lines) {
        offsets.push_back(content.size());
        content += line;
    }
    std::ofstream(log, std::ios::binary) << content;

    HitLineList list;
    CaptureSet capture;
    const Outcome o = RunFilter("(NoType)->sshd", log, list, capture, threads);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.lines, 101);
    EXPECT_EQ(o.matched, loginLine ? 101 : 100);
    EXPECT_EQ(o.unmatched, loginLine ? 0 : 1);

    list.SelectRun(o.run);
    list.ShowLineSet(kAllSet);
    list.FillCache(0, 100);
    for (int64_t row = 0; row < 101; ++row) {
        SCOPED_TRACE(row);
        CachedRow r;
        ASSERT_TRUE(list.GetRow(row, r));
        int64_t number = 0;
        uint64_t offset = 0;
        ASSERT_TRUE(ParseHitLineRecord(r.record, number, offset));
        EXPECT_EQ(number, row + 1);
        EXPECT_EQ(offset, offsets[static_cast<size_t>(row)]);
        const std::string& line = lines[static_cast<size_t>(row)];
        EXPECT_EQ(r.length, static_cast<int64_t>(line.size()));
        if (row == 50) {
            EXPECT_TRUE(r.Cut());
            EXPECT_EQ(r.text, line.substr(0, kShownLineBytes));
            const HitLineDisplay shown = LayoutHitLine(r.text, r.record, r.length);
            EXPECT_TRUE(shown.cut);
            EXPECT_NE(shown.text.find("[line cut: 16,384 of 300,0"), std::string::npos) << shown.text.substr(16000);
        } else {
            EXPECT_EQ(r.text, line);
        }
    }
    // Saved matched lines keep every byte of the long one.
    const auto saved = scratch.path() / "saved.log";
    list.SaveLines(saved, o.run);
    std::string matched;
    for (size_t i = 0; i < lines.size(); ++i)
        if (loginLine || i != 50)
            matched += lines[i];
    EXPECT_TRUE(ReadAll(saved) == matched);
}

INSTANTIATE_TEST_SUITE_P(SerialAndPipelined, LongLines,
                         ::testing::Combine(::testing::Values(0, 1, 3), ::testing::Bool()));

// Two runs' files: the same names with the same bytes.
void ExpectSameFiles(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [name, bytes] : a) {
        const auto other = b.find(name);
        ASSERT_TRUE(other != b.end()) << name;
        EXPECT_TRUE(other->second == bytes) << name << " differs";
    }
}

// ---- the pipelined split writes what the serial one writes ------------------------

class Equivalence : public ApplyEngine, public ::testing::WithParamInterface<bool> {};

TEST_P(Equivalence, PipelinedRunWritesTheSameFilesAsASerialRun)
{
    const auto log = scratch.path() / "generated.log";
    WriteSyslog(log, 30000);
    OwnedFormat sshd;
    SshdFormat(sshd);
    Store(sshd);
    // With conditions, lines of root fail them: unmatched, with the user's mark dropped.
    FilterConditions notRoot;
    notRoot.ListFields(&sshd.format);
    ConditionStatement user;
    user.mode = COND_DIFFERENT;
    ASSERT_TRUE(user.SetOperands("root", ""));
    notRoot.SetStatement(6, user);
    notRoot.LoadStatementFiles();
    if (GetParam())
        conditions = &notRoot;

    auto [files, o] = SshdRunBothWays(log, 4);
    for (const Outcome& run : o) {
        ASSERT_TRUE(run.ok);
        EXPECT_EQ(run.lines, 30001);
    }
    EXPECT_GT(o[0].matched, 10000);
    EXPECT_EQ(o[0].matched, o[1].matched);
    EXPECT_GT(files[0].size(), 10u);
    ExpectSameFiles(files[0], files[1]);
}

INSTANTIATE_TEST_SUITE_P(WithoutAndWithConditions, Equivalence, ::testing::Bool());

// On the cores the program may use (this thread's), the planned splitters
// (and on two cores or fewer, the writers taking turns on one thread) write
// what one thread writes, byte for byte.
class OnFewCores : public ApplyEngine, public ::testing::WithParamInterface<int> {};

TEST_P(OnFewCores, PlannedSplittersWriteWhatOneThreadWrites)
{
    const ScopedCores cores(GetParam());
    if (!cores.ok)
        GTEST_SKIP() << "fewer cores than " << GetParam();
    ASSERT_EQ(SplitPipeline::PlanSplitters(UsableCores(), 4), GetParam());

    const auto log = scratch.path() / "generated.log";
    WriteSyslog(log, 30000);
    OwnedFormat sshd;
    SshdFormat(sshd);
    Store(sshd);
    auto [files, o] = SshdRunBothWays(log, -1);
    for (const Outcome& run : o) {
        ASSERT_TRUE(run.ok);
        EXPECT_EQ(run.lines, 30001);
    }
    EXPECT_GT(o[0].matched, 10000);
    EXPECT_EQ(o[0].matched, o[1].matched);
    EXPECT_GT(files[0].size(), 10u);
    ExpectSameFiles(files[0], files[1]);
}

INSTANTIATE_TEST_SUITE_P(Cores, OnFewCores, ::testing::Values(1, 2));

// Lines whose fields are found with gaps between them (fields after the head
// optional; the firewall lines have only the head, the program and the last
// field, "DPT="): the marks that the splitters write skip the slots without a
// value, as a serial run does.
TEST_F(ApplyEngine, PipelinedMarksSkipTheFieldsALineLacks)
{
    const auto log = scratch.path() / "gaps.log";
    WriteSyslog(log, 20000);
    OwnedFormat sshd;
    SshdFormat(sshd);
    FieldDef& target = sshd.Add("Target", FF_DECIMAL);
    std::strcpy(target.Prefix, "DPT=");
    for (size_t k = 3; k < sshd.fields.size(); ++k)
        sshd.fields[k]->Mandatory = 0;
    Store(sshd);
    auto [files, o] = SshdRunBothWays(log, 3);
    for (const Outcome& run : o)
        ASSERT_TRUE(run.ok);
    // Records with a gap: the head's three marks, then the last field's (its colour 8 mod 8).
    EXPECT_NE(files[0]["run-a"].find(".2.0:\r\n"), std::string::npos);
    ExpectSameFiles(files[0], files[1]);
}

std::string ToHex(size_t n)
{
    char b[32];
    std::snprintf(b, sizeof b, "%zx", n);
    return b;
}

// nginx lines with a date field whose format cannot read the date: every
// line is unmatched, marked at the client's address, and tells that the date
// field failed it, where it was sought and the field's name and format; a
// line the date field reads is matched and tells nothing. Serial, pipelined,
// and pipelined with conditions (the marks then made after the split).
struct FailedFieldRun {
    int threads;
    bool conditions;
};

class FailedFieldRuns : public ApplyEngine, public ::testing::WithParamInterface<FailedFieldRun> {};

TEST_P(FailedFieldRuns, UnmatchedLinesTellTheFieldThatFailedThem)
{
    const std::vector<std::string> lines = {
        "203.0.113.9 - - [13/Dec/2026:13:14:47 +0000] \"GET / HTTP/1.1\" 200 17 \"-\" \"curl/8.5.0\"",
        "198.51.100.20 - - [13/Dec/2026:13:14:48 +0000] \"GET /a HTTP/1.1\" 404 153 \"-\" \"curl/8.5.0\"",
        "192.0.2.1 - - [13 Dec 2026 +0000] \"GET /b HTTP/1.1\" 200 9",
        "- - - [13/Dec/2026:13:14:50 +0000] \"GET /c HTTP/1.1\" 200 9",
    };
    const auto log = scratch.path() / "access.log";
    {
        std::ofstream out(log, std::ios::binary);
        for (const auto& l : lines)
            out << l << "\n";
    }
    OwnedFormat nginx;
    std::snprintf(nginx.format.Name, sizeof nginx.format.Name, "nginx->access");
    std::snprintf(nginx.format.WordSeparators, sizeof nginx.format.WordSeparators, " ");
    nginx.Add("Client", FF_IPV4);
    // As the field dialog proposes it for the span `13/Dec/2026:13:14:47`.
    FieldDef& date = nginx.Add("Date", FF_DATE_DMONY);
    std::strcpy(date.Prefix, "[");
    std::strcpy(date.Suffix, "+");
    Store(nginx);
    FilterConditions any;
    if (GetParam().conditions) {
        any.ListFields(&nginx.format);
        ConditionStatement client;
        client.mode = COND_DIFFERENT;
        ASSERT_TRUE(client.SetOperands("10.9.9.9", ""));
        any.SetStatement(0, client);
        any.LoadStatementFiles();
        conditions = &any;
    }

    Scratch folder;
    CaptureSet::SetDefaultResultFolder(folder.path());
    HitLineList list;
    CaptureSet capture;
    const Outcome o = RunFilter("nginx->access", log, list, capture, GetParam().threads, {}, nullptr, nullptr,
                                folder.path());
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.matched, 1);
    EXPECT_EQ(o.unmatched, 3);
    auto files = RunFiles(folder.path() / "tmp");
    // Line 1: the address (11 bytes) marked, the date sought after "[" (20 bytes at 17).
    // Line 2: the same 2 bytes further on. Line 4: the address not found, sought at the first word.
    EXPECT_EQ(files["run-u"], "1.0:0.b.0:!11.14.1:\r\n"
                              "2." + ToHex(lines[0].size() + 1) + ":0.d.0:!13.14.1:\r\n"
                              "4." + ToHex(lines[0].size() + lines[1].size() + lines[2].size() + 3) +
                                  ":!0.1.0:\r\n");
    // The matched line's record has its two marks only.
    EXPECT_EQ(files["run-m"].find('!'), std::string::npos);
    EXPECT_NE(files["run-m"].find(":0.9.0:f.b.1:\r\n"), std::string::npos) << files["run-m"];

    // The run names the field that failed.
    list.SelectRun(o.run);
    EXPECT_EQ(list.ShownRunField(1), "\"Date\" (dd MMM yyyy)");
    EXPECT_EQ(list.ShownRunField(2), "");
}

INSTANTIATE_TEST_SUITE_P(SerialPipelinedAndWithConditions, FailedFieldRuns,
                         ::testing::Values(FailedFieldRun{0, false}, FailedFieldRun{2, false},
                                           FailedFieldRun{2, true}));

// Many distinct users and addresses (past the dictionaries' first index, and
// new ones in every batch), hosts longer than a dictionary text, so that the
// capture lines the splitters prepare meet every case the writer maps.
class ManyValues : public ApplyEngine, public ::testing::WithParamInterface<unsigned> {};

TEST_P(ManyValues, PipelinedRunWritesTheSameFilesAsASerialRun)
{
    const auto log = scratch.path() / "many.log";
    {
        std::mt19937 rng(GetParam());
        std::ofstream out(log, std::ios::binary);
        const std::string longHost(270, 'h');
        long clock = 0;
        for (int i = 0; i < 60000; ++i) {
            clock += static_cast<long>(rng() % 3);
            char head[64];
            std::snprintf(head, sizeof head, "Dec %2ld %02ld:%02ld:%02ld ", clock / 86400 + 1, clock % 86400 / 3600,
                          clock / 60 % 60, clock % 60);
            const std::string host =
                rng() % 10 == 0 ? longHost + std::to_string(rng() % 3) : "web0" + std::to_string(rng() % 4);
            const uint32_t peer = rng() % 30000;
            out << head << host << " sshd[" << 100 + rng() % 900 << "]: Accepted password for "
                << (rng() % 4 == 0 ? std::string("root") : "u" + std::to_string(rng() % 40000)) << " from 10."
                << (peer >> 16) << "." << ((peer >> 8) & 255) << "." << (peer & 255) << " port " << rng() % 65536
                << (rng() % 50 == 0 ? "" : " ssh2") << "\n";
        }
    }
    OwnedFormat sshd;
    SshdFormat(sshd);
    Store(sshd);
    auto [files, o] = SshdRunBothWays(log, 3);
    for (const Outcome& run : o) {
        ASSERT_TRUE(run.ok);
        EXPECT_EQ(run.matched, 60000);
    }
    ExpectSameFiles(files[0], files[1]);
    ASSERT_TRUE(files[0].count("VF-1_6.idx"));
    EXPECT_GT(files[0]["VF-1_6.idx"].size(), 65536u);   // the users' index grew
}

INSTANTIATE_TEST_SUITE_P(Seeds, ManyValues, ::testing::Values(5u, 77u));

// A pipelined run stopped before a line leaves the files a serial run stopped
// there leaves: the lines before it written, in every file, none after.
class StoppedMidway : public ApplyEngine, public ::testing::WithParamInterface<int64_t> {};

TEST_P(StoppedMidway, PipelinedRunLeavesWhatASerialRunLeaves)
{
    const auto log = scratch.path() / "generated.log";
    WriteSyslog(log, 30000);
    OwnedFormat sshd;
    SshdFormat(sshd);
    Store(sshd);
    const int64_t stopAt = GetParam();
    std::map<std::string, std::string> files[2];
    for (int i = 0; i < 2; ++i) {
        Scratch folder;
        CaptureSet::SetDefaultResultFolder(folder.path());
        HitLineList list;
        CaptureSet capture;
        ApplyControl control;
        const Outcome o = RunFilter(
            "(NoType)->sshd", log, list, capture, i == 0 ? 0 : 4, StopBefore(control, stopAt), &control, nullptr,
            folder.path());
        ASSERT_TRUE(o.ok);
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.lines, stopAt - 1);
        EXPECT_EQ(list.GetLineCount(kAllSet, o.run), stopAt - 1);
        capture.CloseFiles();
        files[i] = RunFiles(folder.path() / "tmp");
    }
    ExpectSameFiles(files[0], files[1]);
}

INSTANTIATE_TEST_SUITE_P(Lines, StoppedMidway,
                         ::testing::Values(int64_t{1}, int64_t{2}, int64_t{12345}, int64_t{30001}));

// ---- pause, resume and stop --------------------------------------------------------

// Blocks the run before a given line until the test lets it go.
class LineGate {
public:
    explicit LineGate(int64_t line) : m_line(line) {}
    void operator()(int64_t line)
    {
        if (line != m_line)
            return;
        std::unique_lock lock(m_lock);
        m_reached = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    void WaitReached()
    {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [this] { return m_reached; });
    }
    void Open()
    {
        std::lock_guard lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    void Rearm(int64_t line)
    {
        std::lock_guard lock(m_lock);
        m_line = line;
        m_reached = false;
        m_open = false;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int64_t m_line;
    bool m_reached = false;
    bool m_open = false;
};

class PauseAndStop : public ApplyEngine, public ::testing::WithParamInterface<int> {};

TEST_P(PauseAndStop, StopEndsTheRunBeforeTheNextLine)
{
    const auto log = scratch.path() / "generated.log";
    WriteSyslog(log, 5000);
    OwnedFormat sshd;
    SshdFormat(sshd);
    Store(sshd);

    ApplyControl control;
    auto gate = std::make_shared<LineGate>(1500);
    HitLineList list;
    CaptureSet capture;
    RecordingObserver observer;
    Outcome outcome;
    std::thread worker([&] {
        outcome = RunFilter("(NoType)->sshd", log, list, capture, GetParam(), [gate](int64_t l) { (*gate)(l); },
                            &control, &observer);
    });
    // Paused before line 1500: the run waits with 1499 lines done.
    gate->WaitReached();
    control.Pause();
    gate->Open();
    while (!control.WaitingInPause())
        std::this_thread::yield();
    EXPECT_TRUE(control.IsPaused());
    gate->Rearm(3000);
    // Resumed, it goes on up to line 3000, where the test stops it.
    control.Resume();
    gate->WaitReached();
    control.RequestStop();
    gate->Open();
    worker.join();

    ASSERT_TRUE(outcome.ok);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.lines, 2999);
    EXPECT_EQ(outcome.matched + outcome.unmatched, 2999);
    EXPECT_EQ(list.GetLineCount(kAllSet, outcome.run), 2999);
    EXPECT_EQ(list.GetLineCount(kMatchedSet, outcome.run), outcome.matched);
    CaptureFileReader reader(capture.Stream(0)->CapturePath().string());
    EXPECT_EQ(reader.GetRowCount(), outcome.matched);
    EXPECT_EQ(reader.GetCell(outcome.matched, 0) <= 2999, true);
    EXPECT_TRUE(observer.Has("close"));
    EXPECT_FALSE(observer.Has("completed"));
    EXPECT_FALSE(control.Cancelled());
}

TEST_P(PauseAndStop, CancelWhilePausedEndsTheRun)
{
    OwnedFormat sshd;
    SshdFormat(sshd);
    Store(sshd);
    ApplyControl control;
    auto gate = std::make_shared<LineGate>(10);
    HitLineList list;
    CaptureSet capture;
    RecordingObserver observer;
    Outcome outcome;
    std::thread worker([&] {
        outcome = RunFilter("(NoType)->sshd", kAuthLog, list, capture, GetParam(),
                            [gate](int64_t l) { (*gate)(l); }, &control, &observer);
    });
    gate->WaitReached();
    control.Pause();
    gate->Open();
    while (!control.WaitingInPause())
        std::this_thread::yield();
    control.RequestCancel();
    worker.join();
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.lines, 9);
    EXPECT_TRUE(control.Cancelled());
    EXPECT_TRUE(observer.Has("alerter:hide"));
    EXPECT_TRUE(observer.Has("close"));
}

INSTANTIATE_TEST_SUITE_P(SerialAndPipelined, PauseAndStop, ::testing::Values(0, 2));

// ---- failures ------------------------------------------------------------------------

TEST_F(ApplyEngine, MissingAndEmptyFilesFailWithTheirMessage)
{
    OwnedFormat sshd;
    SshdFormat(sshd);
    Store(sshd);
    const auto empty = scratch.path() / "empty.log";
    std::ofstream(empty).close();
    struct Case {
        std::filesystem::path file;
        std::string message;
    } cases[] = {
        {scratch.path() / "missing.log",
         "Cannot open the file : " + (scratch.path() / "missing.log").string() + " (No such file or directory)"},
        {empty, "Cannot read the empty file : " + empty.string()},
    };
    for (const Case& c : cases) {
        prompt.asked.clear();
        HitLineList list;
        CaptureSet capture;
        RecordingObserver observer;
        const Outcome o = RunFilter("(NoType)->sshd", c.file, list, capture, 2, {}, nullptr, &observer);
        EXPECT_FALSE(o.ok);
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, c.message);
        EXPECT_EQ(observer.Events(), (std::vector<std::string>{"cancel", "close"}));
    }
}

TEST_F(ApplyEngine, UnknownFormatFailsWithErrorReadingFilter)
{
    HitLineList list;
    CaptureSet capture;
    RecordingObserver observer;
    const Outcome o = RunFilter("(NoType)->nothing", kAuthLog, list, capture, 2, {}, nullptr, &observer);
    EXPECT_FALSE(o.ok);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Error reading filter");
    EXPECT_TRUE(observer.Has("cancel"));
}

// ---- signatures ----------------------------------------------------------------------

class SignatureRuns : public ApplyEngine, public ::testing::WithParamInterface<int> {};

TEST_P(SignatureRuns, FirstFormatThatMatchesWins)
{
    OwnedFormat sshd, cron;
    SshdFormat(sshd);
    CronFormat(cron);
    Store(sshd);
    Store(cron);
    g_god["Logs"]["Signatures"]["auth"]["FilterList"].set_str("(NoType)->sshd;(NoType)->gone;(NoType)->cron;");

    HitLineList list;
    CaptureSet capture;
    RecordingObserver observer;
    ApplyRequest req = SignatureRequest(kAuthLog, list, capture, scratch.path());
    req.display = req.graph = true;
    req.serial = GetParam() == 0;
    req.splitThreads = GetParam();
    ApplyControl control;
    ApplyCounters counters;
    ApplyFilterEngine engine(req, control, counters, &observer);
    ASSERT_TRUE(engine.Run());

    // The sshd lines go to the first format although the cron format also
    // matches them; the cron format catches the cron lines the first misses.
    const int64_t sshdLines = CountByGrep(" for [^ ]+ .*from [0-9.]+ port [0-9]+", kAuthLog);
    const int64_t cronLines = CountByGrep("\\[[0-9]+\\]: .*\\(", kAuthLog);
    EXPECT_EQ(counters.matched, sshdLines + cronLines);
    EXPECT_EQ(counters.lines, CountLinesByAwk(kAuthLog));
    ASSERT_EQ(capture.StreamCount(), 2);   // the missing format has no stream
    // Matched records carry the marks of the format that matched: eight for
    // sshd, five for cron.
    list.FlushRun(req.runId);
    std::map<size_t, int64_t> byMarks;
    for (const auto& e : std::filesystem::directory_iterator(scratch.path() / "tmp")) {
        const std::string name = e.path().filename().string();
        if (name.rfind("signature", 0) != 0 || name.back() != 'm' || name[name.size() - 2] == 'c')
            continue;
        std::istringstream in(ReadAll(e.path()));
        for (std::string record; std::getline(in, record);)
            ++byMarks[ParseFieldMarks(record).size()];
    }
    EXPECT_EQ(byMarks[8], sshdLines);
    EXPECT_EQ(byMarks[5], cronLines);
    EXPECT_EQ(capture.DisplayName(), "Sign Result " + std::to_string(req.runId));
    EXPECT_EQ(list.GetLineCount(kMatchedSet, req.runId), sshdLines + cronLines);
    EXPECT_TRUE(observer.Has("title:Apply Signature"));
}

INSTANTIATE_TEST_SUITE_P(SerialAndPipelined, SignatureRuns, ::testing::Values(0, 3));

// A pipelined signature run, with every objective, writes the files a serial
// run writes: hit lines marked by the format that matched, and each format's
// capture with the event times of every line before; also when stopped
// before a line (0: never).
class SignatureEquivalence : public ApplyEngine, public ::testing::WithParamInterface<int64_t> {};

TEST_P(SignatureEquivalence, PipelinedRunWritesTheSameFilesAsASerialRun)
{
    const auto log = scratch.path() / "generated.log";
    WriteSyslog(log, 30000);
    OwnedFormat sshd, cron;
    SshdFormat(sshd);
    CronFormat(cron);
    Store(sshd);
    Store(cron);
    g_god["Logs"]["Signatures"]["auth"]["FilterList"].set_str("(NoType)->sshd;(NoType)->gone;(NoType)->cron;");
    const int64_t stopAt = GetParam();
    std::map<std::string, std::string> files[2];
    int64_t matched[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        Scratch folder;
        CaptureSet::SetDefaultResultFolder(folder.path());
        HitLineList list;
        CaptureSet capture;
        ApplyRequest req = SignatureRequest(log, list, capture, folder.path());
        req.display = req.graph = req.summary = req.dataMapping = true;
        req.serial = i == 0;
        req.splitThreads = i == 0 ? 0 : 4;
        ApplyControl control;
        req.beforeLine = StopBefore(control, stopAt);
        ApplyCounters counters;
        ApplyFilterEngine engine(req, control, counters, nullptr);
        ASSERT_TRUE(engine.Run());
        EXPECT_EQ(counters.lines, stopAt > 0 ? stopAt - 1 : 30001);
        matched[i] = counters.matched;
        list.FlushRun(req.runId);
        EXPECT_EQ(list.GetLineCount(kMatchedSet, req.runId), counters.matched);
        capture.CloseFiles();
        files[i] = RunFiles(folder.path() / "tmp");
    }
    EXPECT_GT(matched[0], stopAt > 0 ? 1000 : 10000);
    EXPECT_EQ(matched[0], matched[1]);
    EXPECT_GT(files[0].size(), 10u);
    ExpectSameFiles(files[0], files[1]);
}

INSTANTIATE_TEST_SUITE_P(Lines, SignatureEquivalence, ::testing::Values(int64_t{0}, int64_t{9000}));

TEST_F(ApplyEngine, UnknownSignatureFails)
{
    ApplyRequest req;
    req.mode = APPLY_SIGNATURE;
    req.signatureName = "none";
    req.sourcePath = kAuthLog.string();
    ApplyControl control;
    ApplyCounters counters;
    RecordingObserver observer;
    ApplyFilterEngine engine(req, control, counters, &observer);
    EXPECT_FALSE(engine.Run());
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Unable to load signature none");
    EXPECT_TRUE(observer.Has("cancel"));
}

// ---- select result ---------------------------------------------------------------------

TEST_F(ApplyEngine, SelectResultNarrowsTheMatchedLinesByConditions)
{
    OwnedFormat sshd;
    HitLineList list;
    CaptureSet first;
    const Outcome o = ShowSshdRun(sshd, kAuthLog, list, first, kMatchedSet);
    ASSERT_TRUE(o.ok);

    FilterConditions conditions;
    conditions.ListFields(&sshd.format);
    ConditionStatement user;
    user.mode = COND_EQUAL;
    user.type = FF_VARIABLE_STRING;
    ASSERT_TRUE(user.SetOperands("ROOT", ""));
    conditions.SetStatement(6, user);   // slot 6: the sixth listed field, User

    CaptureSet second;
    ApplyRequest req = SelectRequest(sshd, first, list, second);
    req.display = req.summary = req.dataMapping = req.graph = true;
    req.conditions = &conditions;
    ApplyControl control;
    ApplyCounters counters;
    ApplyFilterEngine engine(req, control, counters);
    ASSERT_TRUE(engine.Run());
    list.FlushRun(req.runId);

    EXPECT_EQ(counters.lines, o.matched);
    EXPECT_EQ(counters.matched, CountByGrep(" for root from", kAuthLog));
    EXPECT_EQ(list.GetLineCount(kMatchedSet, req.runId), counters.matched);
    EXPECT_EQ(second.DisplayName(), "Select Result - " + std::to_string(req.runId));

    // The temporary log lies in tmp, holds the lines selected from as the log
    // has them (the matched lines of the first run), and is new.
    const auto log = engine.SelectLogPath();
    EXPECT_EQ(log.parent_path(), scratch.path() / "tmp");
    EXPECT_EQ(log.extension(), ".log");
    const std::string text = ReadAll(log);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), o.matched);
    list.SaveLines(scratch.path() / "matched.log", o.run);
    EXPECT_EQ(text, ReadAll(scratch.path() / "matched.log"));
    std::filesystem::path again;
    std::FILE* other = ApplyFilterEngine::CreateSelectLog(scratch.path(), again);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(again, log);
    std::fclose(other);
}

// Lines selected from a result keep their own bytes and line ends: blanks and
// tabs at their end, CR LF or LF, bytes from 0x80 up; the log's last line
// without a line end gets the one the log uses. The temporary log holds them
// so, and a save of the select's lines gives them back as the log has them.
TEST_F(ApplyEngine, SelectResultKeepsTheLinesBytesAndLineEnds)
{
    OwnedFormat sshd;
    SshdFormat(sshd);
    Store(sshd);
    const std::string lines[] = {
        "Dec  1 00:00:01 web01 sshd[6806]: Accepted password for alice from 10.1.2.3 port 51234 ssh2  \t",
        "Dec  1 00:00:02 web01 CRON[101]: (root) CMD (run-parts /etc/cron.hourly)",
        "Dec  1 00:00:03 web01 sshd[6807]: Failed password for j\xc3\xb6rg from 10.1.2.4 port 40022 ssh2 ",
        "Dec  1 00:00:04 web01 sshd[6808]: Accepted publickey for bob from 10.1.2.5 port 40023 ssh2",
    };
    for (const std::string lineEnd : {"\n", "\r\n"}) {
        SCOPED_TRACE(lineEnd.size() == 1 ? "LF" : "CR LF");
        const std::filesystem::path log = scratch.path() / ("own" + std::to_string(lineEnd.size()) + ".log");
        std::string content, selected;
        for (size_t i = 0; i < std::size(lines); ++i) {
            const bool last = i + 1 == std::size(lines);
            content += lines[i] + (last ? "" : lineEnd);
            if (lines[i].find("sshd") != std::string::npos)
                selected += lines[i] + lineEnd;
        }
        {
            std::ofstream(log, std::ios::binary) << content;
        }
        HitLineList list;
        CaptureSet first;
        const Outcome o = RunFilter("(NoType)->sshd", log, list, first, 0);
        ASSERT_TRUE(o.ok);
        ASSERT_EQ(o.matched, 3);
        list.SelectRun(o.run);
        list.ShowLineSet(kMatchedSet);

        CaptureSet second;
        ApplyRequest req = SelectRequest(sshd, first, list, second);
        req.display = req.graph = true;
        ApplyControl control;
        ApplyCounters counters;
        ApplyFilterEngine engine(req, control, counters);
        ASSERT_TRUE(engine.Run());
        list.FlushRun(req.runId);
        EXPECT_EQ(counters.matched, 3);
        EXPECT_EQ(ReadAll(engine.SelectLogPath()), selected);

        const std::filesystem::path saved = scratch.path() / ("saved" + std::to_string(lineEnd.size()) + ".log");
        list.SaveLines(saved, req.runId);
        EXPECT_EQ(ReadAll(saved), selected);
        second.Clear();
        first.Clear();
    }
}

// Whether a line holds " for <word> ... from <digits and dots> port <digits>", as the
// regular expression " for [^ ]+ .*from [0-9.]+ port [0-9]+" (no line end inside)
// would find it. Written out by hand: std::regex matches recursively, one level per
// character, and overflows the stack on the generated log's very long line.
bool HasSshdLogin(const std::string& line)
{
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (size_t at = line.find(" for "); at != std::string::npos; at = line.find(" for ", at + 1)) {
        const size_t word = at + 5;
        const size_t space = line.find(' ', word);
        if (space == std::string::npos || space == word)
            continue;
        const size_t lineEnd = line.find_first_of("\r\n", space);   // '.' stops at a line end
        for (size_t from = line.find("from ", space + 1); from != std::string::npos && from < lineEnd;
             from = line.find("from ", from + 1)) {
            size_t p = from + 5;
            while (p < line.size() && (isDigit(line[p]) || line[p] == '.'))
                ++p;
            if (p > from + 5 && line.compare(p, 6, " port ") == 0 && p + 6 < line.size() && isDigit(line[p + 6]))
                return true;
        }
    }
    return false;
}

// A select stopped before a line has copied, split and recorded every line
// before it and none after, wherever the stop falls among the lines copied
// together (0: never stopped).
TEST_F(ApplyEngine, StoppedSelectResultKeepsTheLinesBeforeTheStop)
{
    const auto log = scratch.path() / "generated.log";
    WriteSyslog(log, 3000);
    OwnedFormat sshd;
    HitLineList list;
    CaptureSet first;
    const Outcome o = ShowSshdRun(sshd, log, list, first, kAllSet);
    ASSERT_TRUE(o.ok);
    // The log's lines with their own line ends; its last line has none.
    const std::string text = ReadAll(log);
    std::vector<std::string> all;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        all.push_back(text.substr(at, end - at));
        at = end;
    }
    ASSERT_EQ(static_cast<int64_t>(all.size()), o.lines);

    for (const int64_t stopAt : {int64_t{0}, int64_t{1}, int64_t{256}, int64_t{257}, int64_t{700}}) {
        SCOPED_TRACE(stopAt);
        list.SelectRun(o.run);
        CaptureSet second;
        ApplyRequest req = SelectRequest(sshd, first, list, second);
        req.display = req.summary = true;
        ApplyControl control;
        req.beforeLine = StopBefore(control, stopAt);
        ApplyCounters counters;
        ApplyFilterEngine engine(req, control, counters);
        ASSERT_TRUE(engine.Run());
        list.FlushRun(req.runId);
        const int64_t kept = stopAt > 0 ? stopAt - 1 : o.lines;
        EXPECT_EQ(engine.Stopped(), stopAt > 0);
        EXPECT_EQ(counters.lines, kept);
        EXPECT_EQ(list.GetLineCount(kAllSet, req.runId), kept);
        std::string expected;
        int64_t matched = 0;
        for (int64_t i = 0; i < kept; ++i) {
            const std::string& line = all[static_cast<size_t>(i)];
            expected += line;
            matched += HasSshdLogin(line) ? 1 : 0;
        }
        // (The log's last line gets the line end of its other lines.)
        const std::string copied = ReadAll(engine.SelectLogPath());
        EXPECT_EQ(copied.substr(0, expected.size()), expected);
        EXPECT_EQ(copied.size() - expected.size(), stopAt > 0 ? 0u : 1u);
        EXPECT_EQ(counters.matched, matched);
        second.CloseFiles();
        list.DeleteRun(req.runId);
    }
}

// A select over a result whose log was cut in the middle of a line reads the
// lines the log still holds whole, as `wc -l` counts them: the torn line is
// no line of the log, and the end says how many rows were read.
TEST_F(ApplyEngine, ASelectOverALogCutMidLineLeavesTheTornLineOut)
{
    const auto log = scratch.path() / "generated.log";
    WriteSyslog(log, 3000);
    OwnedFormat sshd;
    HitLineList list;
    CaptureSet first;
    const Outcome o = ShowSshdRun(sshd, log, list, first, kAllSet);
    ASSERT_TRUE(o.ok);
    const std::string text = ReadAll(log);
    size_t lineStart = 0;
    for (int i = 0; i < 1000; ++i)
        lineStart = text.find('\n', lineStart) + 1;
    std::filesystem::resize_file(log, lineStart + 10);   // 10 bytes into line 1001
    const int64_t wholeLines = 1000;   // wc -l of the cut log
    ASSERT_EQ(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(lineStart + 10), '\n'), wholeLines);

    list.SelectRun(o.run);
    CaptureSet second;
    ApplyRequest req = SelectRequest(sshd, first, list, second);
    req.display = req.summary = true;
    ApplyControl control;
    ApplyCounters counters;
    ApplyFilterEngine engine(req, control, counters);
    ASSERT_TRUE(engine.Run());
    list.FlushRun(req.runId);
    EXPECT_EQ(counters.lines, wholeLines);
    EXPECT_EQ(list.GetLineCount(kAllSet, req.runId), wholeLines);
    EXPECT_EQ(ReadAll(engine.SelectLogPath()), text.substr(0, lineStart));
    EXPECT_EQ(engine.EndNotes().rowsReadBeforeLogEnd, wholeLines);
    EXPECT_EQ(engine.EndNotes().selectedFromRows, o.lines);
    second.CloseFiles();
}

TEST_F(ApplyEngine, SelectLogIsNeverCreatedOutsideTheResultFolder)
{
    std::filesystem::path path;
    EXPECT_EQ(ApplyFilterEngine::CreateSelectLog({}, path), nullptr);
    EXPECT_TRUE(path.empty());
}

// ---- select mapping --------------------------------------------------------------------

class FakeRows : public FieldRowSource {
public:
    struct Row {
        int32_t line;
        std::vector<value_marks::StoredValue> fields;
    };
    std::vector<Row> cells;
    std::vector<int64_t> loads;
    bool busy = false, wasBusy = false;
    int64_t RowCount() override { return static_cast<int64_t>(cells.size()); }
    void LoadRows(int64_t first, int64_t) override { loads.push_back(first); }
    value_marks::StoredValue StoredValueOf(int64_t row, int32_t field) override
    {
        return cells[static_cast<size_t>(row)].fields[static_cast<size_t>(field)];
    }
    int32_t RawWord(int64_t row, int32_t column) override
    {
        return column == 0 ? cells[static_cast<size_t>(row)].line : 1700000000;
    }
    void SetBusy(bool b) override
    {
        busy = b;
        wasBusy = wasBusy || b;
    }
};

TEST_F(ApplyEngine, SelectMappingKeepsTheRowsThatPassTheConditions)
{
    OwnedFormat f;
    std::snprintf(f.format.Name, sizeof f.format.Name, "map");
    f.Add("Host", FF_VARIABLE_STRING);
    f.Add("Count", FF_DECIMAL);
    f.Add("Source", FF_IPV4);
    FakeRows rows;
    const auto text = [](const char* t) {
        value_marks::StoredValue v;
        v.text = t;
        return v;
    };
    const auto word = [](int32_t w) {
        value_marks::StoredValue v;
        v.word = w;
        v.known = true;
        return v;
    };
    for (int i = 0; i < 150; ++i)
        rows.cells.push_back({i + 1, {text(i % 3 == 0 ? "Inside" : "outside"), word(i), word(0x0A000000 + i)}});
    FilterConditions conditions;
    conditions.ListFields(&f.format);
    ConditionStatement host;
    host.mode = COND_EQUAL;
    ASSERT_TRUE(host.SetOperands("inside", ""));
    conditions.SetStatement(1, host);
    ConditionStatement count;
    count.type = FF_DECIMAL;
    count.mode = COND_LESS;
    ASSERT_TRUE(count.SetOperands("100", ""));
    conditions.SetStatement(2, count);

    CaptureSet capture;
    ApplyRequest req;
    req.mode = APPLY_SELECT_MAPPING;
    req.summary = req.dataMapping = req.graph = true;
    req.itemName = "[Select Mapping]";
    req.format = &f.format;
    req.rows = &rows;
    req.runId = 4;
    req.capture = &capture;
    req.conditions = &conditions;
    ApplyControl control;
    ApplyCounters counters;
    ApplyFilterEngine engine(req, control, counters);
    ASSERT_TRUE(engine.Run());
    EXPECT_EQ(counters.lines, 150);
    EXPECT_EQ(counters.matched, 34);   // 0, 3, ..., 99
    EXPECT_EQ(rows.loads, (std::vector<int64_t>{0, 64, 128}));
    EXPECT_TRUE(rows.wasBusy);
    EXPECT_FALSE(rows.busy);
    CaptureFileReader reader(capture.Stream(0)->CapturePath().string());
    ASSERT_EQ(reader.GetRowCount(), 34);
    EXPECT_EQ(reader.GetCell(2, 0), 4);   // the line number of the second row kept
    EXPECT_EQ(reader.GetCell(2, 3), 3);   // its Count
    EXPECT_EQ(static_cast<uint32_t>(reader.GetCell(2, 4)), 0x0A000003u);
    EXPECT_EQ(capture.DisplayName(), "Select Data Mapping - 4");
}

// ---- conditions ------------------------------------------------------------------------

TEST(FilterConditionsTest, AFailedStatementDropsTheValue)
{
    OwnedFormat f;
    f.Add("A", FF_VARIABLE_STRING);
    f.Add("Skipped", FF_TIME_HM);   // format 16: no slot
    f.Add("B", FF_DECIMAL);
    FilterConditions c;
    c.ListFields(&f.format);
    EXPECT_EQ(c.SlotCount(), 4);
    EXPECT_EQ(c.ListedSlots(), 3);
    EXPECT_EQ(c.SlotName(2), "B");
    ConditionStatement s;
    s.type = FF_DECIMAL;
    s.mode = COND_BETWEEN;
    ASSERT_TRUE(s.SetOperands("5", "9"));
    c.SetStatement(2, s);
    c.LoadStatementFiles();
    EXPECT_EQ(c.ActiveCount(), 1);

    // B is the third field of the line: its slot tests values[2], past the skipped field.
    ParsedLine line;
    line.count = 3;
    line.values[1].length = 5;
    line.values[1].value = 12;
    line.values[2].length = 2;
    line.values[2].value = 7;
    EXPECT_TRUE(c.MatchLine(line));
    line.values[2].value = 12;
    EXPECT_FALSE(c.MatchLine(line));
    EXPECT_EQ(line.count, 2);
    EXPECT_EQ(line.values[2].length, 0);
    EXPECT_EQ(line.values[1].length, 5);
}

TEST(FilterConditionsTest, TextOperatorsIgnoreCase)
{
    struct Case {
        int32_t mode;
        const char* operand;
        const char* value;
        bool holds;
    } cases[] = {
        {COND_EQUAL, "Error", "ERROR", true},       {COND_EQUAL, "error", "errors", false},
        {COND_DIFFERENT, "error", "errors", true},  {COND_CONTAINS, "OR", "error", true},
        {COND_MISSES, "x", "error", true},          {COND_STARTS_WITH, "err", "Error", true},
        {COND_ENDS_WITH, "ror", "error", true},     {COND_ENDS_WITH, "err", "error", false},
        {COND_GREATER, "b", "c", true},             {COND_LESS_EQ, "b", "c", false},
    };
    for (const Case& c : cases) {
        ConditionStatement s;
        s.mode = c.mode;
        ASSERT_TRUE(s.SetOperands(c.operand, ""));
        FieldValue v;
        v.text = c.value;
        v.length = static_cast<int32_t>(std::strlen(c.value));
        EXPECT_EQ(s.Match(v), c.holds) << kConditionModeNames[static_cast<size_t>(c.mode)] << " " << c.value;
    }
}

TEST(FilterConditionsTest, AddressesAndMasks)
{
    ConditionStatement s;
    s.type = FF_IPV4;
    s.mode = COND_IPMASK;
    ASSERT_TRUE(s.SetOperands("10.1.255.255", ""));
    FieldValue v;
    v.value = static_cast<int32_t>(0x0A010203u);
    EXPECT_TRUE(s.Match(v));
    v.value = static_cast<int32_t>(0x0A020203u);
    EXPECT_FALSE(s.Match(v));
    EXPECT_FALSE(s.SetOperands("not an address", ""));
}

// Every operand is read by the one check of its field's format: typed in the
// field's notation (hexadecimal with or without "0x"), refused when malformed
// or outside the field's range, and a value that is also the failure word of
// an older reading (-1: 255.255.255.255, a second before 1970) is taken.
// Engines and dialogs that take an operand typed by a person, and what they
// call: the filter conditions (ConditionStatement::SetOperands), the
// statement dialog of queries and filter conditions (CStatementDlg), the
// field rules dialog (ReadRuleOperand): all readConditionOperand.
TEST(FilterConditionsTest, OperandsAreReadInTheFieldsNotation)
{
    const char* zone = std::getenv("TZ");
    const std::string previous = zone ? zone : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    struct RestoreZone {
        std::string previous;
        bool had;
        ~RestoreZone()
        {
            if (had) ::setenv("TZ", previous.c_str(), 1);
            else ::unsetenv("TZ");
            ::tzset();
        }
    } restore{previous, zone != nullptr};
    struct Case {
        int32_t type;
        int32_t mode;
        const char* typed;
        OperandCheck check;
        uint32_t word;
    } cases[] = {
        {FF_DECIMAL, COND_EQUAL, "+5", OperandCheck::Ok, 5},
        {FF_DECIMAL, COND_EQUAL, "-7", OperandCheck::Ok, static_cast<uint32_t>(-7)},
        {FF_DECIMAL, COND_EQUAL, " 12 ", OperandCheck::Ok, 12},
        {FF_DECIMAL, COND_EQUAL, "12ab", OperandCheck::Malformed, 0},
        {FF_DECIMAL, COND_EQUAL, "", OperandCheck::Malformed, 0},
        // A number past the word is taken (compared as every digit it has; its word is held).
        {FF_DECIMAL, COND_EQUAL, "3000000000", OperandCheck::Ok, 0x7FFFFFFFu},
        {FF_DECIMAL, COND_EQUAL, "99999999999999999999", OperandCheck::Ok, 0x7FFFFFFFu},
        {FF_HEXADECIMAL, COND_EQUAL, "ffffffff", OperandCheck::Ok, 0xFFFFFFFFu},
        {FF_HEXADECIMAL, COND_EQUAL, "0xffffffff", OperandCheck::Ok, 0xFFFFFFFFu},
        {FF_HEXADECIMAL, COND_EQUAL, "0X1a", OperandCheck::Ok, 0x1Au},
        {FF_HEXADECIMAL, COND_EQUAL, "10", OperandCheck::Ok, 0x10u},
        {FF_HEXADECIMAL, COND_EQUAL, "0x", OperandCheck::Malformed, 0},
        {FF_HEXADECIMAL, COND_EQUAL, "fg", OperandCheck::Malformed, 0},
        {FF_HEXADECIMAL, COND_EQUAL, "-1", OperandCheck::Malformed, 0},
        {FF_HEXADECIMAL, COND_EQUAL, "0x100000000", OperandCheck::Ok, 0xFFFFFFFFu},
        // A date before 1000 is no date of a log: refused in words.
        {FF_DATE_MDY, COND_EQUAL, "01/01/0999", OperandCheck::OutOfRange, 0},
        {FF_IPV4, COND_IPMASK, "255.255.255.255", OperandCheck::Ok, 0xFFFFFFFFu},
        {FF_IPV4, COND_EQUAL, "10.0.0.1", OperandCheck::Ok, 0x0A000001u},
        {FF_IPV4, COND_EQUAL, "300.0.0.1", OperandCheck::Malformed, 0},
        {FF_IPV4, COND_EQUAL, "999.999.999.999", OperandCheck::Malformed, 0},
        {FF_IPV4, COND_EQUAL, "10.0.1", OperandCheck::Malformed, 0},
        {FF_EVENT, COND_EQUAL, "12/31/1969 23:59:59", OperandCheck::Ok, static_cast<uint32_t>(-1)},
        {FF_EVENT, COND_EQUAL, "01/02/2024 10:00:00", OperandCheck::Ok, 1704189600u},
        {FF_EVENT, COND_EQUAL, "13/02/2024 10:00:00", OperandCheck::Malformed, 0},
        {FF_DATE_MDY, COND_EQUAL, "12/25/2024", OperandCheck::Ok, 1735084800u},
        {FF_DATE_MDY, COND_EQUAL, "02/30/2024", OperandCheck::Malformed, 0},
        {FF_TIME_HMS, COND_EQUAL, "23:59:59", OperandCheck::Ok, 86399u},
        {FF_TIME_HMS, COND_EQUAL, "24:00:00", OperandCheck::Malformed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " as format " + std::to_string(c.type));
        int32_t word = 0;
        EXPECT_EQ(readConditionOperand(c.typed, c.type == FF_EVENT ? FF_TIMESTAMP : c.type, word), c.check);
        ConditionStatement s;
        s.type = c.type;
        s.mode = c.mode;
        // What the dialogs refuse is refused here too (a number past the word is taken:
        // the stored statements hold its word at the limit, `word`, and compare its digits).
        EXPECT_EQ(s.SetOperands(c.typed, ""), c.check == OperandCheck::Ok);
        if (c.check == OperandCheck::Ok)
            EXPECT_EQ(static_cast<uint32_t>(word), c.word);
        if (c.check == OperandCheck::Ok)
            EXPECT_EQ(static_cast<uint32_t>(s.value1), c.word);
    }
    // An event past what the word holds (2040) is after every date of the
    // word, never wrapped before 1970.
    {
        OwnedFormat f;
        f.Add("A", FF_VARIABLE_STRING);
        FilterConditions conditions;
        conditions.ListFields(&f.format);
        ConditionStatement after;
        after.type = FF_EVENT;
        after.mode = COND_GREATER;
        ASSERT_TRUE(after.SetOperands("01/01/2030 00:00:00", ""));
        conditions.SetStatement(0, after);
        conditions.LoadStatementFiles();
        ParsedLine line;
        line.count = 1;
        line.values[0].length = 1;
        line.event.eventTime = 2222208000;   // 2040-06-01 UTC
        EXPECT_TRUE(conditions.MatchLine(line));
        line.count = 1;
        line.values[0].length = 1;
        line.event.eventTime = 1717200000;   // 2024-06-01 UTC
        EXPECT_FALSE(conditions.MatchLine(line));
    }
    // IPMASK 255.255.255.255 holds for the one address it names.
    ConditionStatement mask;
    mask.type = FF_IPV4;
    mask.mode = COND_IPMASK;
    ASSERT_TRUE(mask.SetOperands("255.255.255.255", ""));
    FieldValue v;
    v.value = static_cast<int32_t>(0xFFFFFFFFu);
    EXPECT_TRUE(mask.Match(v));
    EXPECT_EQ(FilterConditions::FormatLabel(FF_HEXADECIMAL), std::string("Hexadecimal"));
    EXPECT_EQ(operandRangeWords(FF_HEXADECIMAL), "The value must be between 0 and FFFFFFFF");
}

} // namespace
