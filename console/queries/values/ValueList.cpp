#include "console/queries/values/ValueList.h"

#include "common/logformat/ValueConvert.h"

#include "common/logformat/ConditionTests.h"
#include "common/logformat/FieldFormats.h"
#include "common/logformat/LineSplitter.h"
#include "common/logformat/ValueCompare.h"
#include "common/platform/AsciiLowered.h"
#include "common/platform/RegularFile.h"
#include "console/frame/SharedHelpers.h"
#include "console/queries/values/OperandText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace {

// The distinct texts of a list for look-ups by whole text: open addressing
// over the texts' indexes, at most half full, each text's hash kept beside
// its index so that a look-up compares bytes only where the hashes agree. A
// node-based set costs a cache miss per node on each of a line's look-ups.
class TextSet {
public:
    void Build(const std::vector<std::string>& texts)
    {
        size_t size = 16;
        while (size < 2 * texts.size())
            size *= 2;
        m_slots.assign(size, Slot{0, 0});
        m_mask = size - 1;
        for (size_t i = 0; i < texts.size(); ++i) {
            const size_t hash = Hash(texts[i]);
            size_t at = hash & m_mask;
            while (m_slots[at].index != 0 && !Holds(m_slots[at], hash, texts[i], texts))
                at = (at + 1) & m_mask;
            if (m_slots[at].index == 0)
                m_slots[at] = Slot{static_cast<uint32_t>(hash), static_cast<uint32_t>(i + 1)};
        }
    }
    // Whether `t` is one of `texts`, the texts the set was built from.
    bool Contains(std::string_view t, const std::vector<std::string>& texts) const
    {
        const size_t hash = Hash(t);
        for (size_t at = hash & m_mask; m_slots[at].index != 0; at = (at + 1) & m_mask)
            if (Holds(m_slots[at], hash, t, texts))
                return true;
        return false;
    }

private:
    struct Slot {
        uint32_t hash;    // the text's hash, cut
        uint32_t index;   // into the texts, + 1; 0: empty
    };
    // Eight bytes at a time, inline: a line's look-up hashes its value, short
    // as a host name mostly, and the library's hash costs a call.
    static size_t Hash(std::string_view t)
    {
        constexpr uint64_t kMul = 0xFF51AFD7ED558CCDull;
        uint64_t h = 0x9E3779B97F4A7C15ull ^ t.size();
        size_t i = 0;
        for (; i + 8 <= t.size(); i += 8) {
            uint64_t w;
            std::memcpy(&w, t.data() + i, 8);
            h = (h ^ w) * kMul;
            h ^= h >> 32;
        }
        h = (h ^ ascii_lowered_detail::ShortWord(t.data() + i, t.size() - i)) * kMul;
        h ^= h >> 33;
        h *= kMul;
        return static_cast<size_t>(h ^ (h >> 33));
    }
    static bool Holds(const Slot& s, size_t hash, std::string_view t, const std::vector<std::string>& texts)
    {
        return s.hash == static_cast<uint32_t>(hash) && texts[s.index - 1] == t;
    }
    std::vector<Slot> m_slots = std::vector<Slot>(1, Slot{0, 0});   // one empty slot until built
    size_t m_mask = 0;
};

} // namespace

struct ValueListEntries {
    bool text = false;
    std::vector<std::string> texts;        // lower-cased, in file order
    std::vector<int64_t> numbers;          // the numbers the entries stand for, in file order
    TextSet textSet;                       // of `texts`
    std::vector<size_t> lengths;           // distinct text lengths, ascending
    std::unordered_set<int64_t> numberSet;
    // The entries past 64 bits (Decimal and Hexadecimal Values), by wideNumberKey:
    // each the number its digits write, never the limit of 64 bits.
    std::unordered_set<std::string> widerSet;
    std::vector<bool> wider;               // per entry of `numbers`: it is in widerSet
    bool pastAbove = false;                // an entry past what a 32-bit word holds, above
    bool pastBelow = false;                // below

    void Index()
    {
        textSet.Build(texts);
        for (const std::string& t : texts)
            lengths.push_back(t.size());
        std::sort(lengths.begin(), lengths.end());
        lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
        // (The entries past 64 bits are in widerSet, never at the limit they are held at here.)
        for (size_t k = 0; k < numbers.size(); ++k)
            if (k >= wider.size() || !wider[k])
                numberSet.insert(numbers[k]);
    }
    bool HasText(std::string_view t) const { return textSet.Contains(t, texts); }
};

