/*
 * Turns a window of at most kCacheRows capture rows into the texts a result shows, kept beside
 * their raw words and stored values. LoadRows reads the words and the held list; FormatRows then
 * makes each column's texts from its dictionary or words, puts in what the log line holds, and
 * lets ApplyMappingRules set labels. Columns, names, source path and log format belong before
 * OpenResult, which formats the first window with them. FormatRows, ReadLogTexts,
 * ApplyMappingRules and SetCellText take no lock: their callers hold m_lock. In a row, reader
 * column 0 is the log's line number, column 1 the event, and field f is column f + 2.
 */
#include "console/results/FieldResultCache.h"

#include "console/results/EventWord.h"

#include "common/config/ConfigSet.h"
#include "common/config/GodExtract.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/logformat/ConditionTests.h"
#include "common/logformat/FilterStore.h"
#include "common/logformat/ValueCompare.h"
#include "common/platform/NamedSync.h"
#include "common/platform/StoredPath.h"
#include "console/results/ResultCellText.h"
#include "console/results/TextCut.h"
#include "console/results/DictionaryReader.h"

#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

// A null node gives null, so look-ups can be nested without a check at each level, as OpenResult
// does for the rule list.
const GodNode* ChildOf(const GodNode* node, std::string_view key)
{
    return node ? node->find_child(key) : nullptr;
}

// On false `out` keeps what it had. ApplyMappingRules relies on this: a condition without one of
// its keys is tested with the empty string it started from.
bool ReadText(const GodNode* node, std::string_view key, std::string& out)
{
    const GodNode* c = ChildOf(node, key);
    if (!c || !c->is_str())
        return false;
    out = c->str_value();
    return true;
}

// Like ReadText, leaves `out` alone when the key is missing or holds something other than an
// integer.
bool ReadInt(const GodNode* node, std::string_view key, int32_t& out)
{
    const GodNode* c = ChildOf(node, key);
    if (!c || !c->is_int())
        return false;
    out = c->int_value();
    return true;
}

// The children of a list node in order, whatever container holds them.
std::vector<const GodNode*> Children(const GodNode* node)
{
    // The pointers are borrowed from the node, so the list is good only while the tree it came
    // from lives. A null node gives an empty list.
    std::vector<const GodNode*> out;
    if (!node)
        return out;
    if (const auto* v = node->vec_list())
        for (const auto& c : *v)
            out.push_back(c.get());
    if (const auto* m = node->imp_map())
        for (const auto& [k, c] : *m)
            out.push_back(c.get());
    if (const auto* m = node->smp_map())
        for (const auto& [k, c] : *m)
            out.push_back(c.get());
    return out;
}

// A cell's text, cut to the cell's length and then marked as cut.
std::string Cut(std::string text)
{
    CutTextMarked(text, FieldResultCache::kCellText);
    return text;
}

// The text a value of a line stands for, as the line holds it: the value's own text, and for
// a number the whole word it was read from ("0x1F.5" of the hexadecimal 1F, with its "0x"):
// up to a blank, the format's separators, the field's suffix, ';' or ','.
std::string NumberWordText(const std::string& line, const FieldValue& v, const FieldDef& field, const LogFormat& format)
{
    // The value's text is expected to point into `line`. Where its offsets fall outside the line,
    // the value's own bytes are returned and nothing around them is looked at.
    const char* base = line.data();
    size_t start = static_cast<size_t>(v.text - base);
    size_t end = start + static_cast<size_t>(v.length);
    if (start > line.size() || end > line.size())
        return std::string(v.text, static_cast<size_t>(v.length));
    if (field.Format != FF_DECIMAL && field.Format != FF_HEXADECIMAL)
        return line.substr(start, end - start);
    // The two characters before the digits are looked at only when both exist: for "0x1F" with the
    // value at offset 2, start moves back to 0.
    if (field.Format == FF_HEXADECIMAL && start >= 2 && line[start - 2] == '0' &&
        (line[start - 1] == 'x' || line[start - 1] == 'X'))
        start -= 2;
    // A Decimal Value's sign, read with its digits.
    if (field.Format == FF_DECIMAL && start >= 1 && (line[start - 1] == '+' || (line[start - 1] == '-' && v.value < 0)))
        start -= 1;
    // A NUL is tested before the strchr call because strchr also finds the terminator of
    // WordSeparators.
    auto ends = [&](char c) {
        return c == ' ' || c == '\t' || c == ';' || c == ',' || c == '\0' || (format.separator != 0 && c == format.separator) ||
               std::strchr(format.WordSeparators, c) != nullptr || (field.Suffix[0] != 0 && c == field.Suffix[0]);
    };
    // Lengthens the word past the digits that were parsed, and stops at kCellText characters so
    // that a long line without separators does not end up whole in a cell.
    while (end < line.size() && end - start < FieldResultCache::kCellText && !ends(line[end]))
        ++end;
    return line.substr(start, end - start);
}

