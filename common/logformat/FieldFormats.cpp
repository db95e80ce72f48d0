/*
 * Names the field formats, finds values of a format in a text, and turns found texts into numbers
 * and local times. A line's values go through convertCounted, which hands date formats down to
 * parseFieldDate and localMidnight and notes the date in LineTimes; lineEventTime then joins the
 * noted date and time of day, so it has to come after the line's conversions. Local times are kept
 * in per-thread caches tied to one value of g_timeEpoch, and resetTimeCaches outdates them by
 * raising it. Dates without a year also depend on the reference month in g_compileDate.
 */
#include "common/logformat/FieldFormats.h"

#include <vector>

#include <atomic>
#include <cstring>

#include "common/logformat/TextClass.h"
#include "common/logformat/ValueConvert.h"
#include "common/logformat/ValueScan.h"
#include "common/platform/TimeUtil.h"

using namespace logformat_text;
using namespace logformat_scan;
using namespace logformat_convert;

namespace {

struct FormatRow {
    int code;
    const char* name;
    const char* shortName;
};

// Searched from the top by code or by full name. Short names repeat from row to row, so they can't
// lead back to a code.
constexpr FormatRow kFormats[] = {
    {FF_VARIABLE_STRING, "Variable String", "String"},
    {FF_DECIMAL, "Decimal Value", "Decimal"},
    {FF_HEXADECIMAL, "Hexadecimal Value", "Hexadecimal Value"},
    {FF_IPV4, "IP V4 Address", "IP Addr"},
    {FF_DATE_DMY, "dd mm yyyy", "Date"},
    {FF_DATE_MDY, "mm dd yyyy", "Date"},
    {FF_DATE_YMD, "yyyy mm dd", "Date"},
    {FF_DATETIME_COMPACT, "YYYYmmddHHmmss", ""},
    {FF_TIME_HMS, "hh:mm:ss", "Time"},
    {FF_DATE_DMONY, "dd MMM yyyy", "Date"},
    {FF_DATE_MONDY, "MMM dd yyyy", "Date"},
    {FF_DATE_YMOND, "yyyy MMM dd", "Date"},
    {FF_TIMESTAMP, "Time Stamp", "Time stamp"},
    {FF_TIME_AMPM, "hh:mm:ss (AM/PM)", "Time"},
    {FF_DATE_DMON, "dd MMM", "Date"},
    {FF_DATE_MOND, "MMM dd", "Date"},
    {FF_TIME_HM, "hh:mm", "Time"},
    {FF_FIXED_STRING, "Fixed String", "Fixed String"},
    {FF_EVENT, "Event", "Event"},
    {FF_GROUP_TIME, "Time", "Time"},
    {FF_GROUP_DATE, "Date", "Date"},
    {FF_GROUP_DATETIME, "Date/Time", "Date/Time"},
};

// Effective length of a scanner's input: at most 255 characters, up to a NUL.
inline int scanLength(const char* text, int length)
{
    // Null and empty input both give length 0, which publicScan reports as nothing found.
    if (text == nullptr || length <= 0) return 0;
    if (length > kScanCopy) length = kScanCopy;
    const void* nul = std::memchr(text, '\0', static_cast<size_t>(length));
    return nul ? static_cast<int>(static_cast<const char*>(nul) - text) : length;
}

// The scanner is a template argument, so each wrapper below is a plain function whose address
// valueScanner can return.
template <BoundedScanner S>
int publicScan(const char* text, int length, const char** start)
{
    const int n = scanLength(text, length);
    if (n == 0) return 0;
    int s = 0;
    const int len = S(text, n, s);
    // *start is written on success only; after a result of 0 the caller's pointer still has its
    // old value.
    if (len > 0 && start) *start = text + s;
    return len;
}

}  // namespace

// ---- names --------------------------------------------------------------------

const char* fieldFormatName(int code)
{
    for (const FormatRow& row : kFormats)
        if (row.code == code) return row.name;
    return nullptr;
}

// Only full names match, and case counts: "Date" gives FF_GROUP_DATE, although the day formats
// carry it as their short name.
int fieldFormatCode(const char* name)
{
    if (name == nullptr) return 0;
    for (const FormatRow& row : kFormats)
        if (std::strcmp(row.name, name) == 0) return row.code;
    return 0;
}

