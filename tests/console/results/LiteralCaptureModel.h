/*
 * Rebuilds in memory what the capture writers produce for one stream. AddEvent takes a parsed
 * line, puts its texts and numbers into per-slot dictionaries, adds graph points and updates the
 * counters; WriteRecord then appends the line's records to the capture bytes. WriteRecord reads
 * state that AddEvent leaves behind for the same line (last values, multi-value ids, piece flags),
 * so the two must run in that order. Both dictionaries share one index design, where ids follow
 * arrival and positions follow sort order.
 */
#pragma once
// A literal, slow model of the capture writers, kept to check the fast ones:
// the dictionary index is kept sorted at every insertion by shifting, texts are
// compared by reading the ".str" bytes at each step of a binary search, and the
// graph value file is a byte array written through a moving view. The model's
// "files" are byte vectors that tests compare with what the writers put on disk.

#include "common/logformat/LogFormat.h"
#include "console/results/TextCut.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace capture_model {

// Words are little-endian whatever the host: bytes 28 23 00 00 read as 0x2328, which is 9000.
inline int32_t GetWord(const std::vector<uint8_t>& f, size_t off)
{
    // The casts come before the shifts because a uint8_t is promoted to int, where a top byte of
    // 0x80 or more shifted by 24 would reach the sign bit.
    return static_cast<int32_t>(uint32_t(f[off]) | uint32_t(f[off + 1]) << 8 | uint32_t(f[off + 2]) << 16 |
                                uint32_t(f[off + 3]) << 24);
}

inline void SetWord(std::vector<uint8_t>& f, size_t off, int32_t value)
{
    const auto u = static_cast<uint32_t>(value);
    f[off] = u & 0xFF;
    f[off + 1] = (u >> 8) & 0xFF;
    f[off + 2] = (u >> 16) & 0xFF;
    f[off + 3] = (u >> 24) & 0xFF;
}

// Index shared by both dictionaries: entries {a, b}, a sorted-order array.
struct LiteralIndex {
    // Each 8-byte entry holds two unrelated words: A is looked up by id and gives the sorted
    // position, B is looked up by position and gives the number or text offset.
    std::vector<uint8_t> idx = std::vector<uint8_t>(65536, 0);
    // order[p] is the id at position p, the inverse of A: order[A(id)] == id for a stored id.
    std::vector<int32_t> order = std::vector<int32_t>(8192, 0);
    // Entry 0 is reserved, so the first id is 1 and 0 can stand for no value.
    int32_t count = 1;
    int32_t capacity = 8192;

    // B of entry 0 holds the index size in bytes; GrowWhenFull keeps it in step with idx.
    LiteralIndex() { SetB(0, 65536); }
    int32_t A(int32_t e) const { return GetWord(idx, 8 * size_t(e)); }
    int32_t B(int32_t e) const { return GetWord(idx, 8 * size_t(e) + 4); }
    void SetA(int32_t e, int32_t v) { SetWord(idx, 8 * size_t(e), v); }
    void SetB(int32_t e, int32_t v) { SetWord(idx, 8 * size_t(e) + 4, v); }

    // Must run before InsertAt or Append: both write at entry count, which lies outside idx and
    // order once count equals capacity. At 8192 entries the index goes to 131072 bytes and room
    // for 16384.
    void GrowWhenFull()
    {
        if (count != capacity)
            return;
        const size_t size = idx.size() + 65536;
        idx.resize(size, 0);
        capacity += 8192;
        SetB(0, static_cast<int32_t>(size));
        order.resize(size_t(capacity), 0);
    }
    // Step 5 of the insertion: shift positions p .. c - 1 up by one.
    int32_t InsertAt(int32_t p, int32_t b)
    {
        const int32_t c = count;
        // Runs from the top down so that no entry is overwritten before it is copied. With count 4
        // and p 2, position 3 moves to 4, then 2 to 3, and the new id 4 takes position 2.
        for (int32_t q = c; q >= p + 1; --q) {
            SetB(q, B(q - 1));
            order[size_t(q)] = order[size_t(q - 1)];
            SetA(order[size_t(q)], q);
        }
        SetB(p, b);
        order[size_t(p)] = c;
        SetA(c, p);
        count = c + 1;
        return c;
    }
    // For a value above all stored ones: nothing moves, and id and position are the same number,
    // which CountId uses to spot a new maximum.
    int32_t Append(int32_t b)
    {
        const int32_t c = count;
        SetB(c, b);
        SetA(c, c);
        order[size_t(c)] = c;
        count = c + 1;
        return c;
    }
};