// Whether a number word of a capture column of type `type` (a FieldFormat) stands for a
// value past what the word holds (a date after 2038 or before 1901, a number past 32 bits),
// whose own number only its line of the log gives.
bool CapturePastWord(int32_t type, int32_t word, int32_t kind)
{
    // Texts and addresses have no such state here, whatever their word or kind.
    if (type == FF_VARIABLE_STRING || type == FF_FIXED_STRING || type == FF_IPV4)
        return false;
    // For a decimal the word itself is the mark, unless the held list says that the number found
    // really was kDecimalOutOfRange. The other types rest on the held list's kind alone.
    if (type == FF_DECIMAL)
        return word == kDecimalOutOfRange && kind != value_marks::kHeldValue;
    return kind == value_marks::kOutOfRange;
}

// Whether `number`, read from a line, lies on the side of the word's range the capture held
// the value on: a line that reads otherwise is not the line it was.
bool SameSide(int32_t type, int32_t word, bool above, int64_t number)
{
    // A decimal held as above the range must still read above INT32_MAX: 3000000000 agrees with
    // `above`, while 12 agrees with neither side.
    if (type == FF_DECIMAL)
        return above ? number > INT32_MAX : number < INT32_MIN;
    if (type == FF_HEXADECIMAL)
        return number > int64_t{UINT32_MAX};
    // For dates and times the word tells the side: INT32_MIN stands for a value below the range.
    // So INT32_MIN goes with a negative number, and any other word with zero or more.
    return (word == INT32_MIN) == (number < 0);
}

} // namespace

// Gives the form in which a source is compared: a file as an absolute path under the install
// folder, "ANY" and "COLLECT" as an empty name since they name no single source, and the rest
// unchanged.
std::string NormalizeSourceName(const std::string& header, const std::string& name, const std::string& installFolder)
{
    if (header == "FILE")
        return MakeAbsolutePath(name, installFolder);
    if (header == "ANY" || header == "COLLECT")
        return std::string();
    return name;
}

void FieldResultCache::ClearColumns()
{
    std::lock_guard lock(m_lock);
    m_columns.clear();
}

void FieldResultCache::AddColumn(const FieldColumnDesc& column)
{
    std::lock_guard lock(m_lock);
    m_columns.push_back(column);
}

int32_t FieldResultCache::ColumnCount() const
{
    std::lock_guard lock(m_lock);
    return static_cast<int32_t>(m_columns.size());
}

FieldColumnDesc FieldResultCache::Column(int32_t index) const
{
    std::lock_guard lock(m_lock);
    // An index outside the list gives an empty description. The result is a copy, so it stays good
    // after the lock is released.
    return index >= 0 && index < static_cast<int32_t>(m_columns.size()) ? m_columns[static_cast<size_t>(index)]
                                                                         : FieldColumnDesc{};
}

void FieldResultCache::SetResultName(const std::string& name)
{
    std::lock_guard lock(m_lock);
    m_filterName = name;
}

// The install folder kept here also resolves the log path in SetLogFormat and the file sources of
// the rules in ApplyMappingRules, so this belongs before both.
void FieldResultCache::SetSourcePath(const std::string& source, const std::string& installFolder)
{
    std::lock_guard lock(m_lock);
    m_install = installFolder;
    m_source = MakeAbsolutePath(source, installFolder);
}

// The format was made by copyFilter, so it has to be given back through freeFilter and not by a
// plain delete.
void FieldResultCache::FormatFree::operator()(LogFormat* format) const
{
    freeFilter(format);
}

// Keeps a copy of the format, so the caller's may go away afterwards. A null format leaves no
// plan, and without a plan no log line is read: cells then show what their words say.
void FieldResultCache::SetLogFormat(const LogFormat* format, const std::string& logPath)
{
    std::lock_guard lock(m_lock);
    // A file source may come with its "[FLE] " mark; its 6 characters are cut off to leave the
    // path.
    const std::string path = logPath.rfind("[FLE] ", 0) == 0 ? logPath.substr(6) : logPath;
    m_logPath = path.empty() ? std::string() : MakeAbsolutePath(path, m_install);
    // The old plan goes before the format it was compiled from is replaced, and the new one is
    // compiled from the copy held here, not from the caller's format.
    m_plan.reset();
    m_format.reset(format ? copyFilter(format) : nullptr);
    if (m_format)
        m_plan = compileSplitPlan(m_format.get());
}