const char* fieldTypeShortName(int code)
{
    for (const FormatRow& row : kFormats)
        if (row.code == code) return row.shortName;
    return "";
}

// ---- scanners -----------------------------------------------------------------

int scanDecimal(const char* t, int l, const char** s) { return publicScan<decimalIn>(t, l, s); }
int scanIpV4(const char* t, int l, const char** s) { return publicScan<ipV4In>(t, l, s); }
int scanDateDmy(const char* t, int l, const char** s) { return publicScan<dateDmyIn>(t, l, s); }
int scanDateMdy(const char* t, int l, const char** s) { return publicScan<dateMdyIn>(t, l, s); }
int scanDateYmd(const char* t, int l, const char** s) { return publicScan<dateYmdIn>(t, l, s); }
int scanDateTimeCompact(const char* t, int l, const char** s) { return publicScan<dateTimeCompactIn>(t, l, s); }
int scanTimeHms(const char* t, int l, const char** s) { return publicScan<timeHmsIn>(t, l, s); }
int scanDateDMonY(const char* t, int l, const char** s) { return publicScan<dateDMonYIn>(t, l, s); }
int scanDateMonDY(const char* t, int l, const char** s) { return publicScan<dateMonDYIn>(t, l, s); }
int scanDateYMonD(const char* t, int l, const char** s) { return publicScan<dateYMonDIn>(t, l, s); }
int scanTimeStamp(const char* t, int l, const char** s) { return publicScan<timeStampIn>(t, l, s); }
int scanTimeAmPm(const char* t, int l, const char** s) { return publicScan<timeAmPmIn>(t, l, s); }
int scanDateDMon(const char* t, int l, const char** s) { return publicScan<dateDMonIn>(t, l, s); }
int scanDateMonD(const char* t, int l, const char** s) { return publicScan<dateMonDIn>(t, l, s); }
int scanTimeHm(const char* t, int l, const char** s) { return publicScan<timeHmIn>(t, l, s); }

// Formats such as FF_VARIABLE_STRING and FF_HEXADECIMAL give nullptr, which a caller has to test
// for before calling through the result.
ValueScanner valueScanner(int format)
{
    switch (format) {
    case FF_DECIMAL: return scanDecimal;
    case FF_IPV4: return scanIpV4;
    case FF_DATE_DMY: return scanDateDmy;
    case FF_DATE_MDY: return scanDateMdy;
    case FF_DATE_YMD: return scanDateYmd;
    case FF_DATETIME_COMPACT: return scanDateTimeCompact;
    case FF_TIME_HMS: return scanTimeHms;
    case FF_DATE_DMONY: return scanDateDMonY;
    case FF_DATE_MONDY: return scanDateMonDY;
    case FF_TIMESTAMP: return scanTimeStamp;
    case FF_TIME_AMPM: return scanTimeAmPm;
    case FF_DATE_DMON: return scanDateDMon;
    case FF_DATE_MOND: return scanDateMonD;
    case FF_TIME_HM: return scanTimeHm;
    default: return nullptr;
    }
}

const char* scanFieldValue(const char* text, int length, int format, int* outLength)
{
    int n = 0;
    // Cleared before the first return, so a nullptr result comes with length 0.
    if (outLength) *outLength = 0;
    if (text == nullptr || length <= 0) return nullptr;
    const char* found = scanWindowed(text, length, format, &n);
    if (found && outLength) *outLength = n;
    return found;
}

bool locateFieldValue(int format, const char** start, int* length)
{
    return locateValue(format, start, length);
}

// ---- compile date and time caches ------------------------------------------------

