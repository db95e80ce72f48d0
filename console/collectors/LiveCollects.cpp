/*
 * Stores the lines that collectors forward for live collects in the hit line list, marked by an
 * optional filter. One listener thread for each collector address waits on the poller's events and
 * takes lines in batches; HandleLocked writes them to the collect's source file and adds the run's
 * entries. After a lost link, FollowCollectors starts a new listener, and a fetch thread reads the
 * collector's saved file and adds the missed lines ahead of those held back meanwhile. m_mutex
 * guards the collects and their starts, m_listenersLock the listeners, m_fetchLock the fetch
 * threads.
 */
#include "console/collectors/LiveCollects.h"

#include "common/logformat/FilterStore.h"
#include "common/logformat/LineSplitter.h"
#include "common/platform/NamedSync.h"
#include "common/platform/PathName.h"
#include "console/collectors/ThreadScanner.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"

#include <algorithm>
#include <ctime>
#include <utility>

// Accepts "Collect,Network,name,line" and gives nullopt for anything else, an empty name included.
// Commas after the third belong to the line: "Collect,Network,web,a,b" gives the collect "web" and
// the line "a,b".
std::optional<ForwardedLine> ParseForwardedLine(std::string_view message)
{
    if (message.empty())
        return std::nullopt;
    // The first of the trailing line-end characters goes: "\r\n" keeps "\n", "\n" goes.
    std::size_t end = message.size();
    while (end > 0 && (message[end - 1] == '\0' || message[end - 1] == '\r' || message[end - 1] == '\n'))
        --end;
    std::string text(message);
    if (end < message.size())
        text.erase(end, 1);
    const auto first = text.find(',');
    if (first == std::string::npos || text.compare(0, first, "Collect") != 0)
        return std::nullopt;
    const auto second = text.find(',', first + 1);
    if (second == std::string::npos || text.compare(first + 1, second - first - 1, "Network") != 0)
        return std::nullopt;
    const auto third = text.find(',', second + 1);
    if (third == std::string::npos || third == second + 1)
        return std::nullopt;
    return ForwardedLine{text.substr(second + 1, third - second - 1), text.substr(third + 1)};
}

// Brings a received line and the same line in the collector's saved file to one form, so that the
// two compare equal: control characters are escaped, and line ends at the tail are removed whether
// they are raw or escaped.
std::string SavedLineKey(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == '\0'))
        line.remove_suffix(1);
    std::string key;
    key.reserve(line.size());
    for (const char ch : line) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            // A hash and three octal digits: 0x1B becomes #033 and 0x7F becomes #177.
            const char escaped[4] = {'#', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                                     static_cast<char>('0' + (c & 7))};
            key.append(escaped, 4);
        } else {
            key.push_back(ch);
        }
    }
    // A saved line keeps the line ends inside a datagram escaped; the last ones go either way.
    while (key.size() >= 4 && (key.ends_with("#012") || key.ends_with("#015")))
        key.resize(key.size() - 4);
    return key;
}

// Gives the file lines, as first index and end index, that lie between the last line received
// before the gap and the first received after it; all inputs are SavedLineKey forms. With file a b
// c d e f, tail a b and held e f, the tail ends at 2 and the held lines begin at 4, so the result
// is 2 and 4: lines c and d. An empty tail, or one that is not found, gives nullopt.
std::optional<std::pair<std::size_t, std::size_t>> FindMissedLines(const std::vector<std::string>& file,
                                                                    const std::vector<std::string>& tail,
                                                                    const std::vector<std::string>& held)
{
    // The newest lines of the tail may have been forwarded without reaching the file (the
    // collector ended before it wrote them): the older part of the tail anchors then.
    for (std::size_t newestMissing = 0; newestMissing < tail.size(); ++newestMissing) {
        const std::size_t k = tail.size() - newestMissing;
        // Searched from the file's end, so the newest match wins when lines repeat. k is at least
        // 1, which stops the unsigned counter before it could wrap below 0.
        for (std::size_t end = file.size(); end >= k; --end) {
            if (!std::equal(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(k),
                            file.begin() + static_cast<std::ptrdiff_t>(end - k)))
                continue;
            // The lines that came after the link was back may be at the file's end already.
            std::size_t stop = file.size();
            if (!held.empty())
                for (std::size_t q = end; q < file.size(); ++q) {
                    // Near the file's end fewer lines remain than are held: with 5 held and 2
                    // left, those 2 decide, as the collector may not have written the rest yet. If
                    // no position matches, everything up to the file's end counts as missed.
                    const std::size_t m = std::min(held.size(), file.size() - q);
                    if (std::equal(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(m),
                                   file.begin() + static_cast<std::ptrdiff_t>(q))) {
                        stop = q;
                        break;
                    }
                }
            return std::make_pair(end, stop);
        }
    }
    return std::nullopt;
}

