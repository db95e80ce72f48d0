#include "common/logformat/PredefinedFields.h"

#include <cstdio>
#include <cstring>

#include "common/logformat/FieldFormats.h"
#include "common/logformat/FormatGuess.h"
#include "common/logformat/KeyedValues.h"
#include "common/logformat/LineSplitter.h"
#include "common/logformat/TextClass.h"
#include "common/platform/NameCheck.h"

using namespace logformat_text;

namespace {

struct TypedScanner {
    ValueScanner scan;
    int format;
};

const TypedScanner kTypedScanners[] = {
    {scanIpV4, FF_IPV4},
    {scanTimeAmPm, FF_TIME_AMPM},
    {scanDateDMonY, FF_DATE_DMONY},
    {scanDateMonDY, FF_DATE_MONDY},
    {scanDateYMonD, FF_DATE_YMOND},
    {scanDateTimeCompact, FF_DATETIME_COMPACT},
    {scanTimeStamp, FF_TIMESTAMP},
    {scanDateYmd, FF_DATE_YMD},
    {scanDateMdy, FF_DATE_MDY},
    {scanDateDmy, FF_DATE_DMY},
    {scanTimeHms, FF_TIME_HMS},
};

// Whether c is one of the word separators of `set` (bytes from 0x80 up never are).
bool inSet(char c, const char* set)
{
    return c != '\0' && canSeparate(c) && set != nullptr && std::strchr(set, c) != nullptr;
}

// The line up to its last character whose code is 33 or more.
int consideredLength(std::string_view line)
{
    int n = static_cast<int>(line.size());
    while (n > 0 && static_cast<unsigned char>(line[n - 1]) < 33) --n;
    return n;
}

FieldDef newField(const ValueSpan& span, const PredefinedDefaults& defaults)
{
    FieldDef f;
    f.iStart = span.start;
    f.iStop = span.start + span.length;
    f.Mandatory = defaults.mandatory ? 1 : 0;
    f.BaseWordNum = 'b';
    f.WordNumber = -1;
    f.num_id = -1;
    f.Format = span.format;
    return f;
}

void setName(FieldDef& f, std::string_view name)
{
    const size_t n = name.size() < sizeof f.Name - 1 ? name.size() : sizeof f.Name - 1;
    std::memcpy(f.Name, name.data(), n);
    f.Name[n] = '\0';
}

std::string_view spanText(std::string_view line, const ValueSpan& span)
{
    if (span.start < 0 || span.start >= static_cast<int>(line.size()) || span.length <= 0) return {};
    return line.substr(static_cast<size_t>(span.start), static_cast<size_t>(span.length));
}

// A "MMM dd" value as Syslog writes it: a three-letter month name that is a word of its own,
// blanks, then the day of one or two digits. Longer values found by the month-day scanner (a
// month name inside a word, far from its number) are no dates.
bool isMonthDayHeader(const char* text, int at, int n)
{
    if (at < 0 || n < 5 || n > 6) return false;
    if (at > 0 && isLetter(text[at - 1])) return false;
    const char* v = text + at;
    if (!isLetter(v[0]) || !isLetter(v[1]) || !isLetter(v[2]) || v[3] != ' ') return false;
    int i = 4;
    while (i < n && v[i] == ' ') ++i;
    const int digits = n - i;
    if (digits < 1 || digits > 2) return false;
    for (; i < n; ++i)
        if (!isDigit(v[i])) return false;
    return true;
}

// The words of `text`: runs of bytes that are neither blanks nor word separators
// nor `right`.
int countWords(std::string_view text, const char* wordSeparators, char right)
{
    int words = 0;
    bool inWord = false;
    for (char c : text) {
        const bool word = !isBlank(c) && !inSet(c, wordSeparators) && c != right;
        if (word && !inWord) ++words;
        inWord = word;
    }
    return words;
}

// A column written as key=value: the length of "key=" (a name of 1 to 32 name
// characters, then '='), 0 when the column is no such pair.
int keyLength(std::string_view column)
{
    size_t b = 0;
    while (b < column.size() && isBlank(column[b])) ++b;
    const size_t eq = column.find('=', b);
    if (eq == std::string_view::npos || eq == b || eq - b > 32) return 0;
    const std::string_view key = column.substr(b, eq - b);
    for (char c : key)
        if (!(isDigit(c) || isLetter(c) || c == '_' || c == '-' || c == '.' || static_cast<unsigned char>(c) >= 0x80))
            return 0;
    if (CheckName(key) != NameFault::None) return 0;
    return static_cast<int>(eq + 1);
}

// Whether every non-empty column of the line is a key=value pair (and one is).
bool allKeyed(std::string_view line, const std::vector<ValueSpan>& columns)
{
    int keyed = 0;
    for (const ValueSpan& c : columns) {
        const std::string_view text = spanText(line, c);
        if (text.find_first_not_of(" \t") == std::string_view::npos) continue;
        if (c.format != FF_VARIABLE_STRING || keyLength(text) == 0) return false;
        ++keyed;
    }
    return keyed > 0;
}

// Adds c to the word separators (31 bytes at most) unless it is a blank or there already.
void addWordSeparator(char (&set)[32], char c)
{
    if (c == '\0' || isBlank(c) || std::strchr(set, c) != nullptr) return;
    const size_t n = std::strlen(set);
    if (n >= 31) return;
    set[n] = c;
    set[n + 1] = '\0';
}

// Whether a field's prefix names a key ("user=", "size:"), as the split
// reads it (keyDelimiterOf).
bool keyNamedBy(const char (&prefix)[64])
{
    return logformat_split::keyDelimiterOf(prefix, static_cast<int>(strnlen(prefix, sizeof prefix))) != 0;
}

// Whether the field alone, with the word separators, reads a value on the
// sample line and on each of `lines`.
bool readsOnEveryLine(const FieldDef& field, const char* wordSeparators, std::string_view line,
                      const std::vector<std::string>& lines)
{
    FieldDef alone = field;
    alone.next = nullptr;
    alone.Mandatory = 0;
    LogFormat format;
    format.head = &alone;
    std::snprintf(format.WordSeparators, sizeof format.WordSeparators, "%s", wordSeparators != nullptr ? wordSeparators : "");
    ParsedLine out;
    const auto reads = [&](std::string_view text) {
        return applyFilter(&format, text.data(), static_cast<int>(text.size()), &out) > 0 && out.values[0].length > 0;
    };
    if (!reads(line)) return false;
    for (const std::string& other : lines)
        if (!reads(other)) return false;
    return true;
}

}  // namespace