struct LiteralStringDictionary {
    LiteralIndex index;
    std::vector<uint8_t> str;

    // The single length byte limits a text to 255 bytes, so Insert shortens longer ones first. The
    // offset returned is that of the length byte.
    int32_t AppendText(const char* text, int32_t length)
    {
        const auto offset = static_cast<int32_t>(str.size());
        str.push_back(static_cast<uint8_t>(length));
        str.insert(str.end(), reinterpret_cast<const uint8_t*>(text), reinterpret_cast<const uint8_t*>(text) + length);
        return offset;
    }
    // Gives 1 when the new text sorts after the stored one. Bytes compare unsigned, and a prefix
    // comes first: "ab" against a stored "abc" gives -1.
    int Compare(int32_t offset, const char* text, int32_t length) const
    {
        const size_t avail = std::min<size_t>(256, str.size() - size_t(offset));
        if (avail < 2)
            return 0;
        const int32_t L = str[size_t(offset)];
        const int32_t n = std::min(length, L);
        for (int32_t i = 0; i < n; ++i) {
            const auto a = static_cast<uint8_t>(text[i]);
            const uint8_t b = str[size_t(offset) + 1 + size_t(i)];
            if (a != b)
                return a < b ? -1 : 1;
        }
        if (length == L)
            return 0;
        return length < L ? -1 : 1;
    }
    // Returns the id, existing or new, and sets *position to its place in sort order. An empty
    // text gets -1 and leaves *position alone.
    int32_t Insert(const char* text, int32_t length, int32_t* position)
    {
        if (length <= 0)
            return -1;
        // A longer text, or one holding a control byte other than the tab
        // (a value the split cut there, with what follows it): what comes
        // before that byte, at most its first 238 bytes (fewer where a UTF-8
        // character would be split: back to the lead byte of the character
        // byte 238 is in), the cut mark "…" and the digest of the whole text.
        std::string cut;
        int32_t control = 0;
        while (control < length && !(static_cast<uint8_t>(text[control]) < 0x20 && text[control] != '\t'))
            ++control;
        if (length > 255 || control < length) {
            size_t kept = static_cast<size_t>(control);
            if (kept > 238) {
                kept = 238;
                for (size_t back = 0; back < 3; ++back) {
                    const auto c = static_cast<uint8_t>(text[238 - back]);
                    if ((c & 0xC0) != 0x80) {
                        if (c >= 0xC0)
                            kept = 238 - back;
                        break;
                    }
                }
            }
            cut.assign(text, kept);
            // The digest must be taken while text and length still describe the whole text; the
            // next lines replace them.
            cut += "\xE2\x80\xA6" + CutDigestText({text, static_cast<size_t>(length)});
            // cut is declared outside this block because text points into it until AppendText has
            // copied the bytes.
            text = cut.data();
            length = static_cast<int32_t>(cut.size());
        }
        // Growth comes before the search, so a full index grows even when the text turns out to be
        // stored already.
        index.GrowWhenFull();
        const int32_t c = index.count;
        if (c == 1 || Compare(index.B(c - 1), text, length) > 0) {
            const int32_t id = index.Append(AppendText(text, length));
            *position = id;
            return id;
        }
        int32_t lo = 1, hi = c - 1;
        while (hi - lo > 1) {
            const int32_t mid = lo + (hi - lo) / 2;
            const int r = Compare(index.B(mid), text, length);
            if (r > 0)
                lo = mid;
            else if (r < 0)
                hi = mid;
            else {
                *position = mid;
                return index.order[size_t(mid)];
            }
        }
        // mid never lands on the starting ends, so both may still need comparing here.
        if (Compare(index.B(hi), text, length) == 0) {
            *position = hi;
            return index.order[size_t(hi)];
        }
        const int r = Compare(index.B(lo), text, length);
        if (r == 0) {
            *position = lo;
            return index.order[size_t(lo)];
        }
        // The text is now known to be below hi. It can be below lo only while lo is still 1. With
        // "b" and "d" stored, "c" gets position 2 and "a" position 1.
        const int32_t p = r > 0 ? lo + 1 : lo;
        *position = p;
        return index.InsertAt(p, AppendText(text, length));
    }
};