namespace {
// Bounds how many lines are handled under one hold of m_mutex and written before a flush.
constexpr std::size_t kBatch = 256;
// A saved file larger than this is not read back to find the missed lines.
constexpr std::uintmax_t kFetchLimit = 256u << 20;

std::string ClockNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}
}  // namespace

LiveCollectSession::LiveCollectSession(Options options) : m_options(std::move(options)) {}

LiveCollectSession::~LiveCollectSession()
{
    // The addresses are copied because ReleaseListener takes m_listenersLock itself and erases
    // from the map. The order of the whole destructor matters: listeners and fetch threads both
    // use the collects, so they are ended before the collects are freed.
    std::vector<std::string> addresses;
    {
        std::lock_guard lock(m_listenersLock);
        for (auto& [address, l] : m_listeners)
            addresses.push_back(address);
    }
    for (const auto& address : addresses) {
        {
            std::lock_guard lock(m_listenersLock);
            // With one reference left, the next release is the last, however many ListenConnection
            // calls are still open.
            m_listeners[address].references = 1;
        }
        ReleaseListener(address);
    }
    std::vector<std::thread> fetches;
    {
        std::lock_guard lock(m_fetchLock);
        fetches.swap(m_fetches);
    }
    for (auto& t : fetches)
        if (t.joinable())
            t.join();
    std::lock_guard lock(m_mutex);
    for (auto& [name, c] : m_collects)
        FreeCollect(c);
    m_collects.clear();
}

// Also serves the half-built collects on CreateCollect's error paths, where the run exists but the
// file or filter may not. For a collect in the map the caller holds m_mutex.
void LiveCollectSession::FreeCollect(Collect& c)
{
    if (c.run >= 0 && m_options.list)
        m_options.list->DeleteRun(c.run);   // closes the source file too
    else if (c.source)
        std::fclose(c.source);
    c.source = nullptr;
    c.run = -1;
    freeFilter(c.format);
    c.format = nullptr;
    if (c.capture)
        c.capture->Clear();
    c.capture.reset();
}

// Returns an empty string on success, otherwise the text of the error. A collect of the same name
// is replaced and its run deleted.
std::string LiveCollectSession::CreateCollect(const std::string& name, const std::string& filter, GodNode* logs)
{
    const std::filesystem::path tmp = m_options.resultFolder / "tmp";
    std::error_code ec;
    std::filesystem::create_directories(tmp, ec);
    const auto session = ChildPathInFolder(tmp, "session_" + name);
    const auto sourcePath = ChildPathInFolder(tmp, "source_" + name);
    // The collect name itself is one path component (no "..", no separators).
    if (CheckPathComponent(name) != PathNameProblem::None || !session || !sourcePath || !m_options.list)
        return "Could not create a new session";
    // Built as a local without m_mutex, so the file and filter work does not hold up the
    // listeners; it enters the map when it is complete.
    Collect c;
    c.run = m_options.list->CreateRun(*session);
    if (c.run < 0)
        return "Could not create a new session";
    m_options.list->SetRunSource(c.run, name);
    // Without a filter both format and capture stay null, and HandleLocked then counts each line
    // as a hit.
    if (filter != "(NO FILTER)") {
        c.format = logs ? buildFilter(*logs, filter.c_str()) : nullptr;
        if (!c.format) {
            FreeCollect(c);
            return "Error loading filter " + filter;
        }
        c.capture = std::make_unique<CaptureSet>();
        c.capture->SetResultFolder(m_options.resultFolder);
        c.capture->Start(name.c_str());
        c.capture->AddStream(c.format, true);
    }
    c.name = name;
    c.sourcePath = *sourcePath;
    c.source = std::fopen(sourcePath->c_str(), "wb+");
    if (!c.source) {
        FreeCollect(c);
        return "Could not create source file";
    }
    m_options.list->SetSourceFile(c.source, c.run);
    std::lock_guard lock(m_mutex);
    // The older collect is freed explicitly, because overwriting the map entry alone would not
    // delete its run.
    if (auto it = m_collects.find(name); it != m_collects.end())
        FreeCollect(it->second);
    m_collects[name] = std::move(c);
    return {};
}