namespace {

// Year and month share one atomic word, so a single load gives a pair that belongs together.
std::atomic<int32_t> g_compileDate{0};  // year * 16 + month; 0 before the first record
// Starts at 1 while the per-thread copies start at 0, so a thread's first use finds its caches out
// of date.
std::atomic<uint32_t> g_timeEpoch{1};

struct DayEntry {
    int32_t year = 0, mon0 = 0, mday = 0;
    bool used = false;
    int64_t midnight = 0;
};

// Direct-mapped by (year, month, day): a whole year of distinct days fits
// without two of them sharing an entry.
constexpr uint32_t kDayEntries = 512;

// A date text as it was read, with what it gave; dates repeat line after line.
struct DateTextEntry {
    // -1 marks an empty entry; timeCache empties an entry by setting this field alone.
    int32_t format = -1;
    int32_t length = 0;
    int32_t compileDate = 0;  // dates without a year depend on it
    // A text that failed to parse is remembered too, so it isn't parsed again while its entry
    // lasts.
    bool parsed = false;
    int64_t midnight = 0;
    char text[16];
};
constexpr uint32_t kDateTextEntries = 64;

struct ThreadTimeCache {
    uint32_t epoch = 0;
    DayEntry days[kDayEntries];
    DateTextEntry dateTexts[kDateTextEntries];
    // The second the two values below were read in; timeCache sets it back to -1 so that
    // refreshNow works them out again even within the same second.
    time_t nowKey = -1;
    int64_t nowSecondsOfDay = 0;
    int64_t todayMidnight = 0;
};

thread_local ThreadTimeCache t_timeCache;

// The functions that use the thread's cache get it through here, so outdated entries are dropped
// before they can be read. No lock is needed, as a thread clears only its own copy.
ThreadTimeCache& timeCache()
{
    ThreadTimeCache& c = t_timeCache;
    const uint32_t epoch = g_timeEpoch.load(std::memory_order_relaxed);
    if (c.epoch != epoch) {
        for (DayEntry& e : c.days) e.used = false;
        for (DateTextEntry& e : c.dateTexts) e.format = -1;
        c.nowKey = -1;
        c.epoch = epoch;
    }
    return c;
}

// Local midnight of (year, mon0, mday) by the system's one local-time
// conversion (LocalToTime: a midnight that occurs twice is the first, one
// the clocks skip is moved forward by the gap); cached per thread, so the
// same date is converted once.
int64_t localMidnight(int year, int mon0, int mday)
{
    ThreadTimeCache& c = timeCache();
    // Twelve months of 32 slots take 384 numbers a year, fewer than the 512 entries. 15 March 2024
    // gives (2024 * 12 + 2) * 32 + 15 = 777295, which is entry 79.
    const uint32_t h = (static_cast<uint32_t>(year) * 12u + static_cast<uint32_t>(mon0)) * 32u + static_cast<uint32_t>(mday);
    DayEntry& e = c.days[h % kDayEntries];
    // Days of different years can share an entry, so the whole date is compared; on a mismatch the
    // new day overwrites the old one.
    if (e.used && e.year == year && e.mon0 == mon0 && e.mday == mday) return e.midnight;
    const int64_t value = static_cast<int64_t>(LocalWallToTime(year, mon0 + 1, mday, 0, 0, 0));
    e.year = year;
    e.mon0 = mon0;
    e.mday = mday;
    e.used = true;
    e.midnight = value;
    return value;
}

// The current local time of day and today's local midnight, refreshed once a
// second per thread.
void refreshNow(ThreadTimeCache& c)
{
    const time_t now = std::time(nullptr);
    if (now == c.nowKey) return;
    std::tm tm{};
    localtime_r(&now, &tm);
    c.nowSecondsOfDay = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    c.todayMidnight = static_cast<int64_t>(LocalWallToTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, 0, 0, 0));
    c.nowKey = now;
}

// The shape of the last day a time of day was placed on, per thread: its
// local midnight, the start of its date in wall seconds (the local clock
// read as if it were UTC), and whether its clock runs evenly from 00:00 to
// the next midnight (no change of offset), where a time of day is simply
// added to the midnight.
struct DayShape {
    uint32_t epoch = 0;
    bool even = false;
    int64_t midnight = INT64_MIN;
    int64_t wallDay = 0;
};

// Initial-exec, as the split asks for it once a line (see t_lastDate).
__attribute__((tls_model("initial-exec"))) thread_local DayShape t_dayShape;

