// Bookmark list texts and the export of a class.
#include "console/charts/BookmarkText.h"

#include "common/logformat/EventTimeFormat.h"
#include "common/platform/FileOps.h"

#include <cstdio>
#include <ctime>

// Turns bookmark items and their rules into the text cells of a list, and writes a class's items
// out as binary records. BookmarkCellText picks the formatter for a column; the rule formatters
// take operator names from BookmarkOperatorName and build their operands with RuleOperandText or
// LocalTimeText. The word order and what the log holds of event times are passed in by the caller,
// since an item stores neither.
std::string RuleOperandText(int32_t word, WordOrder order)
{
    if (order != WordOrder::Unsigned)
        return std::to_string(word);
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<uint32_t>(word));
    return text;
}

std::string RuleValueText(const BookmarkRule& rule, WordOrder order)
{
    // A bookmark placed by hand has no rule: nothing to show.
    if (rule.valueOperator == 0)
        return std::string();
    const std::string op = BookmarkOperatorName(rule.valueOperator);
    // An empty name means an unknown code, as 0 has already returned above.
    if (op.empty())
        return "error";
    if (rule.valueOperator == BMOP_BETWEEN || rule.valueOperator == BMOP_NOT_BETWEEN)
        return op + " " + RuleOperandText(rule.firstValue, order) + " AND " + RuleOperandText(rule.secondValue, order);
    return op + " " + RuleOperandText(rule.firstValue, order);
}

namespace {

// Local time of the graph time word `t` (GraphTimeWord.h: unsigned, so that
// 2040 reads as 2040) as `format` cut to what the log holds.
std::string LocalTimeText(int32_t t, const char* format, EventTimeHolds eventTimes)
{
    if (eventTimes == EventTimeHolds::Nothing)
        return kNoEventTimeText;
    const std::string cut = eventTimeFormat(format, eventTimes);
    // Widening through uint32_t keeps late times positive: the word -2085978496 becomes
    // 2208988800, the start of 2040 in UTC, where a direct cast would give a date before 1970.
    const std::time_t v = static_cast<std::time_t>(static_cast<uint32_t>(t));
    std::tm tm{};
    char text[64] = {};
    // strftime returns 0 when the text does not fit, leaving the buffer's contents unspecified, so
    // the buffer must not be used then.
    if (cut.empty() || !localtime_r(&v, &tm) || !std::strftime(text, sizeof text, cut.c_str(), &tm))
        return std::string();
    return text;
}

} // namespace

std::string RuleDateText(const BookmarkRule& rule, EventTimeHolds eventTimes)
{
    if (rule.timeCondition == 0)
        return "no range value";
    // Unlike a value operator, a time operator of 0 gives "error" here, because the condition is
    // set but names no comparison.
    const std::string op = BookmarkOperatorName(rule.timeOperator);
    if (op.empty())
        return "error";
    const char* format = "%a %b %e %H:%M:%S %Y";
    if (rule.timeOperator == BMOP_BETWEEN || rule.timeOperator == BMOP_NOT_BETWEEN)
        return op + " " + LocalTimeText(rule.firstTime, format, eventTimes) + " AND " +
               LocalTimeText(rule.secondTime, format, eventTimes);
    return op + " " + LocalTimeText(rule.firstTime, format, eventTimes);
}

std::string BookmarkDateText(int32_t time, EventTimeHolds eventTimes)
{
    return LocalTimeText(time, "%d/%m/%Y %H:%M:%S", eventTimes);
}

std::string BookmarkValueText(int32_t value, WordOrder order)
{
    // Tested before the order, so the word ffffffff shows as blank in an unsigned graph too, not
    // as 4294967295.
    if (value == -1)
        return " ";
    return order == WordOrder::Unsigned ? std::to_string(static_cast<uint32_t>(value)) : std::to_string(value);
}

std::string BookmarkCellText(const BookmarkItem& item, int column, EventTimeHolds eventTimes, WordOrder order)
{
    switch (column) {
    case 0: return std::to_string(item.id);
    case 1: return item.name;
    case 2: return BookmarkDateText(item.time, eventTimes);
    case 3: return BookmarkValueText(item.value, order);
    case 4: return RuleValueText(item.rule, order);
    case 5: return RuleDateText(item.rule, eventTimes);
    default: return "error";
    }
}

bool ExportBookmarks(const BookmarkStore::Collection& items, const std::filesystem::path& file, std::string* error)
{
    std::string bytes;
    bytes.reserve(items.size() * 8);
    for (const auto& [time, item] : items) {
        // Eight bytes in the machine's own byte order; the multimap's unsigned time keys give the
        // record order.
        const int32_t record[2] = {item.time, item.value};
        bytes.append(reinterpret_cast<const char*>(record), sizeof record);
    }
    AtomicFileWriter writer(file);
    writer.namedOutput();
    std::error_code ec;
    // The chain stops at the first step that fails, so ec still holds that step's error for the
    // message below.
    if (writer.open(ec) && writer.write(bytes, ec) && writer.commit(ec))
        return true;
    writer.abort();
    if (error)
        *error = writer.failureText(ec);
    return false;
}

std::vector<std::string> ValueOperatorsFor(int32_t graphType)
{
    if (graphType == 2 || graphType == 5)
        return {"=", "#"};
    return {"=", "#", ">", ">=", "<", "<=", "BETWEEN", "NOT BETWEEN"};
}