bool LiveCollectSession::HasCollect(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    return m_collects.count(name) > 0;
}

void LiveCollectSession::CloseCollect(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    if (auto it = m_collects.find(name); it != m_collects.end()) {
        FreeCollect(it->second);
        m_collects.erase(it);
    }
}

int32_t LiveCollectSession::RunOf(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_collects.find(name);
    return it == m_collects.end() ? -1 : it->second.run;
}

// The mutex is released on return, so the pointer is good only until the collect is closed or
// replaced or the session ends.
CaptureSet* LiveCollectSession::CaptureOf(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_collects.find(name);
    return it == m_collects.end() ? nullptr : it->second.capture.get();
}

bool LiveCollectSession::HasFormat(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_collects.find(name);
    return it != m_collects.end() && it->second.format;
}

void LiveCollectSession::AddRunning(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    // The name is added once for each start: a collect started twice needs two calls of
    // RemoveRunning before its lines are refused.
    m_running.push_back(name);
}

bool LiveCollectSession::RemoveRunning(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    auto it = std::find(m_running.begin(), m_running.end(), name);
    if (it == m_running.end())
        return false;
    m_running.erase(it);
    return true;
}

bool LiveCollectSession::IsRunning(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    return std::find(m_running.begin(), m_running.end(), name) != m_running.end();
}

std::vector<std::string> LiveCollectSession::Running() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

bool LiveCollectSession::ListenConnection(const std::string& address)
{
    return Listen(address, true);
}

// Makes sure that a running listener exists for the address. With addReference a new user is
// counted; without it, as FollowCollectors calls it, an ended listener is replaced and keeps its
// count. Nothing is started for an address that nobody refers to.
bool LiveCollectSession::Listen(const std::string& address, bool addReference)
{
    if (!m_options.poller)
        return false;
    std::lock_guard lock(m_listenersLock);
    auto it = m_listeners.find(address);
    if (it != m_listeners.end() && it->second.running->load()) {
        if (addReference)
            ++it->second.references;
        return true;
    }
    const ConsumerEvents events = m_options.poller->GetLiveEvents(address);
    auto counter = m_options.poller->GetForwardSemaphores(address, kLiveCollects);
    if (!events[0] || !counter)
        return false;
    int references = addReference ? 1 : 0;
    std::vector<std::string> fetch;
    if (it != m_listeners.end()) {
        // Its link was lost: a new listener on the new connection's events takes its place.
        references += it->second.references;
        // The old loop clears its running flag as its last act, so this join is short even with
        // m_listenersLock held. It cannot be left out: destroying a joinable std::thread ends the
        // program.
        if (it->second.stop)
            it->second.stop->set();
        if (it->second.thread.joinable())
            it->second.thread.join();
        m_listeners.erase(it);
        // Has to come before the new thread starts: it puts the collects on hold, so that the
        // first new lines wait for the missed ones.
        fetch = PrepareResume(address);
    }
    if (references <= 0)
        return false;
    // A stop signal left by an earlier listener of this connection would end the new one at once.
    events[1]->reset();
    CollectListener& l = m_listeners[address];
    l.references = references;
    l.stop = events[1];
    // Set before the thread starts, because ListenLoop ends at once when it reads false.
    l.running->store(true);
    try {
        // The thread gets its own share of the flag and does not touch the map entry, which
        // ReleaseListener may move away while the loop still runs.
        l.thread = std::thread([this, address, running = l.running] { ListenLoop(address, running); });
    } catch (const std::system_error&) {
        m_listeners.erase(address);
        // PrepareResume has put these collects on hold; with no fetch to release them, their lines
        // would stay held back.
        ReleaseHeldOf(fetch, "the listener could not start");
        return false;
    }
    // Begins after the listener, so the lines that arrive during the download are collected and
    // can show where the gap ends.
    if (!fetch.empty())
        StartFetch(address, std::move(fetch));
    return true;
}