char proposeFieldSeparator(std::string_view line)
{
    const char candidates[] = {';', ':', ',', '\t'};
    char best = ';';
    int bestCount = 0;
    for (char c : candidates) {
        int count = 0;
        for (char x : line)
            if (x == c) ++count;
        if (count > bestCount) {
            best = c;
            bestCount = count;
        }
    }
    return best;
}

bool recogniseTypedValue(const char* text, int length, ValueSpan* found)
{
    int bestStart = -1, bestLength = 0, bestFormat = 0;
    for (const TypedScanner& s : kTypedScanners) {
        const char* start = nullptr;
        const int n = s.scan(text, length, &start);
        if (n <= 0) continue;
        const int at = static_cast<int>(start - text);
        if (bestStart < 0 || at < bestStart) {
            bestStart = at;
            bestLength = n;
            bestFormat = s.format;
        }
    }
    // The month name and day of a traditional Syslog header ("Dec 13", "Dec  3"): proposed last,
    // so that a date with a year starting at the same place keeps its own format.
    {
        const char* start = nullptr;
        const int n = scanDateMonD(text, length, &start);
        const int at = start != nullptr ? static_cast<int>(start - text) : -1;
        if (n > 0 && (bestStart < 0 || at < bestStart) && isMonthDayHeader(text, at, n)) {
            bestStart = at;
            bestLength = n;
            bestFormat = FF_DATE_MOND;
        }
    }
    if (bestStart < 0) return false;
    if (found) *found = ValueSpan{bestStart, bestLength, bestFormat};
    return true;
}

