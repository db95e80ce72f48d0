/*
 * Keeps the statements by slot and tests parsed lines against them. ListFields lays out the slots
 * from a format and ties each to its value's position in the line; SetStatement then fills them.
 * LoadStatementFiles has to come before a run, since it also counts the active statements by which
 * MatchLine stops early; FreeStatementFiles drops the loaded values afterwards. Slots from the
 * listed count on are kept empty.
 */
#include "console/filters/FilterConditions.h"

#include "common/logformat/ConditionTests.h"
#include "common/logformat/ValueCompare.h"
#include "common/platform/AsciiLowered.h"
#include "common/platform/TimeUtil.h"
#include "console/frame/SharedHelpers.h"
#include "console/results/ResultStreams.h"

#include <algorithm>
#include <climits>
#include <charconv>
#include <cstdio>
#include <cstring>

const std::array<const char*, 14> kConditionModeNames = {
    "", "=", "#", ">", ">=", "<", "<=", "BETWEEN", "NOT BETWEEN", "CONTAINS", "MISSES", "STARTS WITH", "ENDS WITH",
    "IPMASK",
};

// Text operands are kept in lower case, with their byte lengths in value1 and value2; others are
// read as numbers. On false the old text1 and text2 stay, so Text() still shows them.
bool ConditionStatement::SetOperands(const std::string& first, const std::string& second)
{
    if (IsText()) {
        text1 = AsciiLowered(first);
        text2 = AsciiLowered(second);
        value1 = static_cast<int32_t>(text1.size());
        value2 = static_cast<int32_t>(text2.size());
        return true;
    }
    const bool two = mode == COND_BETWEEN || mode == COND_NOT_BETWEEN;
    if (two && second.empty())
        return false;
    // A second text typed for a one-operand mode is not read as a number, so it cannot fail the
    // statement.
    if (!SetNumberOperands(first, two ? second : std::string()))
        return false;
    text1 = first;
    text2 = second;
    return true;
}

std::string ConditionStatement::Text() const
{
    // Keeps the index below within the 14 names.
    if (mode <= COND_NONE || mode >= static_cast<int32_t>(kConditionModeNames.size()))
        return std::string();
    std::string text = kConditionModeNames[static_cast<size_t>(mode)];
    if (fromFile)
        return text + " file " + text1;
    text += " " + text1;
    if (mode == COND_BETWEEN || mode == COND_NOT_BETWEEN)
        text += " AND " + text2;
    return text;
}

void FilterConditions::ClearStatements()
{
    m_slots.fill(ConditionStatement{});
    for (auto& n : m_names)
        n.clear();
    m_slotCount = 0;
    m_listed = 0;
    m_active = 0;
}

const char* FilterConditions::FormatLabel(int32_t format)
{
    switch (format) {
    case FF_VARIABLE_STRING: return "String";
    case FF_DECIMAL: return "Decimal";
    case FF_HEXADECIMAL: return "Hexadecimal";
    case FF_IPV4: return "IP Addr";
    case FF_TIME_HMS:
    case FF_TIME_AMPM: return "Time";
    case FF_EVENT: return "Event";
    default: return "Date";
    }
}

void FilterConditions::ListFields(const LogFormat* format)
{
    auto keep = [this](int slot, int32_t type, const char* name, int field) {
        ConditionStatement& s = m_slots[static_cast<size_t>(slot)];
        // Operands were read by the old type, so a slot that changes type loses its statement.
        // Names are not compared: the statement stays with the slot.
        if (s.type != type)
            s = ConditionStatement{};
        s.type = type;
        m_names[static_cast<size_t>(slot)] = name;
        m_fieldIndex[static_cast<size_t>(slot)] = field;
    };
    keep(0, FF_EVENT, "[Filter Event]", -1);
    m_slotCount = 1;
    m_listed = 1;
    for (const FieldDef* f = format ? format->head : nullptr; f && m_slotCount < kSlots; f = f->next) {
        // Counted for unlisted fields too, which keeps the index right: with formats numbered 2,
        // 20 and 3, slot 1 gets index 0, and the third field, at a count of 4, gets slot 2 and
        // index 4 - 2 = 2.
        ++m_slotCount;
        if (f->Format >= 0 && f->Format < 16)
            keep(m_listed++, f->Format, f->Name, m_slotCount - 2);
    }
    // Leftovers of a longer format would otherwise be counted by CountStatements, which goes on to
    // the slot count.
    for (int k = m_listed; k < kSlots; ++k) {
        m_slots[static_cast<size_t>(k)] = ConditionStatement{};
        m_names[static_cast<size_t>(k)].clear();
    }
}

void FilterConditions::SetStatement(int slot, const ConditionStatement& statement)
{
    if (slot < 0 || slot >= m_listed)
        return;
    ConditionStatement& s = m_slots[static_cast<size_t>(slot)];
    const int32_t type = s.type;
    s = statement;
    s.type = type;
}

