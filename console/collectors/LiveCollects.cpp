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
#include <utility>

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

namespace {
constexpr std::size_t kBatch = 256;
}

LiveCollectSession::LiveCollectSession(Options options) : m_options(std::move(options)) {}

LiveCollectSession::~LiveCollectSession()
{
    std::vector<std::string> addresses;
    {
        std::lock_guard lock(m_listenersLock);
        for (auto& [address, l] : m_listeners)
            addresses.push_back(address);
    }
    for (const auto& address : addresses) {
        {
            std::lock_guard lock(m_listenersLock);
            m_listeners[address].references = 1;
        }
        ReleaseListener(address);
    }
    std::lock_guard lock(m_mutex);
    for (auto& [name, c] : m_collects)
        FreeCollect(c);
    m_collects.clear();
}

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
    Collect c;
    c.run = m_options.list->CreateRun(*session);
    if (c.run < 0)
        return "Could not create a new session";
    m_options.list->SetRunSource(c.run, name);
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
    if (!m_options.poller)
        return false;
    std::lock_guard lock(m_listenersLock);
    auto it = m_listeners.find(address);
    if (it != m_listeners.end() && it->second.running->load()) {
        ++it->second.references;
        return true;
    }
    const ConsumerEvents events = m_options.poller->GetLiveEvents(address);
    auto counter = m_options.poller->GetForwardSemaphores(address, kLiveCollects);
    if (!events[0] || !counter)
        return false;
    int references = 1;
    if (it != m_listeners.end()) {
        // Its link was lost: a new listener on the new connection's events takes its place.
        references += it->second.references;
        if (it->second.stop)
            it->second.stop->set();
        if (it->second.thread.joinable())
            it->second.thread.join();
        m_listeners.erase(it);
    }
    CollectListener& l = m_listeners[address];
    l.references = references;
    l.stop = events[1];
    l.running->store(true);
    try {
        l.thread = std::thread([this, address, running = l.running] { ListenLoop(address, running); });
    } catch (const std::system_error&) {
        m_listeners.erase(address);
        return false;
    }
    return true;
}

bool LiveCollectSession::ReleaseListener(const std::string& address)
{
    CollectListener gone;
    {
        std::lock_guard lock(m_listenersLock);
        auto it = m_listeners.find(address);
        if (it == m_listeners.end() || --it->second.references > 0)
            return false;
        gone = std::move(it->second);
        m_listeners.erase(it);
    }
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
    while (running->load()) {
        SyncObject* objects[] = {events[0].get(), events[1].get(), events[2].get()};
        const WaitAnyResult r = waitForAny(objects);
        if (r.status != WaitStatus::Signaled || r.index != 0)
            break;
        // Drain: the lines come in batches taken under one lock of the poller, one unit of the
        // counter per line.
        bool stop = false;
        while (!stop && counter->wait(std::chrono::milliseconds(500)) == WaitStatus::Signaled) {
            std::vector<std::string> messages = m_options.poller->TakeLiveLines(address, kBatch);
            for (std::size_t i = 1; i < messages.size(); ++i)
                counter->wait(std::chrono::milliseconds(0));
            const bool handled = HandleMessages(messages) > 0;
            const bool dropped = AddDropped(m_options.poller->TakeLiveDropped(address));
            if ((handled || dropped) && m_options.linesChanged)
                m_options.linesChanged();
            stop = events[1]->isSet();
        }
        if (AddDropped(m_options.poller->TakeLiveDropped(address)) && m_options.linesChanged)
            m_options.linesChanged();
        if (stop)
            break;
    }
    running->store(false);
}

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

bool LiveCollectSession::EndBatchLocked(const std::vector<Collect*>& touched)
{
    bool stopped = false;
    for (Collect* c : touched) {
        // The batch's events are counted: the charts that follow the collect see them.
        if (c->capture)
            if (CaptureStream* stream = c->capture->Stream(0))
                stream->PublishEventCounts();
        std::string file;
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

bool LiveCollectSession::HandleLocked(const std::string& name, std::string& line, std::vector<Collect*>& touched)
{
    if (std::find(m_running.begin(), m_running.end(), name) == m_running.end())
        return false;
    auto it = m_collects.find(name);
    if (it == m_collects.end())
        return false;
    Collect& c = it->second;
    if (line.empty() || line.back() != '\n')
        line.push_back('\n');
    const int length = static_cast<int>(line.size());
    int n = 0;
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
    if (n > 0) {
        for (int i = 0; i < n && i < kMaxFields; ++i)
            if (m_parsed.values[i].length > 0)
                AppendFieldMark(m_marks, m_parsed.values[i].offset, m_parsed.values[i].length, i);
        if (c.capture)
            if (CaptureStream* stream = c.capture->Stream(0))
                stream->AddEvent(&m_parsed, n);
    } else if (c.format) {
        int marked = 0;
        for (int i = 0; i < kMaxFields && marked < m_parsed.count; ++i)
            if (m_parsed.values[i].length > 0) {
                AppendFieldMark(m_marks, m_parsed.values[i].offset, m_parsed.values[i].length, i);
                ++marked;
            }
    }
    m_options.list->WriteHitLine(length, n != 0 || !c.format, c.run, m_marks);
    ++m_handled;
    return true;
}