namespace {

// Lists this short are walked entry by entry; longer ones through the hashes.
constexpr size_t kWalkedEntries = 8;

bool ReadWhole(const std::string& path, std::string& out, ValueList::LoadStatus& status, std::string& refusal)
{
    status = ValueList::LoadStatus::CannotOpen;
    const int fd = OpenRegularFileRead(path, &refusal);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && static_cast<uint64_t>(st.st_size) > ValueList::kMaxFileBytes) {
        status = ValueList::LoadStatus::TooLarge;
        ok = false;
    }
    if (ok) {
        out.clear();
        out.reserve(static_cast<size_t>(st.st_size));
        char buffer[65536];
        while (true) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            out.append(buffer, static_cast<size_t>(n));
            if (out.size() > ValueList::kMaxFileBytes) {   // grew while being read
                status = ValueList::LoadStatus::TooLarge;
                ok = false;
                break;
            }
        }
    }
    ::close(fd);
    if (ok)
        status = ValueList::LoadStatus::Ok;
    return ok;
}

// Entries of a date, time or date-time field, read as the split reads a value
// of the field's format in a line of the log (the entry is the line's one
// column). Built once for a file.
class LoggedTimeReader {
public:
    explicit LoggedTimeReader(int format)
    {
        m_field.Format = format;
        std::strncpy(m_field.Name, "v", sizeof m_field.Name - 1);
        m_format.head = &m_field;
        m_format.separator = '\x1f';   // a byte no entry holds: the entry is the one column
        m_plan = compileSplitPlan(&m_format);
    }
    LoggedTimeReader(const LoggedTimeReader&) = delete;   // the format points at its own field
    LoggedTimeReader& operator=(const LoggedTimeReader&) = delete;
    // The time `entry` stands for, in 64 bits (past 2038 and before 1970
    // too). False when the split finds no such value or the value it finds
    // is not the whole entry.
    bool Read(std::string_view entry, int64_t& out)
    {
        if (!m_plan || entry.empty() || entry.size() > static_cast<size_t>(kMaxValueLength))
            return false;
        m_line.assign(entry);
        if (applySplitPlan(m_plan.get(), m_line.data(), static_cast<int>(m_line.size()), m_parsed.get()) <= 0)
            return false;
        const FieldValue& v = m_parsed->values[0];
        if (v.text != m_line.data() || v.length != static_cast<int32_t>(m_line.size()))
            return false;
        out = foundValueNumber(v, m_field.Format);
        return true;
    }

private:
    FieldDef m_field;
    LogFormat m_format;
    SplitPlanPtr m_plan;
    std::string m_line;
    std::unique_ptr<ParsedLine> m_parsed = std::make_unique<ParsedLine>();
};

// The number an entry of a value file stands for in a field of `type`, read in
// the field's own notation, as the log holds its values: a Decimal Value's
// optional sign and digits, a Hexadecimal Value's digits (with or without
// "0x"), a dotted address, a date or time as the split reads it (an Event, which
// no line holds as a text, as its statement is typed: mm/dd/yyyy hh:mm:ss).
// False when the entry is no such value.
bool ReadEntryNumber(std::string_view entry, int32_t type, std::optional<LoggedTimeReader>& times, int64_t& n)
{
    switch (type) {
    case FF_DECIMAL:
    case FF_HEXADECIMAL:
        return readNumberOperand(entry, type, n);
    case FF_IPV4:
        return readConditionOperandNumber(std::string(entry).c_str(), FF_IPV4, n) == OperandCheck::Ok;
    case FF_EVENT:
        return readConditionOperandNumber(std::string(entry).c_str(), FF_TIMESTAMP, n) == OperandCheck::Ok;
    case FF_DATE_DMY: case FF_DATE_MDY: case FF_DATE_YMD: case FF_DATE_DMONY: case FF_DATE_MONDY:
    case FF_DATE_YMOND: case FF_DATE_DMON: case FF_DATE_MOND: case FF_TIME_HMS: case FF_TIME_AMPM:
    case FF_TIME_HM: case FF_DATETIME_COMPACT: case FF_TIMESTAMP:
        if (!times)
            times.emplace(type);
        return times->Read(entry, n);
    default:
        return false;
    }
}

} // namespace

