#pragma once
// A fixed number of zero-filled elements of a trivially copyable type in
// memory of its own (BigArray), and the functions that take, grow and give
// back that memory. COUNT keeps its hash tables and the keys it holds while
// sorting in them.
// A BigArray owns its memory and is move-only; it is not thread-safe (threads
// may write disjoint elements of one array). The memory functions are
// thread-safe.
// In an unnamed namespace, so that its one user inlines it (see SummaryFunction.cpp).

#include <algorithm>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace summary_count {

// ---- memory of large arrays ---------------------------------------------------
// The large arrays of COUNT (hash tables, the keys held while sorting) take
// memory of their own from the system and give it back whole when let go.
// The C library's allocator never sees them: when it frees a block it had
// mapped on its own, it raises the size from which it maps blocks, and the
// tables grown after a large buffer was let go would stay in its heap,
// holding memory the process no longer uses. Small arrays come from the heap.

// Zero-filled memory of `bytes` bytes, or null when there is none. With
// `populate` the pages are made present now.
void* TakeArrayMemory(size_t bytes, bool populate);
// Memory of `bytes` bytes holding the `oldBytes` bytes at `p` (memory from
// TakeArrayMemory or this function), zero-filled after them; null when there
// is none (the old memory then stays). A mapping grows keeping its pages.
void* GrowArrayMemory(void* p, size_t oldBytes, size_t bytes, bool populate);
// Gives back memory from TakeArrayMemory or GrowArrayMemory (null: nothing).
void GiveArrayMemory(void* p, size_t bytes);
// Makes the `bytes` bytes at `p` (memory from TakeArrayMemory or
// GrowArrayMemory, taken without `populate` and not yet written: a byte of
// each page is written with zero) present and writable now, as `populate`
// does.
void PopulateArrayMemory(void* p, size_t bytes);

namespace {

// A fixed number of zero-filled elements of a trivially copyable type, in
// memory of its own from TakeArrayMemory. Move-only. With `populate` the
// pages are made present when taken (for arrays read before written, and
// arrays that will be used whole).
template <class T>
class BigArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    BigArray() = default;
    explicit BigArray(size_t size, bool populate = true) { Reset(size, populate); }
    BigArray(const BigArray&) = delete;
    BigArray& operator=(const BigArray&) = delete;
    BigArray(BigArray&& other) noexcept { Swap(other); }
    BigArray& operator=(BigArray&& other) noexcept
    {
        BigArray(std::move(other)).Swap(*this);
        return *this;
    }
    ~BigArray() { GiveArrayMemory(m_data, Bytes(m_size)); }

    // Replaces the elements by `size` zeroed ones (none: the memory is given back).
    void Reset(size_t size = 0, bool populate = true)
    {
        GiveArrayMemory(m_data, Bytes(m_size));
        m_data = nullptr;
        m_size = 0;
        if (size == 0)
            return;
        m_data = static_cast<T*>(TakeArrayMemory(Bytes(size), populate));
        if (m_data == nullptr)
            throw std::bad_alloc();
        m_size = size;
    }
    // Makes the array `size` elements long (never shorter), keeping its
    // elements; the new ones are zero. A large array keeps its pages.
    void Grow(size_t size, bool populate = true)
    {
        if (size <= m_size)
            return;
        if (m_data == nullptr) {
            Reset(size, populate);
            return;
        }
        void* grown = GrowArrayMemory(m_data, Bytes(m_size), Bytes(size), populate);
        if (grown == nullptr)
            throw std::bad_alloc();
        m_data = static_cast<T*>(grown);
        m_size = size;
    }
    // Makes the elements' pages present now, for an array taken without
    // `populate` on one thread and used on another, before anything is
    // written to it (PopulateArrayMemory).
    void Populate()
    {
        if (m_data != nullptr)
            PopulateArrayMemory(m_data, Bytes(m_size));
    }
    void Swap(BigArray& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
    }
    size_t size() const { return m_size; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }

private:
    static size_t Bytes(size_t size) { return std::max<size_t>(1, size * sizeof(T)); }
    T* m_data = nullptr;
    size_t m_size = 0;
};

}  // namespace
}  // namespace summary_count