__attribute__((noinline)) void shapeDay(DayShape& d, int64_t midnight, uint32_t epoch)
{
    constexpr int64_t kDay = 86400;
    const int64_t offset = LocalOffsetAt(static_cast<time_t>(midnight));
    const int64_t wall = midnight + offset;
    // Integer division rounds toward zero, so a wall time before 1970 is shifted first to round
    // down: -1 gives (-1 - 86399) / 86400 = -1, the day that starts at -86400.
    d.wallDay = (wall >= 0 ? wall / kDay : (wall - kDay + 1) / kDay) * kDay;
    // A day is uneven when its midnight was moved past 00:00 by a clock change, or when the offset
    // 24 hours later is a different one.
    d.even = wall == d.wallDay && LocalOffsetAt(static_cast<time_t>(midnight + kDay)) == offset;
    d.midnight = midnight;
    d.epoch = epoch;
}

}  // namespace

// On a day with a clock change, 10:00 need not be ten hours after midnight: if the clocks skip an
// hour at 02:00, it is nine. Such a day is converted from wall seconds, here wallDay + 36000,
// instead of by a plain sum.
int64_t localDateAndTime(int64_t midnight, int64_t secondsOfDay)
{
    // A value that already includes its time comes with 0 seconds and has to pass through
    // unchanged; convertCounted relies on this for FF_DATETIME_COMPACT.
    if (secondsOfDay == 0) return midnight;
    DayShape& d = t_dayShape;
    const uint32_t epoch = g_timeEpoch.load(std::memory_order_relaxed);
    if (d.midnight != midnight || d.epoch != epoch) [[unlikely]]
        shapeDay(d, midnight, epoch);
    if (d.even) [[likely]]
        return midnight + secondsOfDay;
    return static_cast<int64_t>(LocalWallSecondsToTime(d.wallDay + secondsOfDay));
}

namespace {

}  // namespace

void recordCompileDate()
{
    const time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    setCompileDate(tm.tm_year + 1900, tm.tm_mon + 1);
}

// The month takes the low four bits: May 2024 is stored as 2024 * 16 + 5 = 32389, from which / 16
// gives back 2024 and % 16 gives 5.
void setCompileDate(int year, int month)
{
    g_compileDate.store(year * 16 + (month & 15), std::memory_order_relaxed);
}

int compileYear()
{
    int32_t v = g_compileDate.load(std::memory_order_relaxed);
    // The first reader records the current month if nothing was set; a date given earlier through
    // setCompileDate stays.
    if (v == 0) {
        recordCompileDate();
        v = g_compileDate.load(std::memory_order_relaxed);
    }
    return v / 16;
}

int compileMonth()
{
    int32_t v = g_compileDate.load(std::memory_order_relaxed);
    if (v == 0) {
        recordCompileDate();
        v = g_compileDate.load(std::memory_order_relaxed);
    }
    return v % 16;
}

namespace {

// The packed reference date (year * 16 + month), recorded on first use.
int32_t currentCompileDate()
{
    int32_t v = g_compileDate.load(std::memory_order_relaxed);
    if (v == 0) {
        recordCompileDate();
        v = g_compileDate.load(std::memory_order_relaxed);
    }
    return v;
}

}  // namespace

// Only the counter moves here. A thread compares it at its next lookup and then drops its own
// entries; the reference month in g_compileDate is left as it is.
void resetTimeCaches()
{
    g_timeEpoch.fetch_add(1, std::memory_order_relaxed);
}

// ---- conversions ----------------------------------------------------------------

int monthFromName(const char* text, int length)
{
    if (text == nullptr) return 0;
    int n = length < 16 ? length : 16;
    for (int i = 0; i < n; ++i)
        if (text[i] == '\0') {
            n = i;
            break;
        }
    int best = 0;
    // A name is tried only where three characters remain, so a text shorter than that gives 0.
    for (int i = 0; i + 3 <= n; ++i) {
        const int m = monthAt(text + i);
        // The lowest month number wins, not the first one in the text: where months 3 and 1 both
        // match, the result is 1.
        if (m != 0 && (best == 0 || m < best)) best = m;
    }
    return best;
}

