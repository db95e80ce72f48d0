/*
 * Runs the life of one field slot: Setup names and types it, opening creates the graph file and
 * the dictionary its type asks for, the insert and append functions feed them, and unmapping
 * releases the writers but leaves the files. Setup must come before opening, because the type
 * decides which files are made. The counters are relaxed atomics, so they can be read while the
 * run writes.
 */
#include "console/results/CaptureFieldSlot.h"

#include "common/logformat/LogFormat.h"
#include "console/results/CaptureStream.h"

#include <system_error>

namespace {

std::filesystem::path WithSuffix(const std::filesystem::path& base, const char* suffix)
{
    // += extends the file name itself, where / would start a child path: VF12-1_3 with "_x.grf"
    // gives VF12-1_3_x.grf.
    std::filesystem::path p = base;
    p += suffix;
    return p;
}

void RemoveQuietly(const std::filesystem::path& path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

} // namespace

bool CaptureSlotHasGraph(int32_t type)
{
    return (type >= FF_VARIABLE_STRING && type <= FF_IPV4) || type == FF_EVENT;
}

CaptureFieldSlot::~CaptureFieldSlot()
{
    UnmapFiles();
}

void CaptureFieldSlot::Setup(const std::string& name, int32_t type)
{
    // Releasing may still write a dictionary. A failure noted there is cleared below, so
    // FailedPath has to be read before the slot is set up again.
    UnmapFiles();
    m_name = name.substr(0, kMaxNameLength);
    m_type = type;
    m_base.clear();
    m_graphPath.clear();
    m_failedPath.clear();
    lastValue = 0;
    lastGraphTime = 0;
    lastLeftOut = false;
    m_valueCount = 0;
    // Crossed bounds let a first number set both: 7 is above 0 and below 0xFFFFFFFF. A first 0
    // sets only the lowest.
    m_lowestValue = 0xFFFFFFFFu;
    m_lowestTime = 0;
    m_highestValue = 0;
    m_highestTime = 0;
}

bool CaptureFieldSlot::OpenFiles(const CaptureStream& stream, int32_t slot, std::string* error)
{
    return OpenFilesAt(stream.SlotBasePath(slot), stream.HasGraphs(), error);
}

bool CaptureFieldSlot::OpenFilesAt(const std::filesystem::path& base, bool graphs, std::string* error)
{
    UnmapFiles();
    m_base = base;
    m_lowestValue = 0xFFFFFFFFu;
    m_highestValue = 0;
    m_lowestTime = 0;
    m_highestTime = 0;
    if (graphs && CaptureSlotHasGraph(m_type)) {
        const auto grf = WithSuffix(base, ".grf");
        if (!m_graph.Create(grf, error))
            return false;
        m_graphPath = grf;
    }
    bool ok = true;
    if (m_type == FF_VARIABLE_STRING) {
        m_strings = std::make_unique<StringDictionary>();
        ok = m_strings->Create(WithSuffix(base, ".idx"), WithSuffix(base, ".str"), error);
        if (!ok)
            m_strings.reset();
    } else if (m_type == FF_IPV4) {
        m_numbers = std::make_unique<NumberDictionary>();
        ok = m_numbers->Create(WithSuffix(base, ".idx"), error);
        if (!ok)
            m_numbers.reset();
    }
    // A graph created before its dictionary failed is closed and removed, so the failed open
    // leaves no graph file behind.
    if (!ok && !m_graphPath.empty()) {
        m_graph.Close();
        RemoveQuietly(m_graphPath);
        m_graphPath.clear();
    }
    return ok;
}

void CaptureFieldSlot::UnmapFiles()
{
    m_graph.Close();
    if (m_strings) {
        // The first failure is the one kept, and its path is copied before the reset destroys the
        // dictionary.
        if (!m_strings->Close() && m_failedPath.empty())
            m_failedPath = m_strings->FailedPath();
        m_strings.reset();
    }
    if (m_numbers) {
        if (!m_numbers->Close() && m_failedPath.empty())
            m_failedPath = m_numbers->FailedPath();
        m_numbers.reset();
    }
}

bool CaptureFieldSlot::SyncFiles()
{
    m_graph.Publish();   // an open event count too, for the readers of the graph
    bool ok = true;
    if (m_strings)
        ok = m_strings->Sync() && ok;
    if (m_numbers)
        ok = m_numbers->Sync() && ok;
    return ok;
}

void CaptureFieldSlot::DeleteFiles()
{
    UnmapFiles();
    // With an empty base the suffixes alone would name files such as .grf in the current
    // directory.
    if (m_base.empty())
        return;
    for (const char* ext : {".grf", ".idx", ".str", ".cut", "_x.grf", "_x.idx", "_x.str", "_x.cut"})
        RemoveQuietly(WithSuffix(m_base, ext));
    m_graphPath.clear();
    m_base.clear();
}

CaptureSlotStatistics CaptureFieldSlot::Statistics() const
{
    // Each field is loaded on its own, so a reader during the run can get a new highest value with
    // the previous one's time.
    CaptureSlotStatistics s;
    s.valueCount = m_valueCount.load(std::memory_order_relaxed);
    s.lowestValue = m_lowestValue.load(std::memory_order_relaxed);
    s.lowestTime = m_lowestTime.load(std::memory_order_relaxed);
    s.highestValue = m_highestValue.load(std::memory_order_relaxed);
    s.highestTime = m_highestTime.load(std::memory_order_relaxed);
    return s;
}



int32_t StringDictionaryInsert(CaptureFieldSlot& slot, const char* text, int32_t length, int32_t* position)
{
    // Empty text gives -1, distinct from the 0 of a slot without a dictionary; neither case writes
    // position.
    if (length <= 0)
        return -1;
    StringDictionary* d = slot.Strings();
    return d ? d->Insert(text, length, position) : 0;
}

int32_t StringDictionaryInsertKept(CaptureFieldSlot& slot, std::string_view kept, std::string_view whole,
                                   int32_t* position)
{
    if (kept.empty())
        return -1;
    StringDictionary* d = slot.Strings();
    return d ? d->InsertKept(kept, whole, position) : 0;
}

int32_t NumberDictionaryInsert(CaptureFieldSlot& slot, uint32_t number, int32_t* position)
{
    NumberDictionary* d = slot.Numbers();
    return d ? d->Insert(number, position) : 0;
}

bool GraphValueFileAppend(CaptureFieldSlot& slot, int32_t time, int32_t value)
{
    if (time == 0 || !slot.Graph().IsOpen())
        return false;
    return slot.Graph().Append(time, value, slot.Type() == FF_EVENT, slot.lastGraphTime);
}
