#pragma once
// Read-only access to the value dictionaries of a captured field: the texts of
// a string dictionary (<base>.idx and <base>.str) or the numbers of a number
// dictionary (<base>.idx alone), by id. Each file is opened once and read with
// positioned reads, so a reader may serve millions of look-ups.
// Not thread-safe; move-only (it owns its file descriptors).

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

// The extension of the file of the whole values of a text dictionary's cut
// texts (see StringDictionary): there only once a text was kept cut, so a
// copy of a dictionary takes it beside ".idx" and ".str" where it is there.
inline constexpr const char* kCutValuesExtension = ".cut";

class DictionaryReader {
public:
    DictionaryReader() = default;
    DictionaryReader(const DictionaryReader&) = delete;
    DictionaryReader& operator=(const DictionaryReader&) = delete;
    DictionaryReader(DictionaryReader&& other) noexcept;
    DictionaryReader& operator=(DictionaryReader&& other) noexcept;
    ~DictionaryReader();

    // Opens <base>.idx and, with `texts`, <base>.str. Returns false when a file
    // cannot be opened; the reader is then closed.
    bool Open(const std::string& basePath, bool texts);
    void Close();
    bool IsOpen() const { return m_idx >= 0; }

    // The text of `id` (1 or more) as stored: at most 255 bytes. The view stays
    // valid until the next call. False when the id has no readable text.
    bool ReadText(int32_t id, std::string_view& text);
    // The whole value the text of `id` stands for: for a text kept cut, the
    // value <base>.cut holds for it (see StringDictionary); else, and for
    // captures written before that file, the text as stored. False when the
    // id has no readable text.
    bool ReadWholeValue(int32_t id, std::string& value);
    // The text a file holds for the value of `id` (FileTextOfValue of its
    // text and its whole value): exports, reports and other files written
    // from a result. False when the id has no readable text.
    bool ReadFileText(int32_t id, std::string& text);
    // The same for the text at sorted position `position` (1 or more), as a
    // summary's result words name text keys.
    bool ReadFileTextAtPosition(int32_t position, std::string& text);
    // The stored length byte of the text of `id`; -1 when it cannot be read.
    int32_t ReadTextLength(int32_t id);
    // The number of `id` in a number dictionary; false when it cannot be read.
    bool ReadNumber(int32_t id, uint32_t& number);
    // The number of ids: entries from 1 on until the first unused one.
    int32_t CountIds();

private:
    bool ReadEntry(int64_t index, int32_t& a, int32_t& b);
    // The ".str" offset (or the number) of the id's text.
    bool ReadSortedB(int32_t id, int32_t& b);
    // Reads <base>.cut once into m_cutValues.
    void LoadCutValues();
    // The whole value of the cut text at ".str" offset `offset`; null for none.
    const std::string* CutValueAtOffset(int32_t offset);
    // The text at ".str" offset `offset`.
    bool ReadTextAt(int32_t offset, std::string_view& text);

    int m_idx = -1;
    int m_str = -1;
    char m_text[256] = {};
    std::string m_base;
    bool m_cutRead = false;                                // <base>.cut read into m_cutValues
    std::unordered_map<int32_t, std::string> m_cutValues;  // by id
    bool m_cutOffsetsRead = false;                         // m_cutOffsets made from m_cutValues
    std::unordered_map<int32_t, int32_t> m_cutOffsets;     // ".str" offset -> id, of the cut texts
};

// Checks a text dictionary (<basePath>.idx and <basePath>.str) as the writer lays it out: entry
// 0 a header with a = 0; ids 1..n whose positions are 1..n once each; each position's text a
// record of the ".str" file, whose records (one length byte, that many bytes) fill it exactly;
// every word after the last id zero. Empty when whole, else what is wrong, naming the file.
std::string CheckTextDictionaryFiles(const std::string& basePath);