// Numbers sit directly in B and sort as unsigned, so a value of -1 ranks as the largest.
struct LiteralNumberDictionary {
    LiteralIndex index;

    int32_t Insert(uint32_t v, int32_t* position)
    {
        index.GrowWhenFull();
        const int32_t c = index.count;
        auto num = [&](int32_t p) { return static_cast<uint32_t>(index.B(p)); };
        if (c == 1 || num(c - 1) < v) {
            const int32_t id = index.Append(static_cast<int32_t>(v));
            *position = id;
            return id;
        }
        int32_t lo = 1, hi = c - 1;
        // With one number stored, lo and hi are both 1; a smaller v leaves them there and is
        // inserted at position 1.
        do {
            const int32_t mid = lo + (hi - lo) / 2;
            if (num(mid) == v) {
                *position = mid;
                return index.order[size_t(mid)];
            }
            if (v < num(mid))
                hi = mid;
            else
                lo = mid;
        } while (hi - lo > 1);
        if (num(hi) == v) {
            *position = hi;
            return index.order[size_t(hi)];
        }
        if (num(lo) == v) {
            *position = lo;
            return index.order[size_t(lo)];
        }
        const int32_t p = v > num(lo) ? lo + 1 : lo;
        *position = p;
        return index.InsertAt(p, static_cast<int32_t>(v));
    }
};

// count and capacity are relative to the view, not to the whole file. A record is a time word
// followed by a value word.
struct LiteralGraph {
    std::vector<uint8_t> file = std::vector<uint8_t>(65536, 0xFF);
    size_t viewStart = 0;
    int32_t capacity = 8192;
    int32_t count = 0;

    int32_t T(int32_t i) const { return GetWord(file, viewStart + 8 * size_t(i)); }
    int32_t V(int32_t i) const { return GetWord(file, viewStart + 8 * size_t(i) + 4); }
    void Put(int32_t i, int32_t t, int32_t v)
    {
        SetWord(file, viewStart + 8 * size_t(i), t);
        SetWord(file, viewStart + 8 * size_t(i) + 4, v);
    }
    // lastTime is kept by the caller, starts at 0 and must be passed back unchanged. Time 0 alone
    // gives false.
    bool Append(int32_t t, int32_t v, bool eventSlot, int32_t& lastTime)
    {
        if (t == 0)
            return false;
        // The view becomes the last 131072 bytes. The first growth leaves viewStart at 0; the
        // second moves it to 65536 and count drops from 16384 to 8192, putting older records out
        // of reach. An event that only raises a count can also trigger this, since the check comes
        // first.
        if (count == capacity) {
            file.resize(file.size() + 65536, 0xFF);
            viewStart = file.size() - 131072;
            capacity = 16384;
            count = 8192;
        }
        // Times are unsigned words: a point of 2040 (past 2^31) is later than one of 2037.
        const auto later = [](int32_t a, int32_t b) { return uint32_t(a) > uint32_t(b); };
        if (later(lastTime, t)) {
            // Sorted in when at most 512 records move; further back, a new run.
            int32_t below = 0;
            for (int32_t i = count; i > 0 && later(T(i - 1), t); --i)
                ++below;
            // With times 1 to 600 stored, 88 has 512 later records and is sorted in; 87 has 513,
            // so it is written at the end and lastTime drops to 87.
            if (below <= 512) {
                int32_t i = count;
                // Copies from the end down, so each record is read before it is overwritten. Equal
                // times stay put, and the new point lands after them.
                while (i > 0 && later(T(i - 1), t)) {
                    Put(i, T(i - 1), V(i - 1));
                    --i;
                }
                Put(i, t, v);
                // lastTime is left alone: the late point went in before the last record, which
                // still holds that time.
                ++count;
                return true;
            }
        }
        else if (eventSlot && t == lastTime) {
            // The last record holds lastTime, so it is the count of the current second. It goes up
            // by 1 whatever v is.
            Put(count - 1, T(count - 1), V(count - 1) + 1);
            return true;
        }
        lastTime = t;
        Put(count, t, v);
        ++count;
        return true;
    }
};

