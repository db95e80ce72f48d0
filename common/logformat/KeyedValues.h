#pragma once
// Values after their keys ("user=bob", "size=5"): a field whose prefix names
// a key reads that key's value or is not found, never another key's text.
// Here are the steps both modes share: the key a prefix names, where text
// after a key ends (before the next key of the line), whether a value
// follows its key's occurrence, and separator mode's column of a key.
// Internal to the log-format engine.

#include <cstring>

#include "common/logformat/LogFormat.h"
#include "common/logformat/NeedleSearch.h"
#include "common/logformat/SplitPlan.h"
#include "common/logformat/TextClass.h"
#include "common/logformat/ValueScan.h"

namespace logformat_split {
namespace {

using logformat_text::isBlank;
using logformat_text::isLetter;

inline bool isBlankByte(char c) { return static_cast<unsigned char>(c) < 33; }
inline bool isWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The byte that ends the key a prefix names: its last byte but blanks, when
// that is a mark (neither letter, digit nor blank) after a letter, digit or
// '_' ('=' of " user=", ':' of "host: "); 0 for a prefix that names no key
// (": ", "[").
inline char keyDelimiterOf(const char* prefix, int length)
{
    int i = length - 1;
    while (i >= 0 && isBlankByte(prefix[i])) --i;
    if (i < 1) return 0;
    const char c = prefix[i], before = prefix[i - 1];
    const bool mark = static_cast<unsigned char>(c) < 0x80 && !isBlankByte(c) && !isWordChar(c);
    return mark && isWordChar(before) ? c : 0;
}

// A byte of a key's name: a letter, a digit, '_', '-', '.', or a byte from
// 0x80 up (UTF-8 and Latin-1 letters).
// (A table: the split asks it for every place of a key.)
struct KeyBytes {
    bool byte[256];
    constexpr KeyBytes() : byte{}
    {
        for (int c = 0; c < 256; ++c)
            byte[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '-' || c == '.' || c >= 0x80;
    }
};
inline constexpr KeyBytes kKeyBytes{};
inline bool isKeyByte(char c) { return kKeyBytes.byte[static_cast<unsigned char>(c)]; }

// Whether a key may begin at `at` of `text`: at the line's start, or after a
// byte that no key's name holds (a blank, the joiner, a word separator, a
// mark). So "size=" never begins inside "filesize=", nor "port=" inside
// "srcport=".
inline bool keyBeginsAt(const char* text, int at)
{
    return at == 0 || !isKeyByte(text[at - 1]);
}

// Where the key that a prefix names begins in the prefix (`length` bytes,
// keyDelimiterOf not 0): after the bytes before the key's name, which only
// tell where the key stood on the sample line (the joiner of ";size=", the
// blank of " host="); the key is found wherever a key begins instead.
inline int keyStartOf(const char* prefix, int length)
{
    int i = 0;
    while (i < length && !isKeyByte(prefix[i])) ++i;
    return i;
}

// The next place of the key of step `st` after `at` in the padded copy
// `buf` (`length` bytes) where a key begins; -1 when none. Out of line, with
// the baseline's needle search: a key's text inside a longer key is rare.
__attribute__((noinline, cold)) inline int keyPlaceAfter(const char* buf, int length, int at, const SplitStep& st)
{
    do at = findNeedle<false>(buf, length, at + 1, *st.needle, st.prefixLength);
    while (at > 0 && !keyBeginsAt(buf, at));
    return at;
}

// The first place at or after `from` in the padded copy `buf` (`length`
// bytes) of the needle of step `st` (its prefix, or the key its prefix
// names), where a key begins when it is a key; -1 when none. W: the wide
// build's search.
template <bool W = false>
__attribute__((always_inline)) inline int findKey(const char* buf, int length, int from, const SplitStep& st)
{
    const int at = findNeedle<W>(buf, length, from, *st.needle, st.prefixLength);
    if (at > 0 && st.keyDelimiter != 0 && !keyBeginsAt(buf, at)) [[unlikely]]
        return keyPlaceAfter(buf, length, at, st);
    return at;
}

// Where text that runs on after a key's prefix ends: before the next word
// (after a blank or a word separator of `set`) that is itself a key, a
// letter then letters, digits, '_', '-' or '.', then `delimiter` ("code=",
// "tail=0x1F"), without the blanks and separators before it; `end` when no
// key follows. `start` is the text's first byte (a word byte).

inline int keyedTextEnd(const char* buf, int start, int end, char delimiter, const SeparatorSet& set)
{
    for (int i = start + 1; i < end; ++i) {
        const char before = buf[i - 1];
        if (!isLetter(buf[i]) || !(isBlankByte(before) || separates(set, before))) continue;
        int j = i + 1;
        while (j < end && (isWordChar(buf[j]) || buf[j] == '-' || buf[j] == '.')) ++j;
        if (j >= end || buf[j] != delimiter) continue;
        int e = i;
        while (e > start && (isBlankByte(buf[e - 1]) || separates(set, buf[e - 1]))) --e;
        return e;
    }
    return end;
}

// Where the occurrence of the prefix (`prefixLength` bytes) that the value
// at `start` of the padded copy `buf` belongs to begins: the prefix ends at
// `start` or before it with neither a blank nor a word separator in between;
// -1 when there is none. A value further on (after "code= " the "b" of
// "bytes=12", after "user=;" the "src=10.1.2.3" of the next key) is another
// key's: the key's own value is empty there. Out of line: the searches call
// it only for a value that does not start right at the prefix's end, which
// is rare, and "till the next field" once per value it grows.
// `keyed`: the prefix is a key, which counts only where a key begins.
__attribute__((noinline, cold)) inline int prefixOfValue(const char* buf, int start, const char* prefix, int prefixLength,
                                                  const SeparatorSet& set, bool keyed)
{
    for (int e = start; e >= prefixLength; --e) {
        if (std::memcmp(buf + e - prefixLength, prefix, static_cast<size_t>(prefixLength)) == 0 &&
            (!keyed || keyBeginsAt(buf, e - prefixLength)))
            return e - prefixLength;
        if (isBlank(buf[e - 1]) || separates(set, buf[e - 1])) return -1;
    }
    return -1;
}

// Separator mode: what a field with a prefix reads (keyedColumn).
enum ColumnRead : int {
    kColumnAbsent = 0,   // no column holds the key (or no value of it is read)
    kColumnValue = 1,    // the value, located: from .. to
    kColumnEmpty = 2,    // the key's value is empty: at `from`
    kColumnText = 3,     // a prefix that names no key: the column's text from .. to, to be located
};

// Separator mode, a prefix that names no key ("[", "user "): the rest of the
// first column that begins with it (without the separator and blanks before
// it), after its blanks, and holds something after it, else of the first
// that begins with it (an empty value).
inline int prefixedColumn(const char* line, int end, char separator, const char* key, int keyLength, int& from,
                          int& to)
{
    bool found = false;
    for (int columnStart = 0; columnStart <= end;) {
        const void* at = std::memchr(line + columnStart, separator, static_cast<size_t>(end - columnStart));
        const int sep = at != nullptr ? static_cast<int>(static_cast<const char*>(at) - line) : -1;
        const int columnEnd = sep < 0 ? end : sep;
        int i = columnStart;
        while (i < columnEnd && isBlank(line[i])) ++i;
        if (columnEnd - i >= keyLength && std::memcmp(line + i, key, static_cast<size_t>(keyLength)) == 0) {
            int v = i + keyLength;
            while (v < columnEnd && isBlank(line[v])) ++v;
            if (!found || v < columnEnd) {
                from = v;
                to = columnEnd;
                found = true;
            }
            if (v < columnEnd) break;
        }
        if (sep < 0) break;
        columnStart = sep + 1;
    }
    if (!found) return kColumnAbsent;
    return from < to ? kColumnText : kColumnEmpty;
}

// Separator mode: the value of a field after its prefix in `line` (before
// `end`). A prefix that names a key is read as word mode reads it: the key
// (keyStartOf) where a key begins (the line's start, after the separator, a
// blank or a mark), its value right after it (a blank there: the key's value
// is empty), up to the end of its column or the next key of the column
// (keyedTextEnd), blanks inside kept; the first place of the key whose value
// the field's format reads ("a;size=abc;size=5" reads 5). Another prefix:
// prefixedColumn. Out of line, on values only.
__attribute__((noinline)) inline int keyedColumn(const char* line, int end, char separator, const FieldDef& f, int& from,
                                                 int& to)
{
    // The prefix fills its field without a terminating NUL when it is as long as the field.
    const int prefixLength = static_cast<int>(strnlen(f.Prefix, sizeof f.Prefix));
    const char delimiter = keyDelimiterOf(f.Prefix, prefixLength);
    if (delimiter == 0) {
        const char* key = f.Prefix;
        const char* const prefixEnd = f.Prefix + prefixLength;
        while (key < prefixEnd && (*key == separator || isBlank(*key))) ++key;
        const int keyLength = static_cast<int>(prefixEnd - key);
        if (keyLength == 0) return kColumnAbsent;
        return prefixedColumn(line, end, separator, key, keyLength, from, to);
    }
    const int keyStart = keyStartOf(f.Prefix, prefixLength);
    const char* key = f.Prefix + keyStart;
    const int keyLength = prefixLength - keyStart;
    int read = kColumnAbsent;
    for (int at = 0; at + keyLength <= end; ++at) {
        const void* hit = std::memchr(line + at, static_cast<unsigned char>(key[0]), static_cast<size_t>(end - keyLength - at + 1));
        if (hit == nullptr) break;
        at = static_cast<int>(static_cast<const char*>(hit) - line);
        if (std::memcmp(line + at, key, static_cast<size_t>(keyLength)) != 0 || !keyBeginsAt(line, at)) continue;
        const int v = at + keyLength;
        const void* sepAt = std::memchr(line + v, separator, static_cast<size_t>(end - v));
        const int columnEnd = sepAt != nullptr ? static_cast<int>(static_cast<const char*>(sepAt) - line) : end;
        const int stop = v < columnEnd && !isBlank(line[v])
                             ? keyedTextEnd(line, v, columnEnd, delimiter, SeparatorSet{})
                             : v;
        if (v >= stop) {
            if (read == kColumnAbsent) {
                read = kColumnEmpty;
                from = to = v;
            }
            continue;
        }
        const char* s = line + v;
        int n = stop - v;
        if (!logformat_scan::locateValue(f.Format, &s, &n)) continue;
        from = static_cast<int>(s - line);
        to = from + n;
        return kColumnValue;
    }
    return read;
}

}  // namespace
}  // namespace logformat_split