// Reads the log line of each row of the window again and splits it with the plan, filling one cell
// for each row and field. With `rowsWanted`, rows marked 0 are passed over. Cells that got nothing
// keep found = 0.
void FieldResultCache::ReadLogTexts(LogCells& cells, const std::vector<char>* rowsWanted)
{
    const int64_t rows = m_last - m_first + 1;
    const int32_t fields = m_readerColumns - 2;
    // Returning here leaves the arrays of `cells` empty; FormatRows checks their size before it
    // looks up a cell.
    if (!m_plan || fields <= 0 || !m_lines.IsOpen())
        return;
    const size_t count = static_cast<size_t>(rows * fields);
    cells.texts.assign(count, std::string());
    cells.found.assign(count, 0);
    cells.numbers.assign(count, 0);
    cells.pastWord.assign(count, 0);
    auto parsed = std::make_unique<ParsedLine>();
    std::string line;
    for (int64_t r = 0; r < rows; ++r) {
        if (rowsWanted && !(*rowsWanted)[static_cast<size_t>(r)])
            continue;
        // Column 0 holds the line's number in the log, counted from 1. Rows past the capture's end
        // hold -1 and are skipped by the same test.
        const int32_t number = m_values[static_cast<size_t>(r * m_readerColumns)];
        if (number < 1 || !m_lines.Line(number, line))
            continue;
        if (applySplitPlan(m_plan.get(), line.data(), static_cast<int>(line.size()), parsed.get()) == 0)
            continue;   // the line no longer matches: its words are shown
        const FieldDef* def = m_format->head;
        // The field definitions are a linked list, walked in step with the index of the parsed
        // values; the loop stops at whichever ends first.
        for (int32_t f = 0; f < fields && f < kMaxFields && def != nullptr; ++f, def = def->next) {
            const FieldValue& v = parsed->values[f];
            if (v.text == nullptr || v.length <= 0)
                continue;
            const size_t cell = static_cast<size_t>(r * fields + f);
            cells.texts[cell] = NumberWordText(line, v, *def, *m_format);
            cells.found[cell] = 1;
            // A number past its word: what its line holds, in 64 bits.
            if (def->Format != FF_VARIABLE_STRING && def->Format != FF_FIXED_STRING && valueBeyondWord(v)) {
                // The text alone is not enough for a value past its word: FormatRows checks this
                // number against the side the capture held, and the mapping rules compare it.
                cells.numbers[cell] = foundValueNumber(v, def->Format);
                cells.pastWord[cell] = 1;
            }
        }
    }
}

// Opens the capture at `path`, drops the former window and loads the first one. Calling it again
// for the same file also takes a fresh copy of the mapping rules.
void FieldResultCache::OpenResult(const std::string& path)
{
    std::shared_ptr<const GodNode> snapshot;
    if (!m_ownRules) {
        // The rules are copied under the global lock before m_lock is taken, so the two are not
        // held together, and later formatting needs no global lock. If the lock is not had within
        // 2 seconds the snapshot stays null and no rule is applied.
        SyncHold hold(GodLock(), std::chrono::seconds(2));
        if (hold.owns())
            if (const GodNode* rules = ChildOf(ChildOf(&g_god, "process"), "Rule_List"))
                snapshot = std::shared_ptr<const GodNode>(CopyGodNode(*rules).release(), [](const GodNode* node) {
                    // The copy is handed to ReleaseGodNode, which takes the node as non-const;
                    // hence the cast in the deleter.
                    ReleaseGodNode(std::unique_ptr<GodNode>(const_cast<GodNode*>(node)));
                });
    }
    {
        std::lock_guard lock(m_lock);
        m_ruleSnapshot = std::move(snapshot);
        // Drops the 4 characters of the extension: "run.bin" gives "run", from which the
        // dictionary names ("run_1") and the held list's name are built. A shorter path gives an
        // empty base.
        m_base = path.size() >= 4 ? path.substr(0, path.size() - 4) : std::string();
        m_values.clear();
        m_texts.clear();
        m_wholeTexts.clear();
        m_stored.clear();
        m_reader = std::make_unique<CaptureFileReader>(path);
        m_readerColumns = m_reader->GetColumnCount();
        // The source log, read again for the values' own texts (a source that is no file: none).
        if (!m_plan || !m_lines.Open(m_logPath))
            m_lines.Close();
        // An empty window (last before first), so that each getter refuses its row until LoadRows
        // has filled the arrays.
        m_first = 0;
        m_last = -1;
    }
    // Called after the block above has released m_lock, since LoadRows takes it itself.
    LoadRows(0, kCacheRows - 1);
}

int64_t FieldResultCache::GetRowCount() const
{
    std::lock_guard lock(m_lock);
    return m_reader ? m_reader->GetRowCount() : 0;
}

