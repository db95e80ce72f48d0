#pragma once
// Memory for large buffers that are written soon after they are taken: mapped
// on huge-page boundaries and given in huge pages where the system has them,
// so that fresh memory is made ready a huge page at a time rather than a page
// at a time (a page fault is costly on some virtual machines). Linux only;
// elsewhere the mapping fails and callers use the heap.

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace large_pages {

inline constexpr size_t kHugePage = size_t(2) << 20;

// Rounds n up to a multiple of `to`.
constexpr size_t RoundUp(size_t n, size_t to)
{
    return (n + to - 1) / to * to;
}

// A private anonymous mapping of `bytes` (rounded up to a multiple of
// kHugePage) that starts on a huge-page boundary, advised to use huge pages
// (a hint: without them, pages as usual); null when it cannot be mapped.
void* MapHuge(size_t bytes);
// The same as address space only: memory is committed a page as it is first
// written, so that a reservation up to a far limit costs nothing until used.
void* ReserveHuge(size_t bytes);
// Unmaps what MapHuge or ReserveHuge gave, or part of it (whole pages).
void Unmap(void* at, size_t bytes);
// Memory for a buffer of `bytes` that may be large: mapped as MapHuge does
// when it fills a huge page or more (zero, as fresh mappings are), else from
// the heap, zeroed only when `zeroed` says so; `mapped` tells which, for
// GiveBuffer. Null when neither can give it.
void* TakeBuffer(size_t bytes, bool zeroed, bool& mapped);
// Gives back what TakeBuffer gave for the same `bytes` and `mapped`.
void GiveBuffer(void* at, size_t bytes, bool mapped);

// An array of `size` T in memory from TakeBuffer, given back when it goes.
template <class T>
class Buffer {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    Buffer() = default;
    // Zero when `zeroed` says so, else undefined. Throws std::bad_alloc when
    // the memory cannot be had.
    Buffer(size_t size, bool zeroed)
    {
        if (size == 0)
            return;
        m_data = static_cast<T*>(TakeBuffer(size * sizeof(T), zeroed, m_mapped));
        if (m_data == nullptr)
            throw std::bad_alloc();
        m_size = size;
    }
    ~Buffer() { Release(); }
    Buffer(Buffer&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
          m_mapped(std::exchange(other.m_mapped, false))
    {
    }
    Buffer& operator=(Buffer&& other) noexcept
    {
        if (this != &other) {
            Release();
            m_data = std::exchange(other.m_data, nullptr);
            m_size = std::exchange(other.m_size, 0);
            m_mapped = std::exchange(other.m_mapped, false);
        }
        return *this;
    }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    T* data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    void Release()
    {
        if (m_data != nullptr)
            GiveBuffer(m_data, m_size * sizeof(T), m_mapped);
        m_data = nullptr;
        m_size = 0;
    }

    T* m_data = nullptr;
    size_t m_size = 0;
    bool m_mapped = false;
};
// Maps in the pages of fresh memory about to be written, in one call rather
// than one page fault each. Only a hint: where the call is unknown or fails,
// the pages are faulted in as they are written.
void MapInForWriting(const void* at, size_t bytes);

} // namespace large_pages
