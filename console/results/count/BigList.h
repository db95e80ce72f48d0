#pragma once
// A growing list of a trivially copyable type over a BigArray: COUNT's rows
// held while it counts by sorting.
// Owns its memory; move by swap only. Not thread-safe.
// In an unnamed namespace, so that its one user inlines it (see SummaryFunction.cpp).

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "console/results/count/BigArray.h"

namespace summary_count {
namespace {

// A growing list of a trivially copyable type over a BigArray.
template <class T>
class BigList {
public:
    size_t size() const { return m_used; }
    T* data() { return m_array.data(); }
    const T* data() const { return m_array.data(); }
    T& operator[](size_t i) { return m_array[i]; }
    const T& operator[](size_t i) const { return m_array[i]; }
    T* begin() { return m_array.data(); }
    T* end() { return m_array.data() + m_used; }
    const T* begin() const { return m_array.data(); }
    const T* end() const { return m_array.data() + m_used; }

    // Makes room for `n` elements, whose pages are made present.
    void reserve(size_t n) { m_array.Grow(n); }
    void push_back(const T& value)
    {
        if (m_used == m_array.size())
            m_array.Grow(std::max<size_t>(16, 2 * m_array.size()), false);
        m_array[m_used++] = value;
    }
    void append(const T* from, const T* to)
    {
        const size_t n = static_cast<size_t>(to - from);
        if (m_used + n > m_array.size())
            m_array.Grow(std::max(m_used + n, 2 * m_array.size()), false);
        if (n > 0)
            std::memcpy(m_array.data() + m_used, from, n * sizeof(T));
        m_used += n;
    }
    // Empties the list and gives its memory back.
    void release()
    {
        m_array.Reset();
        m_used = 0;
    }
    void swap(BigList& other) noexcept
    {
        m_array.Swap(other.m_array);
        std::swap(m_used, other.m_used);
    }

private:
    BigArray<T> m_array;
    size_t m_used = 0;
};

}  // namespace
}  // namespace summary_count