// Replaces the window by rows first to last, counted from 0. A negative first, or a reader without
// columns, leaves the window as it was.
void FieldResultCache::LoadRows(int64_t first, int64_t last)
{
    if (first == last || first < 0)
        return;
    std::lock_guard lock(m_lock);
    if (!m_reader || m_readerColumns <= 0)
        return;
    // A longer request is cut to what the cache holds, so rows near `last` may be missing
    // afterwards; IsCached tells.
    last = std::min(last, first + kCacheRows - 1);
    if (last < first)
        return;
    // The arrays have the size of a full window even for a shorter one, and rows are placed
    // relative to m_first: with 5 columns, column 3 of row first + 2 is cell 2 * 5 + 3 = 13.
    const size_t cells = static_cast<size_t>(kCacheRows) * static_cast<size_t>(m_readerColumns);
    m_values.assign(cells, -1);
    m_texts.assign(cells, std::string());
    m_wholeTexts.assign(cells, std::string());
    m_stored.assign(cells, value_marks::StoredValue{});
    m_first = first;
    m_last = last;
    // Read again: a running capture adds to it as it adds records.
    if (!m_base.empty())
        m_held.Load(m_base + ".bin");
    // Once the reader reports its end, the remaining cells get -1 without being read. m_last is
    // not lowered, so rows past the end count as cached and show blanks.
    bool end = false;
    for (int64_t r = first; r <= last; ++r) {
        for (int32_t j = 0; j < m_readerColumns; ++j) {
            int32_t word = -1;
            if (!end) {
                // The reader counts rows from 1, the cache from 0.
                word = m_reader->GetCell(r + 1, j);
                end = m_reader->IsAtEnd();
            }
            m_values[static_cast<size_t>((r - first) * m_readerColumns + j)] = word;
        }
    }
    FormatRows();
}

// Makes texts, stored values and labels of the whole window from m_values. LoadRows calls it for a
// new window and SetBusy for the same one; both reset m_stored first, because a row still marked
// as mapped would get no label.
void FieldResultCache::FormatRows()
{
    const int64_t rows = m_last - m_first + 1;
    // While a run reads the rows for their values alone it never shows their texts: only the
    // lines of values the capture holds past their words are read then, for the numbers the
    // mapping rules compare.
    std::vector<char> rowsWanted;
    if (m_busy) {
        rowsWanted.assign(static_cast<size_t>(rows), 0);
        for (int64_t r = 0; r < rows; ++r)
            for (int32_t i = 2; i < m_readerColumns; ++i)
                if (m_reader->GetColumnType(i) != 0 &&
                    CapturePastWord(m_reader->GetColumnType(i), m_values[static_cast<size_t>(r * m_readerColumns + i)],
                                    m_held.KindOf(m_first + r, i - 2)))
                    rowsWanted[static_cast<size_t>(r)] = 1;
        // Tells SetBusy that these rows lack the log's texts and must be formatted again when the
        // run ends.
        m_formattedBusy = true;
    } else {
        m_formattedBusy = false;
    }
    LogCells log;
    ReadLogTexts(log, m_busy ? &rowsWanted : nullptr);
    // These three have a cell for each reader column, as m_values has, while the arrays of `log`
    // have one for each field only. They are emptied on each pass, so no number of a former window
    // remains.
    m_logNumbers.assign(static_cast<size_t>(rows) * static_cast<size_t>(m_readerColumns), 0);
    m_logPast.assign(static_cast<size_t>(rows) * static_cast<size_t>(m_readerColumns), 0);
    m_logDigits.assign(static_cast<size_t>(rows) * static_cast<size_t>(m_readerColumns), std::string());
    for (int32_t i = 0; i < m_readerColumns; ++i) {
        const int32_t type = m_reader->GetColumnType(i);
        auto cell = [&](int64_t r) -> size_t { return static_cast<size_t>(r * m_readerColumns + i); };
        if (type == 0) {
            DictionaryReader dictionary;
            // Dictionaries are numbered from 1 by field: column 2, the first field, uses "_1".
            if (!dictionary.Open(m_base + "_" + std::to_string(i - 1), true)) {
                for (int64_t r = 0; r < rows; ++r)
                    m_stored[cell(r)].found = false;
                continue;   // neither texts nor mapping for this column
            }
            for (int64_t r = 0; r < rows; ++r) {
                const int32_t id = m_values[cell(r)];
                value_marks::StoredValue& stored = m_stored[cell(r)];
                stored.word = id;
                std::string_view text;
                // Ids 0 and -1 stand for no text. The cell shows a blank, and found = false tells
                // a missing text from an empty one.
                if (id == 0 || id == -1 || !dictionary.ReadText(id, text)) {
                    SetCellText(cell(r), " ");
                    stored.found = false;
                } else {
                    // The whole value the kept text stands for (a text kept cut).
                    if (!dictionary.ReadWholeValue(id, stored.text))
                        stored.text = std::string(text);
                    // The cell gets the dictionary's text, cut to the cell's length; the whole
                    // value goes to m_wholeTexts and to the stored value, on which the mapping
                    // rules decide.
                    m_texts[cell(r)] = Cut(std::string(text));
                    m_wholeTexts[cell(r)] = stored.text;
                }
            }
        } else {
            for (int64_t r = 0; r < rows; ++r) {
                const int32_t word = m_values[cell(r)];
                value_marks::StoredValue& stored = m_stored[cell(r)];
                stored.word = word;
                stored.known = m_held.Known();
                // Only a word that can also be a mark needs the held list, which then says whether
                // it is a real value or one out of range. Other words are spared the look-up.
                if (i >= 2 && value_marks::IsMarkWord(word) && !m_held.Entries().empty()) [[unlikely]] {
                    stored.kind = m_held.KindOf(m_first + r, i - 2);
                    stored.above = m_held.AboveRange(m_first + r, i - 2);
                }
                const std::string shown = MarkedValueText(word, type, stored.kind);
                // The blank in front of numbers is for display only: " 42" is stored as "42", and
                // a lone " " becomes empty, which marks the value as not found.
                const size_t start = shown.find_first_not_of(' ');
                stored.text = start == std::string::npos ? std::string() : shown.substr(start);
                stored.found = !stored.text.empty();
                SetCellText(cell(r), shown);
                // A value found is shown as its line holds it; a value past its word too, where
                // its line gives that value on the side the capture held it (else it stays
                // "(out of range)").
                if (i < 2)
                    continue;
                // `log` has no cells for columns 0 and 1, so its index differs from cell(r): with
                // 5 reader columns, row 2 and column 3 are cell 13 here but 2 * 3 + 1 = 7 there.
                const size_t logCell = static_cast<size_t>(r * (m_readerColumns - 2) + (i - 2));
                if (!stored.found || logCell >= log.found.size() || !log.found[logCell])
                    continue;
                const bool past = CapturePastWord(type, word, stored.kind);
                if (past) {
                    if (!log.pastWord[logCell] || !SameSide(type, word, stored.above, log.numbers[logCell]))
                        continue;
                    // Kept beyond this pass for ApplyMappingRules, and for HeldNumberOf, which
                    // then need not read the line again.
                    m_logNumbers[cell(r)] = log.numbers[logCell];
                    m_logPast[cell(r)] = 1;
                    if (type == FF_DECIMAL || type == FF_HEXADECIMAL)
                        m_logDigits[cell(r)] = log.texts[logCell];
                }
                // Only the shown text changes, keeping the leading blank numbers have; stored.text
                // still holds the text made from the word.
                SetCellText(cell(r), (shown[0] == ' ' ? " " : "") + log.texts[logCell]);
            }
        }
        // Comes after the column's texts are set, since a label replaces the shown text. The first
        // two columns are no fields and have no rules.
        if (i >= 2)
            ApplyMappingRules(i - 2);
    }
}