namespace {

// Date part of a value: local midnight, or false when the text does not parse.
bool parseFieldDate(const char* t, int n, int format, int32_t compileDate, int64_t& midnight)
{
    int yearGroup = -1;
    switch (format) {
    case FF_DATE_DMY: case FF_DATE_MDY: yearGroup = 2; break;
    case FF_DATE_YMD: case FF_DATETIME_COMPACT: case FF_DATE_YMOND: yearGroup = 0; break;
    case FF_DATE_DMONY: case FF_DATE_MONDY: case FF_DATE_DMON: case FF_DATE_MOND: yearGroup = 1; break;
    default: break;
    }
    int groups[3] = {0, 0, 0};
    int gi = 0, digits = 0, yearDigits = 0;
    for (int i = 0; i < n && gi < 3; ++i) {
        const char c = t[i];
        if (c == '\0') break;
        if (isDigit(c)) {
            // A full group ends without a separator, which is how FF_DATETIME_COMPACT is read:
            // "20240315101530" splits into 2024, 03 and 15, and the loop stops at the digit after
            // them.
            const int maxDigits = gi == yearGroup ? 4 : 2;
            if (digits == maxDigits) {
                ++gi;
                digits = 0;
                if (gi == 3) break;
            }
            groups[gi] = groups[gi] * 10 + (c - '0');
            ++digits;
            // The digits are counted because the number alone can't tell 24 from 0024 when the
            // century is chosen below.
            if (gi == yearGroup) yearDigits = digits;
        } else if (digits > 0) {
            ++gi;
            digits = 0;
        }
    }
    int day = 0, month = 0, year = 0;
    switch (format) {
    case FF_DATE_DMY: day = groups[0]; month = groups[1]; year = groups[2]; break;
    case FF_DATE_MDY: month = groups[0]; day = groups[1]; year = groups[2]; break;
    case FF_DATE_YMD: case FF_DATETIME_COMPACT: year = groups[0]; month = groups[1]; day = groups[2]; break;
    case FF_DATE_DMONY: case FF_DATE_MONDY:
        // The month comes from its name, so the digit groups hold just day and year, in that order
        // for both formats.
        month = monthFromName(t, n); day = groups[0]; year = groups[1]; break;
    case FF_DATE_YMOND: month = monthFromName(t, n); year = groups[0]; day = groups[1]; break;
    case FF_DATE_DMON: case FF_DATE_MOND: {
        month = monthFromName(t, n);
        day = groups[0];
        year = compileDate / 16;
        // A month after the reference month is taken as last year's: with a reference of May 2024,
        // 31 December falls in 2023 and 1 March in 2024.
        if (month > compileDate % 16) --year;
        // 29 February goes back to a year divisible by four: from 2023 the remainder 3 leads to
        // 2020.
        if (month == 2 && day == 29 && year % 4 != 0) year -= ((year % 4) + 4) % 4;
        break;
    }
    default: return false;
    }
    if (format != FF_DATE_DMON && format != FF_DATE_MOND) {
        if (!dateYearRead(year, yearDigits)) return false;
        // Years of one or two digits turn at 70: 70 becomes 2070 and 71 becomes 1971.
        if (yearDigits <= 2) year += year <= 70 ? 2000 : 1900;
    }
    midnight = localMidnight(year, month - 1, day);
    return true;
}


// Ends a value at its first NUL as scanLength does, but without a cap on the length.
inline int valueLength(const char* text, int length)
{
    if (text == nullptr || length <= 0) return 0;
    const void* nul = std::memchr(text, '\0', static_cast<size_t>(length));
    return nul ? static_cast<int>(static_cast<const char*>(nul) - text) : length;
}


}  // namespace