// Gives back one reference; the last one ends the thread. True means that the thread was ended,
// false that others still use it or that the address has no listener.
bool LiveCollectSession::ReleaseListener(const std::string& address)
{
    // Takes the listener out of the map, so that the join below runs without m_listenersLock and
    // other addresses are not held up while the thread finishes its batch.
    CollectListener gone;
    {
        std::lock_guard lock(m_listenersLock);
        auto it = m_listeners.find(address);
        if (it == m_listeners.end() || --it->second.references > 0)
            return false;
        gone = std::move(it->second);
        m_listeners.erase(it);
    }
    // Switched off before the thread is stopped, so that no more lines are directed to a queue
    // that nobody reads.
    if (m_options.poller)
        m_options.poller->SetConsumer(address, kLiveCollects, false);
    if (gone.stop)
        gone.stop->set();
    if (gone.thread.joinable())
        gone.thread.join();
    return true;
}

bool LiveCollectSession::HasListener(const std::string& address) const
{
    std::lock_guard lock(m_listenersLock);
    return m_listeners.count(address) > 0;
}

bool LiveCollectSession::ListenerRunning(const std::string& address) const
{
    std::lock_guard lock(m_listenersLock);
    auto it = m_listeners.find(address);
    return it != m_listeners.end() && it->second.running->load();
}

void LiveCollectSession::ListenLoop(std::string address, std::shared_ptr<std::atomic<bool>> running)
{
    const ConsumerEvents events = m_options.poller->GetLiveEvents(address);
    auto counter = m_options.poller->GetForwardSemaphores(address, kLiveCollects);
    if (!events[0] || !counter) {
        running->store(false);
        return;
    }
    bool lost = false;
    while (running->load()) {
        SyncObject* objects[] = {events[0].get(), events[1].get(), events[2].get()};
        const WaitAnyResult r = waitForAny(objects);
        // Anything but event 0 ends the loop, yet only event 2 counts as a lost link and makes the
        // collects resumable. A requested stop leaves them unmarked.
        if (r.status != WaitStatus::Signaled || r.index != 0) {
            lost = r.status == WaitStatus::Signaled && r.index == 2;
            break;
        }
        // Drain: the lines come in batches taken under one lock of the poller, one unit of the
        // counter per line.
        bool stop = false;
        while (!stop && counter->wait(std::chrono::milliseconds(500)) == WaitStatus::Signaled) {
            std::vector<std::string> messages = m_options.poller->TakeLiveLines(address, kBatch);
            // The loop condition has already taken the unit of the first line, so a batch of 10
            // takes 9 more here, without waiting.
            for (std::size_t i = 1; i < messages.size(); ++i)
                counter->wait(std::chrono::milliseconds(0));
            const bool handled = HandleMessages(messages) > 0;
            const bool dropped = AddDropped(m_options.poller->TakeLiveDropped(address));
            if ((handled || dropped) && m_options.linesChanged)
                m_options.linesChanged();
            // Looked at after each batch, because a steady stream of lines would otherwise keep
            // the inner loop from ever seeing the stop event.
            stop = events[1]->isSet();
        }
        // Picks up drops that were counted while no line came through the inner loop.
        if (AddDropped(m_options.poller->TakeLiveDropped(address)) && m_options.linesChanged)
            m_options.linesChanged();
        if (stop)
            break;
    }
    // Marked before the listener reads as ended: whoever replaces it finds the collects to resume.
    if (lost)
        MarkLinkLost(address);
    running->store(false);
}

// Handles a batch under one hold of m_mutex. The writeFailed callback runs after the release, so
// it can call back into the session, for example TakeWriteFailures. The count leaves out lines
// that are malformed, held back or meant for a collect that is not running.
std::size_t LiveCollectSession::HandleMessages(const std::vector<std::string>& messages)
{
    std::vector<Collect*> touched;
    std::size_t handled = 0;
    bool failed = false;
    {
        std::lock_guard lock(m_mutex);
        for (const std::string& message : messages) {
            auto forwarded = ParseForwardedLine(message);
            if (forwarded && HandleLocked(forwarded->collect, forwarded->line, touched))
                ++handled;
        }
        failed = EndBatchLocked(touched);
    }
    if (failed && m_options.writeFailed)
        m_options.writeFailed();
    return handled;
}