// One slot of a stream, with the counting rules of AddEvent.
struct LiteralSlot {
    int32_t type = 0;
    bool graphs = false;
    LiteralStringDictionary strings;
    LiteralNumberDictionary numbers;
    LiteralGraph graph;
    // An id for type 0, but the raw number for types 1 to 3.
    int32_t lastValue = 0;
    // Moved by graph.Append, so it stays 0 when graphs is off, and late points that are sorted in
    // do not change it.
    int32_t lastGraphTime = 0;
    uint32_t valueCount = 0;
    uint32_t lowest = 0xFFFFFFFFu;
    int32_t lowestTime = 0;
    uint32_t highest = 0;
    int32_t highestTime = 0;

    void GraphAppend(int32_t t, int32_t v)
    {
        if (graphs)
            graph.Append(t, v, type == FF_EVENT, lastGraphTime);
    }
    // Ids rise in order of arrival, so m above highest marks a value seen for the first time. p ==
    // m means it sorts last, p == 1 that it sorts first; the very first value is both. A second
    // text sorting before the first has m 2 and p 1, and sets lowestTime but not highestTime.
    void CountId(int32_t m, int32_t p, int32_t t)
    {
        ++valueCount;
        if (uint32_t(m) > highest) {
            highest = uint32_t(m);
            if (p == m)
                highestTime = t;
            if (p == 1) {
                lowest = 1;
                lowestTime = t;
            }
        }
    }
    // Strict comparisons keep the time an extreme was first reached. As highest starts at 0, a
    // value of 0 does not set highestTime.
    void CountNumber(uint32_t v, int32_t t)
    {
        ++valueCount;
        if (v > highest) {
            highest = v;
            highestTime = t;
        }
        if (v < lowest) {
            lowest = v;
            lowestTime = t;
        }
    }
};

// A stream of one log format: AddEvent and WriteRecord as the algorithm states
// them, with one multi-value id list for the line.
struct LiteralStream {
    std::vector<LiteralSlot> slots;      // 0 .. n
    std::vector<char> separators;        // by field
    bool graphs = false;
    std::vector<int32_t> multi;          // the line's multi-value ids
    std::vector<bool> piecesYielded;     // by field, for the current line
    std::vector<uint8_t> capture;