namespace {

// The conversions on a counted text known to hold no NUL.
// parseFieldDate through the per-thread cache of date texts (texts of at most
// 16 characters; longer ones are read every time).
bool cachedFieldDate(const char* text, int n, int format, int64_t& midnight)
{
    // Read once, so that the parse and the stored key use the same reference month even if
    // setCompileDate runs in between.
    const int32_t compileDate = currentCompileDate();
    if (n > 16 || n <= 0) return parseFieldDate(text, n, format, compileDate, midnight);
    uint32_t h = static_cast<uint32_t>(format) * 2654435761u + static_cast<uint32_t>(n);
    for (int i = 0; i < n; ++i) h = (h ^ static_cast<uint8_t>(text[i])) * 16777619u;
    ThreadTimeCache& c = timeCache();
    DateTextEntry& e = c.dateTexts[(h >> 7) % kDateTextEntries];
    // Different texts can land on one entry, so the whole key has to agree. The length is part of
    // it because the stored text has no terminator and may be followed by bytes of a longer,
    // earlier one.
    if (e.format == format && e.length == n && e.compileDate == compileDate && std::memcmp(e.text, text, static_cast<size_t>(n)) == 0) {
        midnight = e.midnight;
        return e.parsed;
    }
    const bool parsed = parseFieldDate(text, n, format, compileDate, midnight);
    e.format = format;
    e.length = n;
    e.compileDate = compileDate;
    std::memcpy(e.text, text, static_cast<size_t>(n));
    e.parsed = parsed;
    e.midnight = parsed ? midnight : 0;
    return parsed;
}

// Mode 1 gives the local midnight of the date, 2 the seconds of the day and 3 both joined. Another
// mode reads nothing and gives 0, and so does a text that can't be read.
int64_t fieldTimeCounted(const char* text, int n, int format, int mode)
{
    int64_t date = 0, tod = 0;
    if (mode == 1 || mode == 3) {
        if (!cachedFieldDate(text, n, format, date)) return 0;
    }
    if (mode == 2 || mode == 3) {
        if (!parseFieldTimeOfDay(text, n, format, tod)) return 0;
    }
    if (mode == 3) return localDateAndTime(date, tod);
    return date + tod;
}



void convertCounted(FieldValue* v, int n, LineTimes* times)
{
    // Formats handled without a date end here. Of those left over, FF_DATETIME_COMPACT is read
    // with its time and the others as plain dates.
    if (convertWithoutDate(v, n, times)) return;
    switch (v->format) {
    case FF_DATETIME_COMPACT: {
        const int64_t t = fieldTimeCounted(v->text, n, v->format, 3);
        v->value = timeWord(t);
        // The first date of a line counts; a later date field still gets its own value but leaves
        // the line's date alone.
        if (times->lineDate == kTimeNotKnown) {
            times->lineDate = t;
            // lineDate already includes the time here, so 0 keeps lineEventTime from adding a time
            // of day to it.
            times->lineTimeOfDay = 0;
        }
        break;
    }
    default: {
        const int64_t t = fieldTimeCounted(v->text, n, v->format, 1);
        v->value = timeWord(t);
        if (times->lineDate == kTimeNotKnown) times->lineDate = t;
        break;
    }
    }
}

}  // namespace

namespace {

// The last date text converted on this thread, as the splitter meets it: a
// file's lines carry the same date line after line.
struct LastDateText {
    uint64_t low = 0, high = 0;  // the text's bytes, zero beyond its length
    int32_t format = -1;
    int32_t length = 0;
    int32_t compileDate = 0;
    uint32_t epoch = 0;
    int64_t value = 0;
};

// Initial-exec: read straight from the thread's block, without the call
// that the general model of position-independent code makes (the split's
// test for the last text would otherwise save registers around it). The
// engine is linked into programs, never loaded later as a module.
__attribute__((tls_model("initial-exec"))) thread_local LastDateText t_lastDate;

// A date text of 1 to 16 bytes as the last one keeps it: its bytes, zero
// beyond its length (read 16 bytes at once: the text may be read that far).
inline void dateTextWords(const char* text, int n, uint64_t& low, uint64_t& high)
{
    std::memcpy(&low, text, 8);
    std::memcpy(&high, text + 8, 8);
    // A text of 10 bytes keeps low whole and masks high with 0xFFFF. One of 16 bytes skips both
    // masks, since a shift by 64 bits is undefined.
    if (n < 8) {
        low &= (uint64_t{1} << (8 * n)) - 1;
        high = 0;
    } else if (n < 16) {
        high &= (uint64_t{1} << (8 * (n - 8))) - 1;
    }
}

// splitFieldDate's conversion of a text other than the last one, which it
// then remembers when it is 1 to 16 bytes long. Apart, so that the test for
// the last text, which nearly every line passes, saves and restores no
// registers.
__attribute__((noinline)) int64_t convertLastDate(const char* text, int n, int format)
{
    if (n <= 0 || n > 16) return fieldTimeCounted(text, n, format, 1);
    const int32_t compileDate = currentCompileDate();
    // Read before the conversion: if resetTimeCaches runs meanwhile, the entry carries the old
    // epoch and won't be matched again.
    const uint32_t epoch = g_timeEpoch.load(std::memory_order_relaxed);
    const int64_t value = fieldTimeCounted(text, n, format, 1);
    LastDateText& last = t_lastDate;
    dateTextWords(text, n, last.low, last.high);
    last.format = format;
    last.length = n;
    last.compileDate = compileDate;
    last.epoch = epoch;
    last.value = value;
    return value;
}

}  // namespace