// Flushes the collects that got lines in this batch and stops those with a write error; the caller
// holds m_mutex. True means that a failure was recorded and the caller has to report it once the
// mutex is free.
bool LiveCollectSession::EndBatchLocked(const std::vector<Collect*>& touched)
{
    bool stopped = false;
    for (Collect* c : touched) {
        // The batch's events are counted: the charts that follow the collect see them.
        if (c->capture)
            if (CaptureStream* stream = c->capture->Stream(0))
                stream->PublishEventCounts();
        std::string file;
        // HandleLocked does not check each fwrite: the stream keeps its error flag, and this is
        // where it is read. The run's own files and the capture stream are asked after it, and the
        // first failure found names the file.
        if (std::fflush(c->source) != 0 || std::ferror(c->source))
            file = c->sourcePath.string();
        if (file.empty())
            file = m_options.list->RunWriteError(c->run);
        if (file.empty() && c->capture)
            if (const CaptureStream* stream = c->capture->Stream(0); stream && stream->HasWriteError())
                file = stream->FailedPath().string();
        if (file.empty())
            continue;
        // Every start of the collect ends here: no more lines go to its run.
        const auto gone = std::remove(m_running.begin(), m_running.end(), c->name);
        // std::remove has moved the other names to the front, so the rest of the vector has the
        // length of the removed starts: a, b, a with a failing gives 2.
        const int starts = static_cast<int>(m_running.end() - gone);
        m_running.erase(gone, m_running.end());
        if (starts == 0)
            continue;
        m_failures.push_back({c->name, "Cannot write the file : " + file, starts});
        stopped = true;
    }
    return stopped;
}

std::uint64_t LiveCollectSession::DroppedOf(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_collects.find(name);
    return it == m_collects.end() ? 0 : it->second.dropped;
}

// Counts for a collect that is not open are discarded. True tells the caller that a shown number
// has changed.
bool LiveCollectSession::AddDropped(const std::map<std::string, std::uint64_t>& dropped)
{
    bool changed = false;
    std::lock_guard lock(m_mutex);
    for (const auto& [name, count] : dropped)
        if (auto it = m_collects.find(name); it != m_collects.end() && count > 0) {
            it->second.dropped += count;
            changed = true;
        }
    return changed;
}

std::vector<LiveCollectSession::WriteFailure> LiveCollectSession::TakeWriteFailures()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_failures, {});
}

// Returns the collect's name for any well-formed message, even when the line was not stored
// because the collect is not running.
std::string LiveCollectSession::HandleMessage(std::string_view message)
{
    auto forwarded = ParseForwardedLine(message);
    if (!forwarded)
        return {};
    HandleCollectLine(forwarded->collect, std::move(forwarded->line));
    return forwarded->collect;
}

void LiveCollectSession::HandleCollectLine(const std::string& name, std::string line)
{
    std::vector<Collect*> touched;
    bool failed = false;
    {
        std::lock_guard lock(m_mutex);
        HandleLocked(name, line, touched);
        failed = EndBatchLocked(touched);
    }
    if (failed && m_options.writeFailed)
        m_options.writeFailed();
}

// Stores one line; the caller holds m_mutex and passes touched to EndBatchLocked afterwards, which
// does the flush. False means that the collect is not running, not open or on hold. The line is
// changed or moved from, so the caller must not use it again.
bool LiveCollectSession::HandleLocked(const std::string& name, std::string& line, std::vector<Collect*>& touched)
{
    if (std::find(m_running.begin(), m_running.end(), name) == m_running.end())
        return false;
    auto it = m_collects.find(name);
    if (it == m_collects.end())
        return false;
    Collect& c = it->second;
    if (c.held) {
        // Its missed lines are being fetched: the new ones follow them.
        c.heldLines.push_back(std::move(line));
        return false;
    }
    // A ring of the newest lines, from which FetchMissed later finds where a gap begins. c.lines
    // counts all the lines stored so far, so in a ring of 8 the line after the first 10 goes to
    // slot 2, over the oldest one.
    c.tail[c.lines % c.tail.size()] = line;
    ++c.lines;
    // Added before the length is taken, so the entry in the list covers the same bytes that are
    // written to the file.
    if (line.empty() || line.back() != '\n')
        line.push_back('\n');
    const int length = static_cast<int>(line.size());
    int n = 0;
    // m_parsed is shared by all collects, so the count of the previous line must not linger.
    m_parsed.count = 0;
    if (c.format)
        n = applyFilter(c.format, line.data(), length, &m_parsed);
    // Written before the run's entry, which points at the line's place in the file; flushed by
    // the caller once per batch (the list flushes a live source itself before reading it).
    // Nothing else moves the stream (the list reads the file through its own descriptor), so
    // it stays at the file's end: a seek per line would cost a flush, a stat and a read.
    std::fwrite(line.data(), 1, line.size(), c.source);
    if (std::find(touched.begin(), touched.end(), &c) == touched.end())
        touched.push_back(&c);
    // The marks are formatted here and the line written with them under one lock of the list.
    m_marks.clear();
    // After a match, the fields below n that have a length are marked and the event goes to the
    // capture. When the filter does not match, the fields it did fill are marked instead, and
    // without a filter there are no marks.
    if (n > 0) {
        for (int i = 0; i < n && i < kMaxFields; ++i)
            if (m_parsed.values[i].length > 0)
                AppendFieldMark(m_marks, m_parsed.values[i].offset, m_parsed.values[i].length, i);
        if (c.capture)
            if (CaptureStream* stream = c.capture->Stream(0))
                stream->AddEvent(&m_parsed, n);
    } else if (c.format) {
        int marked = 0;
        // The count says how many fields were filled, not which: with a count of 2 and only fields
        // 0 and 3 filled, the scan passes over 1 and 2 and stops after 3.
        for (int i = 0; i < kMaxFields && marked < m_parsed.count; ++i)
            if (m_parsed.values[i].length > 0) {
                AppendFieldMark(m_marks, m_parsed.values[i].offset, m_parsed.values[i].length, i);
                ++marked;
            }
    }
    // A line that the filter rejects is stored as well, only not as a hit.
    m_options.list->WriteHitLine(length, n != 0 || !c.format, c.run, m_marks);
    ++m_handled;
    return true;
}

