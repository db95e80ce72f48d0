/*
 * Bounds-checked writes into a zero-filled byte vector, plus an order that compares two keys over
 * their common length.
 */
#include "console/results/ByteKey.h"

#include <algorithm>
#include <cstring>

ByteKey::ByteKey(size_t size) : m_bytes(size, 0) {}

bool ByteKey::Write(size_t offset, const void* bytes, size_t length)
{
    // Compares length with the room left instead of adding it to offset, which could wrap: size 8
    // and offset 4 admit 4 bytes.
    if (offset > m_bytes.size() || length > m_bytes.size() - offset)
        return false;
    if (length > 0)
        std::memcpy(m_bytes.data() + offset, bytes, length);
    return true;
}

void ByteKey::CopyFrom(const ByteKey& other)
{
    if (this != &other)
        m_bytes.assign(other.m_bytes.begin(), other.m_bytes.end());
}

void ByteKey::Resize(size_t size)
{
    m_bytes.resize(size, 0);
}

bool ByteKey::Less(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    return n > 0 && std::memcmp(a.data(), b.data(), n) < 0;
}

bool ByteKey::Less(const ByteKey& a, const ByteKey& b)
{
    return Less(a.View(), b.View());
}
