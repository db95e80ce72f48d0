#pragma once
// Values after their keys ("user=bob", "size=5"): a field whose prefix names
// a key reads that key's value or is not found, never another key's text.
// Here are the steps both modes share: the key a prefix names, where text
// after a key ends (before the next key of the line), whether a value
// follows its key's occurrence, and separator mode's column of a key.
// Internal to the log-format engine.

#include <cstring>

#include "common/logformat/LogFormat.h"
#include "common/logformat/SplitPlan.h"
#include "common/logformat/TextClass.h"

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
__attribute__((noinline, cold)) inline int prefixOfValue(const char* buf, int start, const char* prefix, int prefixLength,
                                                  const SeparatorSet& set)
{
    for (int e = start; e >= prefixLength; --e) {
        if (std::memcmp(buf + e - prefixLength, prefix, static_cast<size_t>(prefixLength)) == 0)
            return e - prefixLength;
        if (isBlank(buf[e - 1]) || separates(set, buf[e - 1])) return -1;
    }
    return -1;
}

// Separator mode: the value of a field after its key (the field's prefix
// without the separator and blanks before it) in `line` (before `end`): the
// rest of the first column that begins with the key, after its blanks, and
// holds something after it (a key whose value is empty is looked for again
// further on, as word mode does: "k=;z=q;k=bob" reads bob), else of the
// first that begins with the key (an empty value); text ends before the next
// key. False when no column begins with the key. Out of line, on values only.
__attribute__((noinline)) inline bool keyedColumn(const char* line, int end, char separator, const FieldDef& f, int& from,
                                           int& to)
{
    // The prefix fills its field without a terminating NUL when it is as long as the field.
    const char* key = f.Prefix;
    const char* const prefixEnd = f.Prefix + strnlen(f.Prefix, sizeof f.Prefix);
    while (key < prefixEnd && (*key == separator || isBlank(*key))) ++key;
    const int keyLength = static_cast<int>(prefixEnd - key);
    if (keyLength == 0) return false;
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
    if (found && from < to && f.Format == FF_VARIABLE_STRING) {
        const char delimiter = keyDelimiterOf(key, keyLength);
        if (delimiter != 0) to = keyedTextEnd(line, from, to, delimiter, SeparatorSet{});
    }
    return found;
}

}  // namespace
}  // namespace logformat_split