// The held list's kind goes before the word. Word -1 of type 1 with kHeldValue gives " -1", and of
// type 2 " ffffffff", where FormatValue would give the blank of a value not found.
std::string FieldResultCache::MarkedValueText(int32_t word, int32_t type, int32_t kind)
{
    char buf[32];
    if (kind == value_marks::kOutOfRange)  // (numbers begin with a blank, dates do not)
        return (type == 1 || type == 2 ? " " : "") + std::string(result_grid::kOutOfRangeText);
    if (kind == value_marks::kHeldValue) {
        if (type == 3)
            return "0.0.0.0";  // the one address held: its word is that of an address not found
        std::snprintf(buf, sizeof buf, type == 2 ? " %x" : " %d", word);
        return buf;
    }
    return FormatValue(word, type);
}

std::string FieldResultCache::FormatValue(int32_t word, int32_t type)
{
    char buf[64];
    // -1 means not found in each type but 3: there it is the address with all bits set, and 0 is
    // the one not found.
    if (word == -1 && type != 3)
        return " ";
    switch (type) {
    case -2:
    case 0:
        std::snprintf(buf, sizeof buf, "%d", word);
        return buf;
    case 1:
        if (word == kDecimalOutOfRange)
            return " " + std::string(result_grid::kOutOfRangeText);
        std::snprintf(buf, sizeof buf, " %d", word);
        return buf;
    case 2:
        std::snprintf(buf, sizeof buf, " %x", static_cast<unsigned>(word));
        return buf;
    case 3: {
        if (word == 0)
            return " ";
        // Made unsigned so that the shift for the first byte brings in no sign bits of addresses
        // from 128 up.
        const auto v = static_cast<uint32_t>(word);
        std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", v >> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255);
        return buf;
    }
    case 4: case 5: case 6: case 9: case 10: case 11: case 14: case 15: {
        std::tm tm{};
        // Dates are shown by the local clock. A word for a time the capture does not hold, such as
        // a negative one, shows the out-of-range text instead of a date.
        if (!CaptureLocalTime(word, tm))
            return std::string(value_marks::kOutOfRangeText);
        std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
        return buf;
    }
    case 7: case 12: {
        std::tm tm{};
        if (!CaptureLocalTime(word, tm))
            return std::string(value_marks::kOutOfRangeText);
        std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                      tm.tm_hour, tm.tm_min, tm.tm_sec);
        return buf;
    }
    case 8: case 13: case 16: {
        // A time of day is a count of seconds, so it is split with gmtime_r and the time zone does
        // not shift it: 3661 gives "01:01:01".
        const time_t t = word;
        std::tm tm{};
        if (!gmtime_r(&t, &tm))
            return std::string();
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
        return buf;
    }
    case 20:
        return "-";
    default:
        return std::string();
    }
}