    LiteralStream(const std::vector<int32_t>& formats, const std::vector<char>& seps, bool withGraphs)
        : separators(seps), graphs(withGraphs)
    {
        // Slot 0 counts the lines themselves, so field i uses slots[i + 1] but separators[i].
        slots.resize(formats.size() + 1);
        slots[0].type = FF_EVENT;
        for (size_t i = 0; i < formats.size(); ++i)
            slots[i + 1].type = formats[i];
        for (auto& s : slots)
            s.graphs = withGraphs && ((s.type >= 0 && s.type <= 3) || s.type == FF_EVENT);
        // The capture opens with the field count and the formats: types 0 and 3 give the words 2,
        // 0, 3.
        PutWord(int32_t(formats.size()));
        for (int32_t f : formats)
            PutWord(f);
    }
    void PutWord(int32_t w)
    {
        capture.resize(capture.size() + 4);
        SetWord(capture, capture.size() - 4, w);
    }
    void CountText(LiteralSlot& s, const char* text, int32_t len, int32_t t, bool isMulti)
    {
        int32_t p = 0;
        const int32_t id = s.strings.Insert(text, len, &p);
        // A repeat of the last id within the same second leaves here, before it adds a point, a
        // count or a multi-value id.
        if (id == 0 || (t == s.lastGraphTime && id == s.lastValue))
            return;
        s.lastValue = id;
        s.GraphAppend(t, id);
        if (isMulti)
            multi.push_back(id);
        s.CountId(id, p, t);
    }
    // count must not exceed the number of formats, since slots and separators are indexed by it
    // unchecked.
    void AddEvent(const ParsedLine& line, int32_t count)
    {
        if (count == 0)
            return;
        const auto t = static_cast<int32_t>(line.event.eventTime);
        multi.clear();
        piecesYielded.assign(separators.size(), false);
        slots[0].GraphAppend(t, 1);
        for (int32_t i = 0; i < count; ++i) {
            LiteralSlot& s = slots[size_t(i) + 1];
            const FieldValue& fv = line.values[i];
            if (fv.length <= 0)
                continue;
            if (s.type == 0) {
                const char c = separators[size_t(i)];
                if (c == 0) {
                    CountText(s, fv.text, fv.length, t, false);
                    continue;
                }
                int32_t pos = 0;
                for (;;) {
                    // Skips empty pieces and leading spaces, but spaces before a separator stay:
                    // split at ';', "a; b;;c" gives "a", "b" and "c", while "a ;b" gives "a " and
                    // "b".
                    while (pos < fv.length && (fv.text[pos] == c || fv.text[pos] == ' '))
                        ++pos;
                    if (pos >= fv.length)
                        break;
                    // Set even if CountText drops the piece as a repeat. WriteRecord then finds
                    // multi empty but can write lastValue, which is that piece's id; a value made
                    // of separators alone gets 0.
                    piecesYielded[size_t(i)] = true;
                    int32_t end = pos + 1;
                    while (end < fv.length && fv.text[end] != c)
                        ++end;
                    CountText(s, fv.text + pos, end - pos, t, true);
                    pos = end + 1;
                }
            } else if (s.type == 1 || s.type == 2) {
                if (t == s.lastGraphTime && fv.value == s.lastValue)
                    continue;
                s.lastValue = fv.value;
                s.GraphAppend(t, fv.value);
                s.CountNumber(uint32_t(fv.value), t);
            } else if (s.type == 3) {
                if (t == s.lastGraphTime && fv.value == s.lastValue)
                    continue;
                s.lastValue = fv.value;
                int32_t p = 0;
                const int32_t id = s.numbers.Insert(uint32_t(fv.value), &p);
                if (id == 0)
                    continue;
                // The graph gets the id, whereas WriteRecord stores the number itself.
                s.GraphAppend(t, id);
                s.CountId(id, p, t);
            }
        }
    }
    // With at most one multi-valued field per line (the case the algorithm fixes).
    void WriteRecord(int32_t lineNumber, const ParsedLine& line, int32_t count)
    {
        if (count == 0)
            return;
        // One record per multi-value id, with the other fields repeated; a line without such ids
        // still gets one.
        const size_t m = std::max<size_t>(1, multi.size());
        for (size_t k = 0; k < m; ++k) {
            PutWord(lineNumber);
            PutWord(static_cast<int32_t>(line.event.eventTime));
            for (int32_t i = 0; i < count; ++i) {
                const LiteralSlot& s = slots[size_t(i) + 1];
                const FieldValue& fv = line.values[i];
                // AddEvent skipped this empty field, so lastValue comes from an earlier line and
                // must not be written.
                if (fv.length <= 0)
                    PutWord(s.type == 0 || s.type == 3 ? 0 : -1);
                else if (s.type == 0 && separators[size_t(i)] != 0)
                    PutWord(k < multi.size() ? multi[k] : (piecesYielded[size_t(i)] ? s.lastValue : 0));
                else if (s.type == 0)
                    PutWord(s.lastValue);
                else
                    PutWord(fv.value);
            }
        }
    }
};

} // namespace capture_model