std::vector<ValueSpan> findTypedValues(std::string_view line)
{
    std::vector<ValueSpan> spans;
    const int length = static_cast<int>(line.size());
    int b = 0;
    while (length - b >= 5 && static_cast<int>(spans.size()) < kMaxSpans) {
        const int window = length - b < 128 ? length - b : 128;
        ValueSpan v;
        if (!recogniseTypedValue(line.data() + b, window, &v)) {
            ++b;
            continue;
        }
        const int s = b + v.start;
        const int e = s + v.length;
        // A month name ending a longer word ("xDec 13") is no date either.
        const bool inWord = v.format == FF_DATE_MOND && s > 0 && isLetter(line[s - 1]);
        if ((s > 0 && isDigit(line[s - 1])) || (e < length && isDigit(line[e])) || inWord) {
            ++b;
            continue;
        }
        spans.push_back({s, v.length, v.format});
        b = e;
    }
    return spans;
}

std::vector<ValueSpan> splitBySeparator(std::string_view line, char separator)
{
    std::vector<ValueSpan> spans;
    const int n = consideredLength(line);
    if (n == 0) return spans;
    int start = 0;
    for (;;) {
        int end = start;
        while (end < n && line[end] != separator) ++end;
        ValueSpan span{start, end - start, FF_VARIABLE_STRING};
        ValueSpan typed;
        if (span.length > 0 && recogniseTypedValue(line.data() + start, span.length, &typed) && typed.start <= 1)
            span = ValueSpan{start + typed.start, typed.length, typed.format};
        spans.push_back(span);
        if (end >= n || static_cast<int>(spans.size()) >= kMaxSpans) break;
        start = end + 1;
    }
    return spans;
}

std::vector<ValueSpan> findDelimitedValues(std::string_view line, char left, char right)
{
    std::vector<ValueSpan> spans;
    const int n = consideredLength(line);
    int i = 0;
    while (static_cast<int>(spans.size()) < kMaxSpans) {
        while (i < n && line[i] != left) ++i;
        if (i >= n) break;
        const int valueStart = i + 1;
        int j = valueStart;
        // Blanks after the delimiter are skipped, up to the right delimiter: a key
        // without a value ("user= host=x") has an empty value, not the next pair.
        while (j < n && static_cast<unsigned char>(line[j]) <= 32 && line[j] != right) ++j;
        if (j >= n) break;
        bool quoted = false;
        while (j < n) {
            const char c = line[j];
            if (c == '"') quoted = !quoted;
            else if (c == right && !quoted) break;
            else if (static_cast<unsigned char>(c) < 32) break;
            ++j;
        }
        spans.push_back({valueStart, j - valueStart, FF_VARIABLE_STRING});
        i = j;
    }
    return spans;
}

std::vector<FieldDef> buildTypedFields(const std::vector<ValueSpan>& spans, const PredefinedDefaults& defaults)
{
    std::vector<FieldDef> fields;
    int ips = 0, times = 0, dates = 0;
    for (const ValueSpan& span : spans) {
        if (static_cast<int>(fields.size()) >= kMaxFields) break;
        FieldDef f = newField(span, defaults);
        const char* kind;
        int* counter;
        if (span.format == FF_IPV4) {
            kind = "IPV4";
            counter = &ips;
        } else if (span.format == FF_TIME_HMS || span.format == FF_TIME_AMPM) {
            kind = "Time";
            counter = &times;
        } else {
            kind = "Date";
            counter = &dates;
        }
        // The second field of a kind is numbered 3, the third 4, and so on.
        const int seen = (*counter)++;
        if (seen == 0) std::snprintf(f.Name, sizeof f.Name, "%s", kind);
        else std::snprintf(f.Name, sizeof f.Name, "%s %d", kind, seen + 2);
        fields.push_back(f);
    }
    return fields;
}