// Replaces the texts of field `v` by the labels of the rules that fit this result. It needs
// m_stored and the m_log arrays of the current window, so FormatRows calls it for a column when
// these are set.
void FieldResultCache::ApplyMappingRules(int32_t v)
{
    if (v < 0 || v >= static_cast<int32_t>(m_columns.size()))
        return;
    const FieldColumnDesc& desc = m_columns[static_cast<size_t>(v)];
    const GodNode* rules = m_ownRules ? m_rules : m_ruleSnapshot.get();
    if (!rules || !rules->is_smp())
        return;
    const int32_t column = v + 2;
    const int64_t rows = m_last - m_first + 1;
    for (const auto& [key, rule] : *rules->smp_map()) {
        std::string filter, field, source, header;
        int32_t type = 0, status = 0;
        // A rule without one of these six entries, or with one of another kind, is passed over
        // whole.
        if (!ReadText(rule.get(), "filter", filter) || !ReadText(rule.get(), "field", field) ||
            !ReadText(rule.get(), "source", source) || !ReadText(rule.get(), "header", header) ||
            !ReadInt(rule.get(), "type", type) || !ReadInt(rule.get(), "status", status))
            continue;
        // Stays empty for a header other than "FILE" and "LOG"; the source is then not compared
        // and the rule fits any.
        std::string form;
        if (header == "FILE")
            form = "[FLE] " + MakeAbsolutePath(source, m_install);
        else if (header == "LOG")
            form = "[LOG] " + source;
        // The remaining tests must all hold: same result name, same field name, same format, and a
        // status other than 0.
        if ((!form.empty() && form != m_source) || filter != m_filterName || field != desc.name ||
            type != desc.format || status == 0)
            continue;
        const std::vector<const GodNode*> conds = Children(ChildOf(rule.get(), "conds"));
        for (int64_t r = 0; r < rows; ++r) {
            const size_t cell = static_cast<size_t>(r * m_readerColumns + column);
            value_marks::StoredValue& stored = m_stored[cell];
            if (stored.mapped)
                continue;   // the first rule that holds gives the label, as in the data-mapping job
            // A row without a text is still tested, as an empty string, so a condition may label
            // it; a row without a number is skipped before its conditions are looked at.
            const bool text = type == 0 || type == 100;
            // A text is decided on its whole value; a number on the number it
            // stands for: the value its word and held list say it is, or, past
            // what its word holds (a date after 2038, a number past 32 bits),
            // the number its line of the log holds. A value not found, or past
            // its word without its line, meets no condition.
            int64_t number = 0;
            if (!text) {
                // The line's number goes first, because past the range the word is only a mark and
                // comparing it would give the wrong side or size.
                if (m_logPast[cell])
                    number = m_logNumbers[cell];
                else if (value_marks::MeaningOf(desc.format, stored.word, stored.kind, stored.known) ==
                         value_marks::Meaning::kValue)
                    number = wordNumber(wordOrderOf(desc.format), stored.word);
                else
                    continue;
            }
            // One condition that holds is enough: its "level 0" becomes the label and the rest are
            // not tried.
            for (const GodNode* cond : conds) {
                std::string op, val1, val2, level;
                ReadText(cond, "op", op);
                ReadText(cond, "val1", val1);
                ReadText(cond, "val2", val2);
                ReadText(cond, "level 0", level);
                bool holds;
                // Only decimal and hexadecimal cells have digits here; dates past their word go
                // through the 64-bit branch below. A value such as 99999999999999999999 fits no
                // 64-bit number, so both it and the operands are compared as wide numbers.
                if (!text && m_logPast[cell] && !m_logDigits[cell].empty()) {
                    // A number past its word as every digit its line holds (past 64 bits too).
                    const std::string& digits = m_logDigits[cell];
                    const WideNumber value = desc.format == FF_HEXADECIMAL ? wideNumberOf(digits, 16, false)
                                                                           : wideNumberOf(digits, 10, true);
                    holds = compareWide(compareOpOfName(op.c_str()), value, conditionOperandWide(val1, type),
                                        conditionOperandWide(val2, type));
                } else if (!text) {
                    // (TestNumberCondition on the number, past the word too.)
                    const CompareOp o = compareOpOfName(op.c_str());
                    // Operands are converted by the rule's type, which equals the column's format
                    // at this point, so both sides are on the same scale. For IpMask the first
                    // operand is the mask's address and the second is not used.
                    const int64_t low = conditionOperandNumber(val1.c_str(), type);
                    const int64_t high = conditionOperandNumber(val2.c_str(), type);
                    holds = o == CompareOp::IpMask
                                ? IPv4MaskMatch(static_cast<uint32_t>(low), static_cast<uint32_t>(number))
                                : compareOrder<int64_t>(o, number, low, high);
                } else
                    holds = TestStringCondition(op.c_str(), stored.found ? stored.text.c_str() : "", val1.c_str(),
                                                val2.c_str());
                if (holds) {
                    // The label replaces both the cut and the whole cell text, while stored.text
                    // keeps the value, so StoredValueOf can give both.
                    SetCellText(cell, level);
                    stored.mapped = true;
                    stored.label = level;
                    break;
                }
            }
        }
    }
}