// Compares the text, as two 64-bit words, with the last one converted on this thread, and converts
// only when they differ. For n from 1 to 16 the caller has to make 16 bytes readable from text,
// however short the date is.
int64_t logformat_convert::splitFieldDate(const char* text, int n, int format)
{
    if (n <= 0 || n > 16) return convertLastDate(text, n, format);
    uint64_t low, high;
    dateTextWords(text, n, low, high);
    // (A reference date of 0 is not recorded yet: the conversion records it.)
    const int32_t compileDate = g_compileDate.load(std::memory_order_relaxed);
    const LastDateText& last = t_lastDate;
    if (last.low == low && last.high == high && last.format == format && last.length == n &&
        last.compileDate == compileDate && compileDate != 0 &&
        last.epoch == g_timeEpoch.load(std::memory_order_relaxed))
        return last.value;
    return convertLastDate(text, n, format);
}

int64_t fieldTime(const char* text, int length, int format, int mode)
{
    return fieldTimeCounted(text, valueLength(text, length), format, mode);
}

int32_t fieldTime(const FieldValue* value, int mode)
{
    if (value == nullptr) return 0;
    return static_cast<int32_t>(fieldTime(value->text, value->length, value->format, mode));
}

uint32_t ipToInt(const char* text, int length)
{
    return ipToIntCounted(text, valueLength(text, length));
}

uint32_t ipToInt(const char* text)
{
    return text ? ipToInt(text, static_cast<int>(std::strlen(text))) : 0;
}

int32_t digitsToInt(const char* text, int length)
{
    return digitsToIntCounted(text, valueLength(text, length));
}

int32_t digitsToInt(const char* text)
{
    return text ? digitsToInt(text, static_cast<int>(std::strlen(text))) : 0;
}

// Works from the digits rather than a converted value: 2147483647 is not beyond the limit,
// 2147483648 is.
bool decimalDigitsBeyondMax(const char* text, int length)
{
    if (text == nullptr || length <= 0) return false;
    int first = -1;
    return logformat_convert::decimalMagnitudeCounted(text, length, first) > uint64_t{INT32_MAX};
}

// A stored value at a limit may be that very number or a larger one cut down to it, so its text is
// read again to decide. Values away from the limits return early without that cost.
bool valueBeyondWord(const FieldValue& v)
{
    if (v.text == nullptr || v.length <= 0) return false;
    const int n = valueLength(v.text, v.length);
    const bool atLimit = v.value == INT32_MAX || v.value == INT32_MIN;
    switch (v.format) {
    case FF_DECIMAL: {
        if (!atLimit) return false;
        int first = -1;
        const uint64_t magnitude = decimalMagnitudeCounted(v.text, n, first);
        // The negative side reaches one further: at INT32_MIN a magnitude of 2147483648 still fits
        // and 2147483649 does not.
        return magnitude > (v.value == INT32_MIN ? uint64_t{1} << 31 : uint64_t{INT32_MAX});
    }
    case FF_HEXADECIMAL: {
        // -1 is the word with all bits set, 0xFFFFFFFF, so the digits themselves have to tell
        // whether the number fitted.
        if (v.value != -1) return false;
        bool fits = true;
        hexDigitsNumber(v.text, n, fits);
        return !fits;
    }
    case FF_TIMESTAMP:
        return atLimit && timeBeyondWord(atoiCounted(v.text, n));
    case FF_DATETIME_COMPACT:
        return atLimit && timeBeyondWord(fieldTimeCounted(v.text, n, v.format, 3));
    case FF_DATE_DMY: case FF_DATE_MDY: case FF_DATE_YMD: case FF_DATE_DMONY: case FF_DATE_MONDY:
    case FF_DATE_YMOND: case FF_DATE_DMON: case FF_DATE_MOND:
        return atLimit && timeBeyondWord(fieldTimeCounted(v.text, n, v.format, 1));
    default:
        return false;
    }
}