std::vector<std::string_view> ValueFilePieces(std::string_view content, std::vector<size_t>* lines)
{
    std::vector<std::string_view> pieces;
    size_t lineNumber = 0;
    size_t lineStart = 0;
    while (lineStart < content.size()) {
        size_t lineEnd = content.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = content.size();
        ++lineNumber;
        for (size_t p = lineStart; p < lineEnd; p += ValueList::kPieceBytes) {
            std::string_view piece = content.substr(p, std::min(ValueList::kPieceBytes, lineEnd - p));
            while (!piece.empty() && static_cast<unsigned char>(piece.back()) <= 32)
                piece.remove_suffix(1);
            if (!piece.empty()) {
                pieces.push_back(piece);
                if (lines)
                    lines->push_back(lineNumber);
            }
        }
        lineStart = lineEnd + 1;
    }
    return pieces;
}

bool ValueList::ModeTakesFile(int32_t mode)
{
    return mode == VL_EQUAL || mode == VL_DIFFERENT || (mode >= VL_CONTAINS && mode <= VL_ENDS_WITH);
}

ValueList::LoadStatus ValueList::Load(std::string* message)
{
    std::string content;
    LoadStatus status = LoadStatus::CannotOpen;
    auto entries = std::make_shared<ValueListEntries>();
    entries->text = IsText();
    std::string refusal;
    if (!ReadWhole(text1, content, status, refusal)) {
        if (message)
            *message = WithRefusal((status == LoadStatus::TooLarge ? "The statement file is too large : "
                                                                   : "Cannot open the statement file : ") +
                                       text1,
                                   refusal);
        m_list = std::move(entries);   // empty: a lookup finds nothing
        return status;
    }
    std::optional<LoggedTimeReader> times;
    std::vector<size_t> lines;
    const std::vector<std::string_view> pieces = ValueFilePieces(content, &lines);
    for (size_t k = 0; k < pieces.size(); ++k) {
        const std::string_view piece = pieces[k];
        if (entries->text) {
            std::string t(piece);
            LowerAsciiInPlace(t);
            value1 = static_cast<int32_t>(t.size());
            entries->texts.push_back(std::move(t));
            continue;
        }
        // Each entry is the number it stands for, in 64 bits (never held at
        // the limit of the field's word): a value compares with it as the
        // number it is (foundValueNumber). An entry that does not read refuses
        // the file: a list without it would answer as if it were not there.
        std::string_view entry = piece;
        while (!entry.empty() && static_cast<unsigned char>(entry.front()) <= 32)
            entry.remove_prefix(1);
        int64_t n = 0;
        const bool read = ReadEntryNumber(entry, type, times, n);
        if (read && (type == FF_DECIMAL || type == FF_HEXADECIMAL)) {
            // A number of any length is the number its digits write.
            size_t end = entry.size();
            while (end > 0 && static_cast<unsigned char>(entry[end - 1]) <= 32) --end;
            const WideNumber wide = wideOperandOf(entry.substr(0, end), type);
            if (!wide.fits64()) {
                entries->widerSet.insert(wideNumberKey(wide));
                entries->numbers.push_back(wide.held64());
                entries->wider.resize(entries->numbers.size());
                entries->wider.back() = true;
                (wide.negative ? entries->pastBelow : entries->pastAbove) = true;
                continue;
            }
        }
        if (!read) {
            if (message) {
                const char* name = fieldFormatName(type);
                *message = "The statement file holds a value that is not a " +
                           std::string(name ? name : "value of the field") + " : " + text1 + ", line " +
                           std::to_string(lines[k]) + ": \"" + std::string(entry) + "\"";
            }
            m_list = std::make_shared<ValueListEntries>();   // empty: a lookup finds nothing
            return LoadStatus::BadEntry;
        }
        entries->numbers.push_back(n);
        const NumberRange range = numberRangeOf(type);
        if (n > range.high)
            entries->pastAbove = true;
        if (n < range.low)
            entries->pastBelow = true;
    }
    entries->Index();
    m_list = std::move(entries);
    return LoadStatus::Ok;
}

void ValueList::Free()
{
    m_list.reset();
}

size_t ValueList::Count() const
{
    if (!m_list)
        return 0;
    return m_list->text ? m_list->texts.size() : m_list->numbers.size();
}

bool ValueList::ListPastWord(bool above) const
{
    return m_list && !m_list->text && (above ? m_list->pastAbove : m_list->pastBelow);
}

std::vector<std::string> ValueList::TextValues() const
{
    return m_list ? m_list->texts : std::vector<std::string>{};
}

std::vector<int64_t> ValueList::NumberValues() const
{
    return m_list ? m_list->numbers : std::vector<int64_t>{};
}

bool ValueList::Match(const FieldValue& value) const
{
    return IsText() ? MatchText(value) : MatchNumber(value);
}

