#pragma once
// One value of a small closed set of types, kept as raw bytes with a type tag:
// the parameters of summary functions. Converts to and from its display text
// and to and from a configuration item {"Type", "Content"}.
// Not thread-safe; copyable, each copy owning its bytes.

#include <cstdint>
#include <string>
#include <vector>

class GodNode;

class TypedValue {
public:
    enum Type : int32_t {
        None = 0,
        Integer = 1,     // 32-bit signed, 4 bytes little-endian
        Text = 2,        // the characters and one terminating zero byte
        Bytes = 3,       // any number of bytes, shown as upper-case hex pairs
        Address = 4,     // IPv4: the four numbers in text order
        Real = 5,        // IEEE double, 8 bytes
        TimeOfDay = 6,   // seconds since midnight, unsigned 32-bit
    };

    TypedValue();                           // type 0, no bytes
    explicit TypedValue(int32_t value);     // type 1
    TypedValue(const TypedValue&) = default;
    TypedValue& operator=(const TypedValue&) = default;
    TypedValue(TypedValue&&) noexcept = default;
    TypedValue& operator=(TypedValue&&) noexcept = default;
    virtual ~TypedValue();

    void SetInt(int32_t value);
    void SetText(const std::string& text);
    void SetBytes(const std::vector<uint8_t>& bytes);
    // Each number is kept as its low 8 bits.
    void SetAddress(int a, int b, int c, int d);
    void SetReal(double value);
    // Each part is kept as its low 8 bits; the value is s + 60 m + 3600 h.
    void SetTimeOfDay(int hours, int minutes, int seconds);
    void Clear();

    int32_t GetType() const { return m_type; }
    int32_t GetLength() const { return static_cast<int32_t>(m_data.size()); }
    const uint8_t* GetData() const { return m_data.data(); }
    // Copies the value bytes to `destination`; false (nothing copied) for type 0.
    bool CopyTo(void* destination) const;
    // The 32-bit value of a type 1 or 6 value; 0 for every other type.
    int32_t GetInt() const;

    // The text form of the value by its type; empty for type 0 and unknown tags.
    std::string ToString() const;
    // Parses `text` as `type` and replaces the value. Returns false when the
    // text is not a value of that type; the value is then left unchanged.
    bool FromString(int32_t type, const std::string& text);

    // Writes the item {"Type": tag, "Content": text form} into an empty (nil)
    // node; false, writing nothing, for a node that is not empty.
    bool WriteToNode(GodNode& node) const;
    // Reads an item written by WriteToNode; false when the node is not such an
    // item or its text does not parse as its type.
    bool ReadFromNode(const GodNode& node);

    bool operator==(const TypedValue& other) const {
        return m_type == other.m_type && m_data == other.m_data;
    }

private:
    void SetWord(int32_t type, uint32_t value);

    int32_t m_type = None;
    std::vector<uint8_t> m_data;
};