// ---- following the collector across a lost link -------------------------------------

void LiveCollectSession::SetCollector(const std::string& name, const std::string& address, const std::string& savedFile)
{
    // Without an address a collect is passed over by MarkLinkLost and FollowCollectors; without a
    // saved file its lines resume, but the gap cannot be filled. A name that is not open is
    // ignored.
    std::lock_guard lock(m_mutex);
    if (auto it = m_collects.find(name); it != m_collects.end()) {
        it->second.address = address;
        it->second.savedFile = savedFile;
    }
}

void LiveCollectSession::MarkLinkLost(const std::string& address)
{
    bool marked = false;
    {
        std::lock_guard lock(m_mutex);
        const std::string now = ClockNow();
        for (auto& [name, c] : m_collects) {
            // A collect already marked keeps the time of the first loss, and one that is not
            // running has nothing to resume.
            if (c.address != address || c.linkLost ||
                std::find(m_running.begin(), m_running.end(), name) == m_running.end())
                continue;
            c.linkLost = true;
            c.lostAt = now;
            c.notice = "Link to the collector lost at " + now;
            marked = true;
        }
    }
    if (marked && m_options.linesChanged)
        m_options.linesChanged();
}

// Decides for each marked collect of the address whether its gap can be filled, and returns the
// names to fetch. That needs a file saved by the collector and at least one line received earlier,
// as the search in the file starts from the last known lines.
std::vector<std::string> LiveCollectSession::PrepareResume(const std::string& address)
{
    std::vector<std::string> fetch;
    std::lock_guard lock(m_mutex);
    const std::string now = ClockNow();
    for (auto& [name, c] : m_collects) {
        if (c.address != address || !c.linkLost)
            continue;
        c.linkLost = false;
        const std::string span = "Link to the collector lost at " + c.lostAt + ", back at " + now;
        if (c.savedFile.empty()) {
            c.notice = span + ": the lines of that time were not received (the collector does not save this "
                              "collect's lines)";
        } else if (c.lines == 0) {
            c.notice = span + ": the lines of that time were not received (none came before, so the collector's "
                              "file does not show where they begin)";
        } else {
            // From here on HandleLocked puts the collect's new lines into heldLines until
            // ReleaseHeld runs.
            c.held = true;
            c.heldLines.clear();
            c.notice = span + ": fetching the lines the collector saved meanwhile...";
            fetch.push_back(name);
        }
    }
    return fetch;
}

// Ends the hold when no fetch will take place, so that the collect goes on with the gap left open
// and the reason in its notice. It takes m_mutex, so the caller must not hold it.
void LiveCollectSession::ReleaseHeldOf(const std::vector<std::string>& names, const std::string& why)
{
    std::vector<Collect*> touched;
    bool failed = false;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& name : names)
            if (auto it = m_collects.find(name); it != m_collects.end() && it->second.held) {
                it->second.notice += " " + why;
                ReleaseHeld(it->second, {}, touched);
            }
        failed = EndBatchLocked(touched);
    }
    if (failed && m_options.writeFailed)
        m_options.writeFailed();
}