// While busy, FormatRows skips the log lines it can do without, which makes passes over many rows
// cheaper. Turning it on leaves the present window as it is; turning it off formats a window made
// meanwhile again.
void FieldResultCache::SetBusy(bool busy)
{
    std::lock_guard lock(m_lock);
    m_busy = busy;
    // Rows formatted while busy lack the log's texts: formatted again, whole.
    if (!busy && m_formattedBusy) {
        m_formattedBusy = false;
        if (m_reader && m_last >= m_first && !m_texts.empty()) {
            // The mapped flags must go first: ApplyMappingRules skips rows already marked, which
            // would lose their labels once FormatRows has written the plain texts over them.
            std::fill(m_stored.begin(), m_stored.end(), value_marks::StoredValue{});
            FormatRows();
        }
    }
}

bool FieldResultCache::IsBusy() const
{
    std::lock_guard lock(m_lock);
    return m_busy;
}

// Tells whether the row lies in the window, which may reach past the capture's last row;
// GetRowCount gives the real end.
bool FieldResultCache::IsCached(int64_t row) const
{
    std::lock_guard lock(m_lock);
    return row >= m_first && row <= m_last && !m_texts.empty();
}

void FieldResultCache::SetCellText(size_t cell, std::string text)
{
    // The cut text is made from a copy before `text` is moved away; the other way round the cell
    // would be empty.
    m_texts[cell] = Cut(text);
    m_wholeTexts[cell] = std::move(text);
}

std::string FieldResultCache::WholeCellText(int64_t row, int32_t listColumn) const
{
    std::lock_guard lock(m_lock);
    if (row < m_first || row > m_last || m_wholeTexts.empty())
        return std::string();
    // The list leaves out the event column: list column 0 is reader column 0, 1 is 2, 2 is 3.
    // CellText uses the same mapping.
    const int32_t reader = listColumn == 0 ? 0 : listColumn + 1;
    if (reader < 0 || reader >= m_readerColumns)
        return std::string();
    return m_wholeTexts[static_cast<size_t>((row - m_first) * m_readerColumns + reader)];
}

std::string FieldResultCache::CellText(int64_t row, int32_t listColumn) const
{
    std::lock_guard lock(m_lock);
    if (row < m_first || row > m_last || m_texts.empty())
        return std::string();
    const int32_t reader = listColumn == 0 ? 0 : listColumn + 1;
    if (reader < 0 || reader >= m_readerColumns)
        return std::string();
    return m_texts[static_cast<size_t>((row - m_first) * m_readerColumns + reader)];
}

// Takes a reader column, not a list column. Outside the window it gives -1, the same word that
// unread cells hold, so the result alone does not tell the two apart.
int32_t FieldResultCache::RawWord(int64_t row, int32_t readerColumn) const
{
    std::lock_guard lock(m_lock);
    if (row < m_first || row > m_last || m_values.empty() || readerColumn < 0 || readerColumn >= m_readerColumns)
        return -1;
    return m_values[static_cast<size_t>((row - m_first) * m_readerColumns + readerColumn)];
}

// HeldNumberOf for dates and times only: plain numbers are refused here, texts and addresses by
// HeldNumberOf itself. The lock is released before that call, which takes it again and checks the
// row anew.
bool FieldResultCache::HeldTimeOf(int64_t row, int32_t field, int64_t& time)
{
    {
        std::lock_guard lock(m_lock);
        const int32_t column = field + 2;
        if (!m_reader || column < 2 || column >= m_readerColumns)
            return false;
        const int32_t type = m_reader->GetColumnType(column);
        if (type == FF_DECIMAL || type == FF_HEXADECIMAL)
            return false;
    }
    return HeldNumberOf(row, field, time);
}

