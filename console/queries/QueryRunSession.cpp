/*
 * Runs one query on a worker thread and keeps the state its dialog shows. Start opens the outputs
 * and launches the worker, OnTimer notices the end and moves the state to Completed or Ended, and
 * Stop and Cancel join the worker before they hand out a result. The worker reports through
 * m_exitCode, m_endedAt and m_done, and queues its messages under m_messageLock. The capture set
 * and the hit-line run belong to the session until Hand passes them on, otherwise the destructor
 * discards them.
 */
#include "console/queries/QueryRunSession.h"

#include "common/platform/StoredPath.h"
#include "common/platform/FileOps.h"
#include "console/frame/HistoryManager.h"
#include "console/logs/HitLineList.h"
#include "console/queries/QueryStore.h"
#include "console/results/CaptureSet.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

QueryRunSession::QueryRunSession(QueryRunSetup setup) : m_setup(std::move(setup))
{
    if (m_setup.name.empty())
        m_setup.name = "Temporary Query";
}

QueryRunSession::~QueryRunSession()
{
    // The worker writes into the capture set and the hit-line run, so it must have left before
    // either is discarded.
    Join();
    if (!m_handed) {
        if (m_capture)
            m_capture->Clear();
        if (m_runId != -1 && m_setup.hitLines)
            m_setup.hitLines->DeleteRun(m_runId);
    }
}

void QueryRunSession::Join()
{
    // Covers a worker that was never started and one already joined, so the callers need not know
    // which applies.
    if (!m_thread.joinable())
        return;
    if (m_runner) {
        // The stop is requested before the resume, so a paused worker finds the request when it
        // wakes. Without the resume, the join below could wait on a worker that stays paused.
        m_runner->RequestStop();
        m_runner->Control().Resume();
    }
    m_paused = false;
    m_thread.join();
    StopClock();
}

void QueryRunSession::StopClock()
{
    // The elapsed time must be read while m_timing is still set, because the current stretch
    // counts only then. A second call finds m_timing false and changes nothing.
    m_elapsedBefore = ElapsedMilliseconds();
    m_timing = false;
}

int64_t QueryRunSession::ElapsedMilliseconds() const
{
    if (!m_timing)
        return m_elapsedBefore;
    using namespace std::chrono;
    // With 3000 ms from earlier stretches and a current one begun 2 s ago, the result is 5000.
    // Once the worker is done, its own end time replaces the present. If it ended during a pause
    // and the run is then resumed, m_since lies after that end, and the clamp to 0 keeps the
    // difference from going negative.
    const steady_clock::time_point end =
        m_done.load() ? steady_clock::time_point(steady_clock::duration(m_endedAt.load())) : steady_clock::now();
    return m_elapsedBefore + std::max<int64_t>(0, duration_cast<milliseconds>(end - m_since).count());
}

std::vector<std::string> QueryRunSession::Start()
{
    std::vector<std::string> messages;
    if (m_state != State::Created)
        return messages;
    const SourceSpec spec = SourceSpec::Parse(m_setup.query.source);
    const std::string base =
        m_setup.options.programFolder.empty() ? ProgramFolder().string() : m_setup.options.programFolder;
    std::string path;
    // Only log and file sources get a path. For the others the size stays 0, and StatusText then
    // shows 0%.
    if (spec.kind == SourceKind::Log && m_setup.options.resolveReferenceLog)
        path = MakeAbsolutePath(m_setup.options.resolveReferenceLog(spec.name), base);
    else if (spec.kind == SourceKind::File)
        path = MakeAbsolutePath(spec.name, base);
    std::error_code ec;
    if (!path.empty() && std::filesystem::is_regular_file(path, ec)) {
        const auto size = std::filesystem::file_size(path, ec);
        m_sourceSize = ec ? 0 : static_cast<uint64_t>(size);
    }
    m_sourceName = spec.name;

    if (m_setup.graph) {
        m_capture = std::make_unique<CaptureSet>();
        if (!m_setup.resultFolder.empty())
            m_capture->SetResultFolder(m_setup.resultFolder);
        m_capture->SetSourceText(spec.name);
    }
    if (m_setup.display && m_setup.hitLines) {
        std::string error;
        const auto runBase = MakeQueryRunBase(m_setup.resultFolder, m_setup.name, &error);
        // A run id of -1 stands for "no hit lines" from here on: the runner gets a null list, and
        // Hand leaves out the lines flag.
        m_runId = runBase.empty() ? -1 : m_setup.hitLines->CreateRun(runBase);
        if (m_runId == -1)
            messages.push_back("Unable to display results");
        else
            m_setup.hitLines->SetRunSource(m_runId, std::filesystem::path(spec.name).filename().string());
    }
    Record(HIST_RUN);

    QueryRunOptions options = m_setup.options;
    // The caller's own callback is kept and still receives each message. It is called after the
    // lock is released, so it can take time or call TakeMessages without blocking on
    // m_messageLock.
    auto previous = options.onMessage;
    options.onMessage = [this, previous](const std::string& text) {
        {
            std::lock_guard<std::mutex> lock(m_messageLock);
            m_messages.push_back(text);
        }
        if (previous)
            previous(text);
    };
    // The runner gets bare pointers to the capture set and the list, so m_capture must not be
    // moved out before the worker is joined.
    m_runner = std::make_unique<QueryRunner>(m_setup.query, m_runId == -1 ? nullptr : m_setup.hitLines,
                                             m_capture.get(), m_runId, std::move(options));
    m_state = State::Running;
    m_since = std::chrono::steady_clock::now();
    m_timing = true;
    m_thread = std::thread([this] {
        // m_done is stored last, so a thread that sees it true also reads the final exit code and
        // end time. The hook follows, so a timer call it prompts already finds the run done.
        m_exitCode = m_runner->Run();
        m_endedAt = std::chrono::steady_clock::now().time_since_epoch().count();
        m_done = true;
        if (m_endHook)
            m_endHook();
    });
    return messages;
}

