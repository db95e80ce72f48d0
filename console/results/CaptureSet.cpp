/*
 * Owns the streams of one run and ties them to a run serial and a result folder. Start obtains the
 * serial, and AddStream passes it to the new stream with a running number and the folder, so Start
 * has to come first. Clear undoes this: it closes and deletes the files, frees the streams,
 * releases the source files and leaves the registry. Only the default result folder is shared
 * between sets, and a mutex guards it.
 */
#include "console/results/CaptureSet.h"

#include "common/logformat/LogFormat.h"
#include "console/results/CaptureSetRegistry.h"

#include <algorithm>
#include <mutex>
#include <new>

namespace {

std::mutex g_folderLock;
std::filesystem::path g_defaultResultFolder;   // guarded by g_folderLock

} // namespace

void CaptureSet::SetDefaultResultFolder(const std::filesystem::path& folder)
{
    std::lock_guard lock(g_folderLock);
    g_defaultResultFolder = folder;
}

std::filesystem::path CaptureSet::DefaultResultFolder()
{
    std::lock_guard lock(g_folderLock);
    // Returned by value, so the copy is made while the lock is still held.
    return g_defaultResultFolder;
}

// Takes the default as it is now; a later change of the default does not reach this set.
CaptureSet::CaptureSet() : m_resultFolder(DefaultResultFolder())
{
}

CaptureSet::~CaptureSet()
{
    Clear();
    CaptureSetRegistry::Remove(this);
}

bool CaptureSet::Start(const char* displayName)
{
    // A null name becomes an empty one, since a std::string cannot be built from a null pointer.
    std::string name = displayName ? displayName : "";
    if (name.size() > kMaxDisplayName)
        name.resize(kMaxDisplayName);
    m_serial = CaptureSetRegistry::StartRun(this, name);
    m_streamCounter = 0;
    return true;
}

CaptureStream* CaptureSet::AddStream(const LogFormat* format, bool graphs)
{
    m_lastError.clear();
    if (format == nullptr) {
        m_lastError = "No log format";
        return nullptr;
    }
    if (m_streams.size() >= static_cast<size_t>(kMaxStreams)) {
        m_lastError = "A run has at most 128 log formats";
        return nullptr;
    }
    // Taken before the steps that can fail, so a failure leaves a gap: if stream 1 fails in Init,
    // the next one is number 2.
    const int32_t number = ++m_streamCounter;
    std::unique_ptr<CaptureStream> stream;
    try {
        stream = std::make_unique<CaptureStream>();
        // Makes room before Init runs, so that the push_back below needs no memory and cannot fail
        // once the stream is set up.
        m_streams.reserve(m_streams.size() + 1);
    } catch (const std::bad_alloc&) {
        m_lastError = "Out of memory";
        return nullptr;
    }
    if (!stream->Init(*format, graphs, m_serial, number, m_resultFolder, &m_lastError))
        return nullptr;
    m_streams.push_back(std::move(stream));
    if (graphs)
        m_graphs = true;
    return m_streams.back().get();
}

CaptureStream* CaptureSet::Stream(int32_t i) const
{
    if (i < 0 || i >= StreamCount())
        return nullptr;
    return m_streams[static_cast<size_t>(i)].get();
}

void CaptureSet::SetSourceName(const std::string& name)
{
    for (auto& s : m_streams)
        s->SetSourceName(name);
}

void CaptureSet::CloseFiles()
{
    for (auto& s : m_streams) {
        s->UnmapFiles();
        s->CloseFile();
    }
}

void CaptureSet::Clear()
{
    // Files are unmapped and closed before they are deleted, and the streams are destroyed last
    // because they carry out those steps.
    CloseFiles();
    for (auto& s : m_streams) {
        s->DeleteFiles();
        s->FreeFieldList();
    }
    m_streams.clear();
    m_sourceHolds.clear();
    m_sourceFiles.clear();
    CaptureSetRegistry::Remove(this);
}

void CaptureSet::KeepSourceFile(const std::filesystem::path& file)
{
    if (file.empty())
        return;
    // Compares the paths as written, so two spellings of one file are kept as two entries.
    for (const std::filesystem::path& kept : m_sourceFiles)
        if (kept == file)
            return;
    m_sourceFiles.push_back(file);
    // The hold stays in m_sourceHolds until Clear empties it, which is what keeps the file
    // protected for that long.
    m_sourceHolds.push_back(ProtectedFiles::Protect(file, "the log a result tab was made from"));
}