// Reads date and time stamp formats from the text again in 64 bits, because the stored value stops
// at 2147483647, in January 2038. Without a text, or for other formats, the stored value is
// returned.
int64_t foundTimeOf(const FieldValue& v)
{
    if (v.text == nullptr || v.length <= 0) return v.value;
    const int n = valueLength(v.text, v.length);
    switch (v.format) {
    case FF_TIMESTAMP:
        return atoiCounted(v.text, n);
    case FF_DATETIME_COMPACT:
        return fieldTimeCounted(v.text, n, v.format, 3);
    case FF_DATE_DMY: case FF_DATE_MDY: case FF_DATE_YMD: case FF_DATE_DMONY: case FF_DATE_MONDY:
    case FF_DATE_YMOND: case FF_DATE_DMON: case FF_DATE_MOND:
        return fieldTimeCounted(v.text, n, v.format, 1);
    default:
        return v.value;
    }
}

void convertFieldValue(FieldValue* v, LineTimes* times)
{
    convertCounted(v, valueLength(v->text, v->length), times);
}

// Takes the length as it stands, without convertFieldValue's search for a NUL, so the caller has
// to pass a value that holds none.
void convertSplitValue(FieldValue* v, LineTimes* times)
{
    convertCounted(v, v->length, times);
}

// Starts with neither part and only adds, so order and duplicates don't matter: FF_DATE_DMY with
// FF_TIME_HM gives DateAndTime, and a count of 0 gives Nothing.
EventTimeHolds eventTimeHoldsOf(const int32_t* formats, size_t count)
{
    bool date = false, time = false;
    for (size_t i = 0; i < count; ++i) {
        switch (formats[i]) {
        case FF_DATETIME_COMPACT:
        case FF_TIMESTAMP: date = time = true; break;
        case FF_DATE_DMY: case FF_DATE_MDY: case FF_DATE_YMD: case FF_DATE_DMONY: case FF_DATE_MONDY:
        case FF_DATE_YMOND: case FF_DATE_DMON: case FF_DATE_MOND: date = true; break;
        case FF_TIME_HMS: case FF_TIME_AMPM: case FF_TIME_HM: time = true; break;
        default: break;
        }
    }
    if (date)
        return time ? EventTimeHolds::DateAndTime : EventTimeHolds::DateOnly;
    return time ? EventTimeHolds::TimeOnly : EventTimeHolds::Nothing;
}

EventTimeHolds eventTimeHoldsOf(const LogFormat& format)
{
    std::vector<int32_t> formats;
    for (const FieldDef* f = format.head; f != nullptr; f = f->next)
        formats.push_back(f->Format);
    return eventTimeHoldsOf(formats.data(), formats.size());
}

// A number outside 0 to 3 becomes DateAndTime, with which eventTimeFormat leaves a format uncut.
EventTimeHolds eventTimeHoldsFromNumber(int32_t number)
{
    return number >= 0 && number <= 3 ? static_cast<EventTimeHolds>(number) : EventTimeHolds::DateAndTime;
}

// Fills in from the clock what a line lacks: a date alone gets the current time of day, a time
// alone is placed on today, and a line with neither gets the present moment.
time_t lineEventTime(const LineTimes& times)
{
    if (times.lineDate != kTimeNotKnown && times.lineTimeOfDay != kTimeNotKnown)
        return static_cast<time_t>(localDateAndTime(times.lineDate, times.lineTimeOfDay));
    // Has to come before the clock is used, or a line without a date in a format that has one
    // would be placed on today.
    if (times.lineDate == kTimeNotKnown && times.formatHasDate) return kNoEventTime;
    if (times.lineDate == kTimeNotKnown && times.lineTimeOfDay == kTimeNotKnown) return std::time(nullptr);
    // Fetched before refreshNow, as timeCache may clear nowKey and so make the local time be read
    // anew.
    ThreadTimeCache& c = timeCache();
    refreshNow(c);
    if (times.lineDate != kTimeNotKnown) return static_cast<time_t>(localDateAndTime(times.lineDate, c.nowSecondsOfDay));
    return static_cast<time_t>(localDateAndTime(c.todayMidnight, times.lineTimeOfDay));
}
