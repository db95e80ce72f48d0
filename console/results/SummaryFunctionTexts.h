#pragma once
// The texts of a dictionary id that LENGTH and COUNTRATE look at (value type
// 23): the dictionary is opened once, and the lengths and the matches of ids
// below kCachedIds are cached.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/results/DictionaryReader.h"

namespace summary_function {

class DictionaryTexts {
public:
    static constexpr int32_t kCachedIds = 1 << 24;  // ids above are looked up every time

    // Closes the dictionary; the next look-up opens `basePath` (without
    // ".idx"/".str").
    void Reset(const std::string& basePath);
    bool Open();
    // The length of the text of `id`; 0 for none or when the dictionary
    // cannot be opened.
    int32_t Length(int32_t id);
    // The cached length of an id below kCachedIds that Length was asked for.
    int32_t CachedLength(int32_t id) const { return m_lengths[static_cast<size_t>(id)]; }
    // 1 when the text of `id` equals `text`, 0 when not, -1 when the
    // dictionary cannot be opened.
    int Matches(int32_t id, const std::string& text);

private:
    std::string m_basePath;
    DictionaryReader m_dictionary;
    bool m_tried = false;
    bool m_open = false;
    std::vector<int16_t> m_lengths;  // id -> text length, -1 unknown
    std::vector<uint8_t> m_matches;  // id -> 0 unknown, 1 matches, 2 does not
};

}  // namespace summary_function