void LiveCollectSession::ReleaseHeld(Collect& c, const std::vector<std::string>& missed, std::vector<Collect*>& touched)
{
    // Cleared first, because HandleLocked would otherwise put these lines back into heldLines.
    c.held = false;
    // The missed lines go in before the held ones, which keeps the collector's order. Each is
    // copied because HandleLocked changes its argument.
    for (std::string line : missed)
        HandleLocked(c.name, line, touched);
    std::vector<std::string> held = std::exchange(c.heldLines, {});
    for (std::string& line : held)
        HandleLocked(c.name, line, touched);
}

// Called from Listen with m_listenersLock held, which sets the lock order: m_listenersLock, then
// m_fetchLock, then m_mutex. A finished thread stays in m_fetches until the destructor joins it.
void LiveCollectSession::StartFetch(const std::string& address, std::vector<std::string> names)
{
    std::lock_guard lock(m_fetchLock);
    try {
        m_fetches.emplace_back([this, address, names] { FetchMissed(address, names); });
    } catch (const std::system_error&) {
        ReleaseHeldOf(names, "(the lines could not be fetched: no thread)");
    }
}

// Fills the gap of each named collect in turn on a thread of its own. The download and the reading
// run without m_mutex so that live lines keep flowing, which is why the collect is looked up again
// afterwards: it may have been closed or released meanwhile.
void LiveCollectSession::FetchMissed(std::string address, std::vector<std::string> names)
{
    bool failed = false;
    for (const std::string& name : names) {
        std::string remote;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_collects.find(name);
            if (it == m_collects.end() || !it->second.held)
                continue;
            remote = it->second.savedFile;
        }
        const auto local = ChildPathInFolder(m_options.resultFolder / "tmp", "missed_" + name);
        std::string error;
        std::vector<std::string> file;   // keys
        std::vector<std::string> lines;  // the saved lines as the run gets them
        bool read = false;
        // The collector's file list gives the size in KB: a file too large to read back is not fetched.
        std::uintmax_t listedKb = 0;
        // Only the digits of the size text are used, so "1,204 KB" gives 1204. A file missing from
        // the list leaves 0 and passes this first check.
        for (const auto& [fileName, info] : m_options.poller->GetCollectorFiles(address))
            if (fileName == remote && info)
                for (const char ch : info->size)
                    if (ch >= '0' && ch <= '9')
                        listedKb = listedKb * 10 + static_cast<std::uintmax_t>(ch - '0');
        if (!local) {
            error = "no place for the file";
        } else if (listedKb > kFetchLimit / 1024) {
            // In the list's KB the limit is 262144, which is 256 MiB.
            error = "the file " + remote + " is too large to read back";
        } else if (m_options.poller->DownloadCollectorFile(address, remote, *local, &error)) {
            std::error_code ec;
            // Measured again on the downloaded copy, since the listed size may be missing or out
            // of date.
            const auto size = std::filesystem::file_size(*local, ec);
            if (ec) {
                error = ec.message();
            } else if (size > kFetchLimit) {
                error = "the file " + remote + " is too large to read back";
            } else if (std::FILE* in = std::fopen(local->c_str(), "rb")) {
                std::string text(size, '\0');
                text.resize(std::fread(text.data(), 1, text.size(), in));
                std::fclose(in);
                std::size_t start = 0;
                while (start < text.size()) {
                    std::size_t end = text.find('\n', start);
                    const bool whole = end != std::string::npos;
                    if (!whole)
                        break;   // a torn last line is being written: it comes again live or not at all
                    std::string_view row(text.data() + start, end - start);
                    if (!row.empty() && row.back() == '\r')
                        row.remove_suffix(1);
                    // Both vectors grow together, so an index that FindMissedLines finds among the
                    // keys picks the same line in lines.
                    file.push_back(SavedLineKey(row));
                    lines.emplace_back(row);
                    lines.back().push_back('\n');
                    start = end + 1;
                }
                read = true;
            } else {
                error = "the fetched file cannot be read";
            }
        }
        if (local) {
            std::error_code ec;
            std::filesystem::remove(*local, ec);
        }
        std::vector<Collect*> touched;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_collects.find(name);
            if (it == m_collects.end() || !it->second.held)
                continue;
            Collect& c = it->second;
            // Keeps the part of PrepareResume's notice that gives the two times, and replaces the
            // ending about the fetch with its outcome.
            const std::string span = c.notice.substr(0, c.notice.find(": fetching"));
            std::vector<std::string> missed;
            if (!read) {
                c.notice = span + ": the lines the collector saved meanwhile could not be fetched (" + error +
                           "); their number is unknown";
            } else {
                std::vector<std::string> tail, held;
                // Reads the ring from its oldest line: with 100 lines stored and a ring of 32, i
                // runs from 68 to 99; with fewer lines than slots it starts at 0.
                const std::uint64_t first = c.lines > c.tail.size() ? c.lines - c.tail.size() : 0;
                for (std::uint64_t i = first; i < c.lines; ++i)
                    tail.push_back(SavedLineKey(c.tail[i % c.tail.size()]));
                for (const auto& line : c.heldLines)
                    held.push_back(SavedLineKey(line));
                if (const auto range = FindMissedLines(file, tail, held)) {
                    missed.assign(lines.begin() + static_cast<std::ptrdiff_t>(range->first),
                                  lines.begin() + static_cast<std::ptrdiff_t>(range->second));
                    c.fetched += missed.size();
                    c.notice = span + ": " + std::to_string(missed.size()) +
                               " lines saved by the collector meanwhile were fetched from " + remote;
                } else {
                    c.notice = span + ": the lines of that time were not found in the collector's file " + remote +
                               "; their number is unknown";
                }
            }
            // Runs after a failed fetch too, as the held lines must go on in any case. The search
            // and the release share one hold of m_mutex, so no new line can slip in between.
            ReleaseHeld(c, missed, touched);
            failed = EndBatchLocked(touched) || failed;
        }
    }
    if (failed && m_options.writeFailed)
        m_options.writeFailed();
    if (m_options.linesChanged)
        m_options.linesChanged();
}