// Gives the number of a value past its word, as its log line holds it. False for a value that fits
// its word, a row outside the window, or a line that is gone or reads otherwise; `number` is then
// unchanged.
bool FieldResultCache::HeldNumberOf(int64_t row, int32_t field, int64_t& number)
{
    std::lock_guard lock(m_lock);
    const int32_t column = field + 2;
    if (row < m_first || row > m_last || m_stored.empty() || column < 2 || column >= m_readerColumns || !m_plan ||
        !m_lines.IsOpen() || field >= kMaxFields)
        return false;
    const size_t cell = static_cast<size_t>((row - m_first) * m_readerColumns + column);
    const value_marks::StoredValue& stored = m_stored[cell];
    const int32_t type = m_reader->GetColumnType(column);
    if (!CapturePastWord(type, stored.word, stored.kind))
        return false;
    // Read with the row's texts already.
    if (cell < m_logPast.size() && m_logPast[cell]) {
        number = m_logNumbers[cell];
        return true;
    }
    // Not kept from formatting, so the line is read and split once more, with the same checks
    // FormatRows makes.
    const int32_t lineNumber = m_values[static_cast<size_t>((row - m_first) * m_readerColumns)];
    std::string line;
    if (lineNumber < 1 || !m_lines.Line(lineNumber, line))
        return false;
    auto parsed = std::make_unique<ParsedLine>();
    if (applySplitPlan(m_plan.get(), line.data(), static_cast<int>(line.size()), parsed.get()) == 0)
        return false;
    const FieldValue& v = parsed->values[field];
    if (v.text == nullptr || v.length <= 0 || !valueBeyondWord(v))
        return false;
    const int64_t n = foundValueNumber(v, type);
    // The side the capture held it on: a line that reads otherwise is not the line it was.
    if (!SameSide(type, stored.word, stored.above, n))
        return false;
    number = n;
    return true;
}

// The number of HeldNumberOf as text, with all its digits even where 64 bits do not hold them.
bool FieldResultCache::HeldNumberTextOf(int64_t row, int32_t field, std::string& text)
{
    int64_t number = 0;
    if (!HeldNumberOf(row, field, number))
        return false;
    int32_t type = 0;
    {
        std::lock_guard lock(m_lock);
        type = m_reader ? m_reader->GetColumnType(field + 2) : 0;
    }
    WideNumber wide = WideNumber::of(number);
    // The two ends of the 64-bit range are taken as a sign that the value may lie beyond them, so
    // its digits are read from the line. A value that is exactly INT64_MAX comes out the same
    // either way.
    if ((type == FF_DECIMAL || type == FF_HEXADECIMAL) && (number == INT64_MAX || number == -INT64_MAX)) {
        // Past 64 bits: every digit of the line's value.
        std::lock_guard lock(m_lock);
        const int32_t lineNumber = m_values[static_cast<size_t>((row - m_first) * m_readerColumns)];
        std::string line;
        auto parsed = std::make_unique<ParsedLine>();
        if (lineNumber < 1 || !m_lines.Line(lineNumber, line) ||
            applySplitPlan(m_plan.get(), line.data(), static_cast<int>(line.size()), parsed.get()) == 0)
            return false;
        const FieldValue& v = parsed->values[field];
        if (v.text == nullptr || v.length <= 0)
            return false;
        text = wideNumberText(foundValueWide(v, type));
        return true;
    }
    // Keeps the number in the base its column is shown in.
    if (type == FF_HEXADECIMAL)
        wide.base = 16;
    text = wideNumberText(wide);
    return true;
}

// Word 0 of an event means no date found, unless the held list notes it as a real value: the time
// 0. The row is limited to the window, with which the held list was last loaded.
bool FieldResultCache::EventIsTimeZero(int64_t row) const
{
    std::lock_guard lock(m_lock);
    return row >= m_first && row <= m_last && m_held.KindOf(row, kEventField) == value_marks::kHeldValue;
}

value_marks::StoredValue FieldResultCache::StoredValueOf(int64_t row, int32_t field) const
{
    std::lock_guard lock(m_lock);
    const int32_t column = field + 2;
    if (row < m_first || row > m_last || m_stored.empty() || column < 2 || column >= m_readerColumns) {
        // Outside the window the answer is a value not found, with the word -1, so a caller need
        // not check the range first.
        value_marks::StoredValue none;
        none.found = false;
        none.word = -1;
        return none;
    }
    return m_stored[static_cast<size_t>((row - m_first) * m_readerColumns + column)];
}
