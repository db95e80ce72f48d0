/*
 * Turns the bytes of a log line and its hit-line record into UTF-8 text and spans counted in
 * character columns. LayoutHitLine picks one encoding for the line, then builds the text and a
 * byte-to-column table in one pass; the marks parsed from the record, given in bytes, go through
 * that table afterwards. The other public functions word the notes for a row. Nothing is kept
 * between calls.
 */
#include "console/logs/HitLineDisplay.h"

#include "console/logs/HitLineFiles.h"

#include "common/platform/ControlBytes.h"

#include <algorithm>

namespace {

// Length of the UTF-8 sequence that starts at s[i], or 0 when it is not valid.
size_t Utf8Length(std::string_view s, size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n;
    uint32_t cp;
    if (c < 0x80)
        return 1;
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so two-byte sequences need no range
    // test further down.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k) {
        const auto d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80)
            return 0;
        cp = cp << 6 | (d & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past U+10FFFF: E0 80 AF has sound continuation
    // bytes but decodes to 0x2F, below 0x800.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

bool IsUtf8(std::string_view s)
{
    for (size_t i = 0; i < s.size();) {
        const size_t n = Utf8Length(s, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

} // namespace

std::string GroupedNumber(int64_t n)
{
    const std::string digits = std::to_string(n);
    const size_t sign = n < 0 ? 1 : 0;
    std::string grouped = digits.substr(0, sign);
    for (size_t i = sign; i < digits.size(); ++i) {
        // A comma precedes a digit when the digits left are a multiple of three: 16384 gets one at
        // i = 2, with three left. The first test keeps it from leading 123456.
        if (i > sign && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string MissingLineNote()
{
    return "\xE2\x80\xA6 [this line is no longer in the log: the log now ends before it]";
}

std::string CutLineNote(int64_t shown, int64_t length)
{
    return " \xE2\x80\xA6 [line cut: " + GroupedNumber(shown) + " of " + GroupedNumber(length) + " bytes shown]";
}

HitLineDisplay LayoutHitLine(std::string_view line, std::string_view record, int64_t lineLength)
{
    // Taken before the line end is dropped, so that both lengths count it. The default lineLength
    // of -1 is never longer and means no cut.
    const auto shown = static_cast<int64_t>(line.size());
    const bool cut = lineLength > shown;
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
    }
    // Decided for the whole line: one invalid byte turns every byte from 0x80 up into Latin-1.
    // Where it holds, Utf8Length cannot return 0 below, so the loop advances.
    const bool utf8 = IsUtf8(line);

    // columnOfByte[b]: the column where the character holding byte b starts;
    // columnOfByte[size]: the column after the last character.
    std::vector<int32_t> columnOfByte(line.size() + 1, 0);
    HitLineDisplay d;
    d.text.reserve(line.size() + 16);
    int32_t column = 0;
    for (size_t i = 0; i < line.size();) {
        const size_t n = utf8 ? Utf8Length(line, i) : 1;
        for (size_t k = 0; k < n; ++k)
            columnOfByte[i + k] = column;
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == '\t') {
            // From column 3 a tab takes 5 columns, from column 8 a full 8.
            const int32_t width = 8 - column % 8;
            d.text.append(static_cast<size_t>(width), ' ');
            column += width;
        } else if (control_bytes::IsControl(c)) {   // NUL and the like written "#000"
            control_bytes::AppendEscaped(d.text, line.substr(i, 1));
            column += 4;
        } else {
            if (utf8 || c < 0x80) {
                d.text.append(line.substr(i, n));
            } else {   // Latin-1 byte as UTF-8
                d.text.push_back(static_cast<char>(0xC0 | (c >> 6)));
                d.text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
            column += 1;
        }
        i += n;
    }
    columnOfByte[line.size()] = column;
    // Bytes past the laid-out text count one column each, so a mark reaching into the dropped line
    // end or the unread rest still has a place.
    auto columnAt = [&](int64_t byte) -> int64_t {
        if (byte <= static_cast<int64_t>(line.size()))
            return columnOfByte[static_cast<size_t>(byte)];
        return column + (byte - static_cast<int64_t>(line.size()));
    };
    for (const FieldMark& m : ParseFieldMarks(record)) {
        const int64_t from = columnAt(m.start);
        const int64_t to = columnAt(m.start + m.length);
        HitLineMarkSpan span;
        span.column = static_cast<int32_t>(std::min<int64_t>(from, INT32_MAX));
        span.width = static_cast<int32_t>(std::clamp<int64_t>(to - from, 0, INT32_MAX));
        // A record may hold any number here; the mask keeps it an index into the eight colours.
        span.colour = m.colour & 7;
        d.marks.push_back(span);
    }
    FailedFieldMark failed;
    if (ParseFailedFieldMark(record, failed)) {
        const int64_t from = columnAt(failed.start);
        const int64_t to = columnAt(failed.start + failed.length);
        d.failedField = failed.field;
        d.failed.column = static_cast<int32_t>(std::min<int64_t>(from, INT32_MAX));
        d.failed.width = static_cast<int32_t>(std::clamp<int64_t>(to - from, 0, INT32_MAX));
    }
    if (cut) {
        d.cut = true;
        d.text += CutLineNote(shown, lineLength);
    }
    return d;
}

std::string FailedFieldText(int32_t failedField, const std::string& field)
{
    std::string text = "Field " + std::to_string(static_cast<int64_t>(failedField) + 1);
    if (!field.empty())
        text += " " + field;
    return text + " failed to read this line";
}