// Puts things right after a collector has come back: replaces its ended listener and starts again
// the collects that the poller no longer counts. True means that something was changed; a
// collector that is not connected yet is left for a later call.
bool LiveCollectSession::FollowCollectors()
{
    const auto& poller = m_options.poller;
    if (!poller)
        return false;
    // Gathered first and used without m_mutex, because Listen takes that mutex again through
    // PrepareResume.
    std::map<std::string, std::map<std::string, int>> starts;   // address -> collect -> starts
    {
        std::lock_guard lock(m_mutex);
        for (const auto& name : m_running)
            if (auto it = m_collects.find(name); it != m_collects.end() && !it->second.address.empty())
                ++starts[it->second.address][name];
    }
    bool changed = false;
    for (const auto& [address, names] : starts) {
        if (poller->IsConnected(address) != 1)
            continue;
        bool ended = false;
        {
            std::lock_guard lock(m_listenersLock);
            auto it = m_listeners.find(address);
            ended = it != m_listeners.end() && !it->second.running->load();
        }
        // The collector is back: the collects' lines come again on the new connection.
        if (ended && poller->SetConsumer(address, kLiveCollects, true) && Listen(address, false))
            changed = true;
        // The collector runs the collect while the console lost its count of it (the connection
        // was made again, or a configuration upload stopped and ran the collector): counted again.
        for (const auto& [name, count] : names)
            if (poller->GetCollectState(name) == -1) {
                // One call for each start in m_running, so that the poller is asked for as many
                // starts as the session holds.
                for (int i = 0; i < count; ++i)
                    poller->StartCollect(address, name);
                changed = true;
            }
    }
    return changed;
}

// The text outlasts the gap: after the link is back it tells how many lines were fetched, or why
// none were.
std::string LiveCollectSession::GapNotice(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_collects.find(name);
    return it == m_collects.end() ? std::string() : it->second.notice;
}

std::uint64_t LiveCollectSession::FetchedOf(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_collects.find(name);
    return it == m_collects.end() ? 0 : it->second.fetched;
}

// True from PrepareResume until the held lines are released, the time in which new lines do not
// reach the run.
bool LiveCollectSession::Fetching(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_collects.find(name);
    return it != m_collects.end() && it->second.held;
}

std::string NoLinkToCollectorText(const std::string& address, const std::string& collect)
{
    return "The console has no link to the collector " + address + ": the lines of the collect " + collect +
           " cannot be shown";
}