std::vector<FieldDef> buildSeparatorFields(std::string_view line, const std::vector<ValueSpan>& spans,
                                           const PredefinedDefaults& defaults, const char* wordSeparators)
{
    std::vector<FieldDef> fields;
    int i = 0;
    for (const ValueSpan& span : spans) {
        if (static_cast<int>(fields.size()) >= kMaxFields) break;
        FieldDef f = newField(span, defaults);
        f.SepNum = i;
        std::string_view text = spanText(line, span);
        if (const int key = keyLength(text); key > 0 && span.format == FF_VARIABLE_STRING) {
            // A column written as key=value: the field is named after the key, its
            // span is the value, and the value proposes the format.
            size_t b = 0;
            while (isBlank(text[b])) ++b;
            setName(f, text.substr(b, static_cast<size_t>(key) - 1 - b));
            f.iStart = span.start + key;
            text = text.substr(static_cast<size_t>(key));
            ValueSpan typed;
            if (!text.empty() && recogniseTypedValue(text.data(), static_cast<int>(text.size()), &typed) && typed.start <= 1) {
                f.Format = typed.format;
            } else {
                const int guessed = guessFieldFormat(text.data(), static_cast<int>(text.size()));
                f.Format = (guessed == FF_DECIMAL && !defaults.automaticRecognition) ? FF_VARIABLE_STRING : guessed;
            }
            fields.push_back(f);
            ++i;
            continue;
        }
        int guessed = FF_VARIABLE_STRING;
        if (span.format == FF_VARIABLE_STRING) {
            guessed = guessFieldFormat(text.data(), static_cast<int>(text.size()));
            f.Format = (guessed == FF_DECIMAL && defaults.automaticRecognition) ? FF_DECIMAL : FF_VARIABLE_STRING;
        }
        bool named = false;
        if (span.format == FF_VARIABLE_STRING && guessed == FF_VARIABLE_STRING && !text.empty()) {
            size_t b = 0, e = text.size();
            while (b < e && (isBlank(text[b]) || inSet(text[b], wordSeparators))) ++b;
            while (e > b && (isBlank(text[e - 1]) || inSet(text[e - 1], wordSeparators))) --e;
            const std::string_view name = text.substr(b, e - b);
            if (name.size() >= 2 && name.size() <= 32 && CheckName(name) == NameFault::None) {
                setName(f, name);
                named = true;
            }
        }
        if (!named) std::snprintf(f.Name, sizeof f.Name, "Field-%d", i + 1);
        fields.push_back(f);
        ++i;
    }
    return fields;
}

std::vector<FieldDef> buildDelimitedFields(std::string_view line, const std::vector<ValueSpan>& spans,
                                           const PredefinedDefaults& defaults, const char* wordSeparators,
                                           const std::vector<std::string>& lines)
{
    std::vector<FieldDef> fields;
    const char left = defaults.leftDelimiter, right = defaults.rightDelimiter;
    const int count = static_cast<int>(spans.size());
    for (int a = 1; a <= count && a <= kMaxFields; ++a) {
        const ValueSpan& span = spans[static_cast<size_t>(a - 1)];
        FieldDef f = newField(span, defaults);
        const std::string_view text = spanText(line, span);
        const int guessed = guessFieldFormat(text.data(), static_cast<int>(text.size()));
        f.Format = (guessed == FF_DECIMAL && !defaults.automaticRecognition) ? FF_VARIABLE_STRING : guessed;
        f.WordCount = 0;

        // The label: the word before the left delimiter (and the blanks before it).
        char label[64] = {};
        int keyFrom = -1;        // where the key begins in the line, when there is one
        int j = span.start - 2;  // the character before the left delimiter
        while (j >= 0 && j < static_cast<int>(line.size()) && (line[j] == ' ' || line[j] == '\t')) --j;
        if (j >= 0 && j < static_cast<int>(line.size()) && line[j] != right) {
            int b = j;
            while (b > 0 && line[b - 1] != right && line[b - 1] != left && !inSet(line[b - 1], wordSeparators)) --b;
            keyFrom = b;
            int n = j - b + 1;
            if (n > 63) n = 63;
            std::memcpy(label, line.data() + b, static_cast<size_t>(n));
            label[n] = '\0';
            // Every character the name rule refuses becomes '_', so that the field's
            // name is one the Field dialog accepts as it stands.
            for (int k = 0; k < n;) {
                const size_t len = NameCharLength(std::string_view(label, static_cast<size_t>(n)), static_cast<size_t>(k));
                const bool refused = len == 0 || label[k] == ',' || label[k] == ';' || (k == 0 && label[k] == ' ');
                if (refused) label[k] = '_';
                k += refused ? 1 : static_cast<int>(len);
            }
        }
        if (label[0] != '\0') setName(f, label);
        else std::snprintf(f.Name, sizeof f.Name, "Field-%d", a);
        // The prefix names the key ("user="): a line without the key has no value of the
        // field, never the value of the next key, and the key is found wherever it stands.
        // Without a label, the delimiter alone.
        const std::string key = keyFrom >= 0 ? keyPrefix(line, keyFrom, span.start) : std::string();
        if (!key.empty() && key.size() <= 63) {
            std::memcpy(f.Prefix, key.data(), key.size());
            f.Prefix[key.size()] = '\0';
        } else {
            f.Prefix[0] = left;
            f.Prefix[1] = '\0';
        }
        // A text reads as many words as the sample's value has: the key's own value, up
        // to the right delimiter, whether the key ends the line or not. Only a value of
        // several words (a quoted text) that another pair follows ends at the delimiter.
        // One word ends at the right delimiter, a blank or a word separator; the right
        // delimiter as suffix also ends an empty value, where no line around ends with it.
        const bool keyed = keyNamedBy(f.Prefix);
        if (f.Format == FF_VARIABLE_STRING && keyed) {
            // After a key, text runs to the next key or the line's end, as
            // its free text does on other lines ("msg=disk is full n=2").
            f.WordCount = 0;
        } else if (f.Format == FF_VARIABLE_STRING) {
            const int words = countWords(text, wordSeparators, right);
            const char delimiter[2] = {right, '\0'};
            bool suffix = a != count && (words > 1 || !isBlank(right));
            if (suffix && words <= 1)
                suffix = !keyValueEndsALine(f.Prefix, delimiter, lines) &&
                         !keyValueEndsALine(f.Prefix, delimiter, {std::string(line)});
            if (suffix) {
                f.Suffix[0] = right;
                f.Suffix[1] = '\0';
            } else {
                f.WordCount = words > 1 ? words : 1;
            }
        }
        // Mandatory only where the lines around all read a value of the key,
        // as the Field dialog proposes it: else the lines without it would
        // drop out.
        if (f.Mandatory != 0 && keyed && !readsOnEveryLine(f, wordSeparators, line, lines)) f.Mandatory = 0;
        fields.push_back(f);
    }
    return fields;
}

