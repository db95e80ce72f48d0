#include "console/results/GraphValueFile.h"

#include "common/platform/LargePages.h"
#include "console/results/CaptureFile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

static_assert(std::endian::native == std::endian::little,
              "graph records are written through a mapped view in native byte order");

namespace {

// Makes the file `size` bytes long with its blocks reserved, so that writing
// through the mapping can never fault on a full disk, and fills the new bytes
// with 0xFF (empty records). The fill is written through the file, not the
// mapping: the page cache then holds the step in large pages, which a chart
// copies out at twice the speed of pages faulted in one by one through the
// mapping, and a reader never sees the reserved bytes as zeros.
bool ReserveFilled(int fd, uint64_t oldSize, uint64_t size)
{
    int rc = ::posix_fallocate(fd, static_cast<off_t>(oldSize), static_cast<off_t>(size - oldSize));
    if (rc == EOPNOTSUPP || rc == ENOSYS)
        rc = ::ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : errno;
    if (rc != 0)
        return false;
    static const auto kFill = [] {
        std::array<unsigned char, GraphValueFile::kStep> fill;
        fill.fill(0xFF);
        return fill;
    }();
    for (uint64_t at = oldSize; at < size;) {
        const size_t part = static_cast<size_t>(std::min<uint64_t>(size - at, kFill.size()));
        if (!capture_io::WriteAllAt(fd, kFill.data(), part, at))
            return false;
        at += part;
    }
    return true;
}

} // namespace

GraphValueFile::~GraphValueFile()
{
    Close();
}

bool GraphValueFile::Create(const std::filesystem::path& path, std::string* error)
{
    Close();
    const int fd = capture_io::CreateExclusive(path, error);
    if (fd < 0)
        return false;
    void* view = MAP_FAILED;
    if (ReserveFilled(fd, 0, kStep))
        view = ::mmap(nullptr, kMapChunk, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        if (error)
            *error = "Cannot map " + path.string() + ": " + std::strerror(errno);
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    ::close(fd);   // the mapping keeps the file
    large_pages::MapInForWriting(view, kStep);
    m_path = path;
    m_map = static_cast<unsigned char*>(view);
    m_mapOffset = 0;
    m_view = m_map;
    m_viewBytes = kStep;
    m_fileSize = kStep;
    m_capacity = kRecordsPerStep;
    m_count = 0;
    return true;
}

bool GraphValueFile::Grow()
{
    if (m_failGrowth)
        return false;
    const uint64_t newSize = m_fileSize + kStep;
    const uint64_t viewBytes = 2 * kStep;
    const int fd = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (!ReserveFilled(fd, m_fileSize, newSize)) {
        (void)::ftruncate(fd, static_cast<off_t>(m_fileSize));
        ::close(fd);
        return false;
    }
    const uint64_t viewStart = newSize - viewBytes;
    if (newSize > m_mapOffset + kMapChunk) {
        void* map = ::mmap(nullptr, kMapChunk, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(viewStart));
        if (map == MAP_FAILED) {
            (void)::ftruncate(fd, static_cast<off_t>(m_fileSize));
            ::close(fd);
            return false;
        }
        // Only now is the old mapping given up: a failure above leaves it in place.
        ::munmap(m_map, kMapChunk);
        m_map = static_cast<unsigned char*>(map);
        m_mapOffset = viewStart;
    }
    ::close(fd);
    m_view = m_map + (viewStart - m_mapOffset);
    // The new step's pages are made writable through the view in one call,
    // rather than one fault each as its records come (a page fault is costly
    // on some virtual machines).
    large_pages::MapInForWriting(m_view + (viewBytes - kStep), kStep);
    m_viewBytes = viewBytes;
    m_fileSize = newSize;
    m_capacity = 2 * kRecordsPerStep;
    m_count = kRecordsPerStep;
    return true;
}

bool GraphValueFile::Append(int32_t t, int32_t v, bool countEvents, int32_t& lastTime)
{
    if (t == 0 || m_view == nullptr)
        return false;
    if (m_count == m_capacity && !Grow())
        return false;
    GraphRecord* records = Records();
    // Times are unsigned words (GraphTimeWord.h): a point of 2040 follows one of 2037.
    const uint32_t ut = static_cast<uint32_t>(t);
    if (ut < static_cast<uint32_t>(lastTime)) {
        // A late point: shift the later records of the view up by one (the
        // open count, whose second is later, stays last), unless more than
        // kMaxLateShift records, the open count included, are later than the
        // point: it then starts a new run.
        const uint32_t end = m_openCount ? m_count - 1 : m_count;
        const uint32_t floor = m_count > kMaxLateShift ? m_count - kMaxLateShift : 0;
        uint32_t place = end;
        while (place > floor && static_cast<uint32_t>(records[place - 1].time) > ut)
            --place;
        if (place == 0 || static_cast<uint32_t>(records[place - 1].time) <= ut) {
            std::memmove(records + place + 1, records + place, (end - place) * sizeof(GraphRecord));
            records[place] = GraphRecord{t, v};
            ++m_count;
            return true;
        }
    }
    else if (countEvents && t == lastTime && m_openCount) {
        m_openValue = static_cast<int32_t>(static_cast<uint32_t>(m_openValue) + 1u);
        return true;
    }
    lastTime = t;
    if (countEvents) {
        // The count of a second stays open, out of the file, until the next
        // second begins or the count is published: a reader never sees a
        // record that still grows.
        PublishOpenCount(records);
        m_openCount = true;
        m_openTime = t;
        m_openValue = v;
        ++m_count;
        return true;
    }
    // The value first, then the time that makes the record visible: a chart
    // reading the file meanwhile sees an empty slot (time -1) or the whole
    // record, never a time with the fill bytes as its value.
    GraphRecord& slot = records[m_count];
    slot.value = v;
    std::atomic_ref<int32_t>(slot.time).store(t, std::memory_order_release);
    ++m_count;
    return true;
}

void GraphValueFile::PublishOpenCount(GraphRecord* records)
{
    if (!m_openCount)
        return;
    m_openCount = false;
    GraphRecord& slot = records[m_count - 1];
    slot.value = m_openValue;
    std::atomic_ref<int32_t>(slot.time).store(m_openTime, std::memory_order_release);
}

void GraphValueFile::Publish()
{
    if (m_view != nullptr)
        PublishOpenCount(Records());
}

void GraphValueFile::Close()
{
    Publish();
    if (m_map != nullptr) {
        ::munmap(m_map, kMapChunk);
        m_map = nullptr;
        m_view = nullptr;
    }
    m_mapOffset = 0;
    m_viewBytes = 0;
    m_capacity = 0;
    m_count = 0;
}