void FilterConditions::ResetStatement(int slot)
{
    if (slot < 0 || slot >= m_listed)
        return;
    const int32_t type = m_slots[static_cast<size_t>(slot)].type;
    m_slots[static_cast<size_t>(slot)] = ConditionStatement{};
    m_slots[static_cast<size_t>(slot)].type = type;
}

void FilterConditions::ResetAll()
{
    for (int k = 0; k < m_listed; ++k)
        ResetStatement(k);
}

int FilterConditions::CountStatements() const
{
    int n = 0;
    for (int k = 0; k < m_slotCount && k < kSlots; ++k)
        if (m_slots[static_cast<size_t>(k)].mode != COND_NONE)
            ++n;
    return n;
}

std::vector<std::string> FilterConditions::LoadStatementFiles()
{
    // The event's statement is counted too. Adding statements without coming back here would leave
    // MatchLine an old count, at which it could stop before the last statement.
    m_active = CountStatements();
    std::vector<std::string> messages;
    for (int k = 0; k < m_listed && k < kSlots; ++k) {
        ConditionStatement& s = m_slots[static_cast<size_t>(k)];
        if (s.mode == COND_NONE || !s.fromFile)
            continue;
        std::string message;
        if (s.Load(&message) != ValueList::LoadStatus::Ok)
            messages.push_back(message);
    }
    return messages;
}

void FilterConditions::FreeStatementFiles()
{
    for (ConditionStatement& s : m_slots)
        s.Free();
}

// A failed event statement leaves the line as it is; only a failed field statement changes its
// count and a length.
bool FilterConditions::MatchLine(ParsedLine& line) const
{
    const ConditionStatement& event = m_slots[0];
    if (event.mode != COND_NONE) {
        // A line without its date holds no statement on its event, as a value
        // not found holds none (the time 0 is a date like any other).
        if (line.event.eventTime == kNoEventTime)
            return false;
        FieldValue probe;
        probe.format = FF_TIMESTAMP;
        // Held at the word's limit beyond it, as a date value is (never
        // wrapped before 1970), with its seconds as the text of a stamp past
        // the word, so that it compares as the time it is.
        const time_t eventTime = line.event.eventTime;
        probe.value = TimeToTime32(eventTime);
        // Declared out here because probe.text points into it until Match has run. A time of
        // 3000000000 gives the value 2147483647 and this text, 10 bytes long.
        char seconds[24];
        if (static_cast<int64_t>(probe.value) != static_cast<int64_t>(eventTime)) [[unlikely]] {
            const int n = std::snprintf(seconds, sizeof seconds, "%lld", static_cast<long long>(eventTime));
            probe.text = seconds;
            probe.length = n;
        }
        if (!event.Match(probe))
            return false;
    }
    int passed = 0;
    for (int k = 1; k < m_listed && k < kSlots; ++k) {
        const ConditionStatement& s = m_slots[static_cast<size_t>(k)];
        if (s.mode == COND_NONE)
            continue;
        // Each slot tests its own field: fields of a format of 16 or more
        // have no slot, so slot k is not always value k - 1.
        const int field = m_fieldIndex[static_cast<size_t>(k)];
        if (field < 0 || field >= kMaxFields)
            continue;
        // This goes for "#" and MISSES too: a missing value passes no operator.
        FieldValue& v = line.values[field];
        // A value not found holds no statement, as in a query.
        if (v.length <= 0 || !s.Match(v)) {
            --line.count;
            v.length = 0;
            return false;
        }
        // passed leaves out the event, which m_active counts, so with a statement there the loop
        // runs to its end, with the same result.
        if (++passed == m_active)
            return true;
    }
    return true;
}

// A value known to lie above the word is still decided by "> 200", but not by BETWEEN 5 AND
// 3000000000, whose second operand lies past 2147483647 too.
bool FilterConditions::UndecidedPastWord(int field, bool above) const
{
    for (int k = 1; k < m_listed && k < kSlots; ++k) {
        const ConditionStatement& s = m_slots[static_cast<size_t>(k)];
        if (s.mode == COND_NONE || m_fieldIndex[static_cast<size_t>(k)] != field)
            continue;
        // A value file's entries past the word on that side (a date after 2038).
        if (s.HasList() && s.ListPastWord(above))
            return true;
        if (!s.pastWord)
            continue;
        const auto past = [above](int64_t n) { return above ? n > INT32_MAX : n < INT32_MIN; };
        const bool two = s.mode == COND_BETWEEN || s.mode == COND_NOT_BETWEEN;
        if (past(s.number1) || (two && past(s.number2)))
            return true;
    }
    return false;
}

int MapFieldsAsText(LogFormat& format, const std::string& source)
{
    // Counts the fields passed, changed or not.
    int count = 0;
    for (FieldDef* f = format.head; f; f = f->next, ++count)
        if (IsFieldMapped(format.Name, f->Name, source))
            f->Format = FF_VARIABLE_STRING;
    return count;
}