bool ValueList::MatchNumber(const FieldValue& value) const
{
    if (m_list && (mode == VL_EQUAL || mode == VL_DIFFERENT)) {
        // The entries are the numbers they stand for, and so is the value,
        // past its word too (a Decimal Value past 32 bits, a date past 2038).
        bool found;
        // (A value past 64 bits is no entry of 64 bits: only its word, at a limit, says it may be one.)
        if ((type == FF_DECIMAL && (value.value == INT32_MAX || value.value == INT32_MIN)) ||
            (type == FF_HEXADECIMAL && value.value == -1)) [[unlikely]] {
            const WideNumber wide = foundValueWide(value, type);
            found = wide.fits64() ? m_list->numberSet.count(wide.held64()) != 0
                                  : m_list->widerSet.count(wideNumberKey(wide)) != 0;
        } else {
            found = m_list->numberSet.count(foundValueNumber(value, type)) != 0;
        }
        return mode == VL_EQUAL ? found : !found;
    }
    const CompareOp op = compareOpOfCode(mode - 1);
    if (op == CompareOp::Unknown || isTextSearchOp(op))
        return true;
    if (pastWord) [[unlikely]] {
        // A number of any length compares as the number its digits write.
        if (type == FF_DECIMAL || type == FF_HEXADECIMAL)
            return compareFoundWide(op, type, value, conditionOperandWide(operand1, type),
                                    conditionOperandWide(operand2, type));
        return compareFoundNumber(op, type, value, number1, number2);
    }
    return compareFoundValue(op, type, value, value1, value2);
}

bool ValueList::SetNumberOperands(const std::string& first, const std::string& second)
{
    // The event's statement is typed in the date-and-time form.
    const int32_t format = type == FF_EVENT ? FF_TIMESTAMP : type;
    int32_t words[2] = {0, 0};
    int64_t numbers[2] = {0, 0};
    const std::string* texts[2] = {&first, &second};
    for (int k = 0; k < 2; ++k) {
        if (k == 1 && second.empty())
            break;
        if (readConditionOperandNumber(texts[k]->c_str(), format, numbers[k]) != OperandCheck::Ok ||
            readConditionOperand(texts[k]->c_str(), format, words[k]) != OperandCheck::Ok)
            return false;
    }
    value1 = words[0];
    value2 = words[1];
    number1 = numbers[0];
    number2 = numbers[1];
    operand1 = first;
    operand2 = second;
    // (Addresses and hexadecimal values are unsigned: their words read back by wordNumber.)
    const WordOrder order = wordOrderOf(format);
    pastWord = number1 != wordNumber(order, value1) || number2 != wordNumber(order, value2);
    return true;
}

bool ValueList::MatchText(const FieldValue& value) const
{
    const size_t fullLength = value.text && value.length > 0 ? static_cast<size_t>(value.length) : 0;
    char lowered[kMaxValueLength + 1];
    const size_t kept = std::min<size_t>(fullLength, sizeof lowered);
    CopyAsciiLowered(lowered, value.text, kept);
    const std::string_view t(lowered, kept);
    const CompareOp op = compareOpOfCode(mode - 1);

    if (m_list) {
        const ValueListEntries& e = *m_list;
        // Whether one entry of the list passes the operator: short lists are
        // walked entry by entry, longer ones looked up by the value's parts.
        const auto anyEntry = [&](CompareOp entryOp, auto part) {
            if (e.texts.size() <= kWalkedEntries) {
                for (const std::string& entry : e.texts)
                    if (compareText(entryOp, t, entry))
                        return true;
                return false;
            }
            for (size_t len : e.lengths) {
                if (len > t.size())
                    break;
                if (part(len))
                    return true;
            }
            return false;
        };
        switch (op) {
        case CompareOp::Equal:
        case CompareOp::Different: {
            const bool found = fullLength == t.size() && e.HasText(t);
            return op == CompareOp::Equal ? found : !found;
        }
        case CompareOp::Contains:
        case CompareOp::Misses: {
            const bool found = anyEntry(CompareOp::Contains, [&](size_t len) {
                for (size_t p = 0; p + len <= t.size(); ++p)
                    if (e.HasText(t.substr(p, len)))
                        return true;
                return false;
            });
            return op == CompareOp::Contains ? found : !found;
        }
        case CompareOp::StartsWith:
            return anyEntry(op, [&](size_t len) { return e.HasText(t.substr(0, len)); });
        case CompareOp::EndsWith:
            return anyEntry(op, [&](size_t len) { return e.HasText(t.substr(t.size() - len)); });
        default:
            break;
        }
    }
    if (op == CompareOp::Unknown || op == CompareOp::IpMask)
        return true;
    return compareText(op, t, text1, text2);
}