QueryRunSession::TimerOutcome QueryRunSession::OnTimer()
{
    // While paused, even a worker that has already ended is not taken up. That happens on the
    // first call after the resume.
    if (m_state != State::Running || m_paused)
        return TimerOutcome::Idle;
    if (!m_done.load())
        return TimerOutcome::Running;
    if (m_thread.joinable())
        m_thread.join();
    // The clock is not stopped on success, yet the time stands still, because ElapsedMilliseconds
    // uses m_endedAt once m_done is set.
    if (m_exitCode.load() == 0) {
        m_state = State::Completed;
        Record(HIST_FINISHED);
        return TimerOutcome::Completed;
    }
    m_state = State::Ended;
    StopClock();
    RecordFailure();
    return TimerOutcome::Failed;
}

void QueryRunSession::Record(int action, const std::string& detail) const
{
    if (m_setup.history)
        m_setup.history(action, m_setup.name, detail);
}

void QueryRunSession::RecordFailure()
{
    // The last message is copied, not removed, so TakeMessages can still deliver it. The lock is
    // released before the history callback runs.
    std::string reason;
    {
        std::lock_guard<std::mutex> lock(m_messageLock);
        if (!m_messages.empty())
            reason = m_messages.back();
    }
    Record(HIST_FAILED, reason);
}

void QueryRunSession::TogglePause()
{
    if (m_state != State::Running || !m_runner)
        return;
    if (!m_paused) {
        m_paused = true;
        m_runner->Control().Pause();
        // Adds the stretch just finished to m_elapsedBefore. The resume branch starts a new one,
        // so paused time is not counted.
        StopClock();
        Record(HIST_PAUSE);
    } else {
        m_paused = false;
        m_runner->Control().Resume();
        m_since = std::chrono::steady_clock::now();
        m_timing = true;
        Record(HIST_RESUME);
    }
}

QueryRunResult QueryRunSession::Hand()
{
    QueryRunResult r;
    r.runId = m_runId;
    r.capture = std::move(m_capture);
    // The flags look at r.capture because m_capture is already empty after the move. m_handed then
    // keeps the destructor from deleting the run the view now holds.
    r.flags = (m_runId != -1 ? QUERY_RESULT_LINES : 0) | (r.capture ? QUERY_RESULT_CAPTURE : 0);
    m_handed = true;
    return r;
}

std::optional<QueryRunResult> QueryRunSession::Stop()
{
    // The worker finishes its line and leaves; the result is handed only once
    // nothing writes into it any more.
    const bool running = m_state == State::Running;
    // The exit code is final only after the join, so failure is judged below and not before.
    Join();
    m_state = State::Ended;
    // A run that failed (say, its files could not be written) has no result.
    const bool failed = m_done.load() && m_exitCode.load() != 0;
    // A run that had already completed or failed has its closing history entry from OnTimer and
    // must not get a second one.
    if (running) {
        if (failed)
            RecordFailure();
        else
            Record(HIST_STOP);
    }
    if (failed)
        return std::nullopt;
    return Hand();
}

std::optional<QueryRunResult> QueryRunSession::Cancel()
{
    // The state is remembered because it is overwritten before the decision between discarding and
    // handing over.
    const State was = m_state;
    Join();
    m_state = State::Ended;
    if (was == State::Running) {
        if (m_done.load() && m_exitCode.load() != 0)
            RecordFailure();
        else
            Record(HIST_STOP);
        return std::nullopt;
    }
    if (was == State::Completed && !m_handed)
        return Hand();
    return std::nullopt;
}

std::vector<std::string> QueryRunSession::TakeMessages()
{
    std::lock_guard<std::mutex> lock(m_messageLock);
    std::vector<std::string> out;
    // Swapping under the lock empties the queue in one step, so no message is delivered twice or
    // lost between copy and clear.
    out.swap(m_messages);
    return out;
}

std::string QueryRunSession::StatusText() const
{
    if (m_state == State::Completed)
        return "Query Completed";
    double percent = 0;
    // 512 bytes read of 2048 show as 25%. An unknown or empty source has size 0 and skips the
    // division.
    if (m_runner && m_sourceSize > 0)
        percent = static_cast<double>(m_runner->BytesRead()) * 100.0 / static_cast<double>(m_sourceSize);
    char text[64];
    std::snprintf(text, sizeof text, "Processing : %.0f%%", percent);
    return text;
}

std::string QueryRunSession::SourceLabel() const
{
    std::string file = m_sourceName;
    // Accepts both separators. A source "logs/app.log" of 1536 bytes gives "app.log (1.5 KB)".
    const size_t cut = file.find_last_of("\\/");
    if (cut != std::string::npos)
        file = file.substr(cut + 1);
    char size[64];
    std::snprintf(size, sizeof size, " (%.1f KB)", static_cast<double>(m_sourceSize) / 1024.0);
    return file + size;
}

int64_t QueryRunSession::LinesRead() const
{
    return m_runner ? m_runner->Counters().lines.load() : 0;
}

int64_t QueryRunSession::Matched() const
{
    return m_runner ? m_runner->Counters().matched.load() : 0;
}

int64_t QueryRunSession::Unmatched() const
{
    return m_runner ? m_runner->Counters().unmatched.load() : 0;
}

int64_t QueryRunSession::Rate() const
{
    const int64_t ms = ElapsedMilliseconds();
    // Multiplying first keeps the precision in integer arithmetic: 3000 lines in 1500 ms give 2000
    // per second.
    return ms > 0 ? LinesRead() * 1000 / ms : LinesRead();
}