PredefinedResult predefineFields(std::string_view line, const PredefinedRequest& request,
                                 const std::vector<std::string>& lines)
{
    PredefinedResult result;
    const int n = memberLength(request.wordSeparators);
    if (n == 0) {
        std::memcpy(result.wordSeparators, " ;", 3);
    } else {
        std::memcpy(result.wordSeparators, request.wordSeparators, static_cast<size_t>(n < 31 ? n : 31));
    }
    result.separator = 0;
    switch (request.mode) {
    case PREDEF_TYPE:
        result.fields = buildTypedFields(findTypedValues(line), request.defaults);
        break;
    case PREDEF_SEPARATOR: {
        const std::vector<ValueSpan> columns = splitBySeparator(line, request.fieldSeparator);
        if (request.fieldSeparator != 0 && allKeyed(line, columns)) {
            // Every column a key=value pair: a column is no place of a key, as a key
            // may be missing or empty on other lines. Each field is found by its key
            // (as Delimiter mode with '=' and the separator proposes them), so that it
            // reads its own key's value on every line, without the key.
            PredefinedDefaults keyed = request.defaults;
            keyed.leftDelimiter = '=';
            keyed.rightDelimiter = request.fieldSeparator;
            addWordSeparator(result.wordSeparators, request.fieldSeparator);
            result.fields = buildDelimitedFields(line, findDelimitedValues(line, '=', request.fieldSeparator), keyed,
                                                 result.wordSeparators, lines);
            break;
        }
        result.separator = request.fieldSeparator;
        result.fields = buildSeparatorFields(line, columns, request.defaults, result.wordSeparators);
        break;
    }
    case PREDEF_DELIMITER:
        // A text reads words up to the right delimiter: it separates words as well.
        addWordSeparator(result.wordSeparators, request.defaults.rightDelimiter);
        result.fields = buildDelimitedFields(
            line, findDelimitedValues(line, request.defaults.leftDelimiter, request.defaults.rightDelimiter),
            request.defaults, result.wordSeparators, lines);
        break;
    default:
        break;
    }
    return result;
}
