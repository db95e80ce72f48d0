#pragma once
// A growable byte buffer used as the key of several 32-bit values: the
// analyzer writes the values of a tuple's fields into one key per record.
// Not thread-safe; copyable.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class ByteKey {
public:
    // A key of `size` zero bytes.
    explicit ByteKey(size_t size = 0);

    // Copies `length` bytes to `offset`. Returns false, writing nothing, when
    // the bytes would reach past the end of the key.
    bool Write(size_t offset, const void* bytes, size_t length);
    // Makes this key a copy of `other` (its bytes and its length).
    void CopyFrom(const ByteKey& other);
    // Changes the length; new bytes are zero, the kept ones stay.
    void Resize(size_t size);

    const uint8_t* GetData() const { return m_bytes.data(); }
    size_t GetLength() const { return m_bytes.size(); }
    std::string_view View() const {
        return {reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size()};
    }

    // Bytewise order as unsigned bytes over the shorter of the two lengths;
    // keys that agree over that length are equivalent (neither is less).
    static bool Less(const ByteKey& a, const ByteKey& b);
    static bool Less(std::string_view a, std::string_view b);

private:
    std::vector<uint8_t> m_bytes;
};

// Comparator for ordered containers keyed by ByteKey or by its bytes.
struct ByteKeyLess {
    using is_transparent = void;
    bool operator()(const ByteKey& a, const ByteKey& b) const { return ByteKey::Less(a, b); }
    bool operator()(std::string_view a, std::string_view b) const { return ByteKey::Less(a, b); }
};
