/*
 * Turns the texts of the four find boxes into lower-cased criteria, tests log lines against them
 * and searches a log forward or backward. Read prepares the words, the phrase and the empty flags
 * once, so testing a line takes one lowered copy and substring lookups. A search goes through the
 * rows the reader already holds and reads neighbouring blocks only when these give no hit. The
 * reader is shared state: a hit leaves it on the block of the hit, while a search without one asks
 * for the starting block again.
 */
#include "console/logs/LogFind.h"

#include "common/platform/AsciiLowered.h"
#include "common/platform/SettingsStore.h"

#include <algorithm>

// Indexed by FindBox, so the order must follow that enum. KeyPath builds the history keys from
// these names: after a change, texts stored under the old key are no longer read.
const std::array<const char*, kFindBoxCount> kFindModeNames = {"AND", "STRICT_AND", "OR", "NAND"};

namespace {

constexpr size_t kWordInput = 63;
constexpr size_t kBoxText = 255;

// Bytes from 0x80 up are letters (UTF-8 or Latin-1): a word may start with them.
bool skippedBeforeWord(unsigned char c) { return c <= 32 || c == ',' || c == ';' || c == '%'; }
// Each byte that ends a word is also skipped by skippedBeforeWord, so the word loop always moves
// on. A tab is skipped before a word but does not end one.
bool endsWord(char c) { return c == '\0' || c == '\n' || c == ',' || c == ';' || c == '%'; }

}  // namespace

std::vector<std::string> ParseFindWords(std::string_view text)
{
    // Quotes group words: outside them a blank ends a word.
    std::string grouped;
    bool quoted = false;
    for (char c : text.substr(0, std::min(text.size(), kWordInput))) {
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        // Blanks outside quotes become ';', so the splitter below needs no quote state: foo "bar
        // baz" becomes foo;bar baz and gives the two words foo and bar baz.
        grouped.push_back(!quoted && c == ' ' ? ';' : c);
    }
    std::vector<std::string> words;
    size_t i = 0;
    while (i < grouped.size()) {
        while (i < grouped.size() && skippedBeforeWord(static_cast<unsigned char>(grouped[i]))) ++i;
        if (i >= grouped.size()) break;
        const size_t start = i;
        while (i < grouped.size() && !endsWord(grouped[i])) ++i;
        words.push_back(AsciiLowered(std::string_view(grouped).substr(start, i - start)));
    }
    // The empty word is found in every line, so a box holding only separators lets every line pass
    // under AND and OR.
    if (words.empty()) words.emplace_back();
    return words;
}

FindCriteria::FindCriteria()
{
    for (auto& list : words) list.assign(1, std::string());
}

bool FindCriteria::Read(const std::array<std::string, kFindBoxCount>& texts, FindHistory* history)
{
    for (auto& list : words) list.assign(1, std::string());
    phrase.clear();
    empty.fill(false);
    for (int box : {FIND_AND, FIND_OR, FIND_NAND}) words[static_cast<size_t>(box)] = ParseFindWords(texts[static_cast<size_t>(box)]);
    // The phrase is neither split nor trimmed: quotes, commas and blanks are part of what the line
    // must contain.
    phrase = AsciiLowered(std::string_view(texts[FIND_STRICT_AND]).substr(0, std::min(texts[FIND_STRICT_AND].size(), kBoxText)));
    for (size_t box = 0; box < kFindBoxCount; ++box) {
        const std::string& t = texts[box];
        lastText[box] = t.substr(0, std::min(t.size(), kBoxText));
        // Emptiness is judged by the raw text, not by its words: a single blank counts as filled,
        // activates the criteria and goes to the history.
        if (lastText[box].empty())
            empty[box] = true;
        else if (history != nullptr)
            history->Save(static_cast<int>(box), lastText[box]);
    }
    active = !AllEmpty();
    return active;
}

// With "disk error" under AND and "retry" under NAND, the line "Disk ERROR 5" passes and "disk
// error, retry" does not. Words match inside longer ones, so "disk" is also found in "diskette".
bool MatchFindCriteria(const FindCriteria& criteria, std::string_view line)
{
    // Fresh criteria have all empty flags false, so AllEmpty() alone would not stop them; the
    // active flag does.
    if (!criteria.active || criteria.AllEmpty()) return false;
    const std::string lowered = AsciiLowered(line);
    auto contains = [&](const std::string& word) { return lowered.find(word) != std::string::npos; };
    if (!criteria.empty[FIND_AND])
        for (const auto& w : criteria.words[FIND_AND])
            if (!contains(w)) return false;
    if (!criteria.empty[FIND_STRICT_AND] && !contains(criteria.phrase)) return false;
    if (!criteria.empty[FIND_OR]) {
        const auto& list = criteria.words[FIND_OR];
        if (std::none_of(list.begin(), list.end(), contains)) return false;
    }
    if (!criteria.empty[FIND_NAND])
        for (const auto& w : criteria.words[FIND_NAND])
            if (contains(w)) return false;
    return true;
}

// ---- history ---------------------------------------------------------------------

std::string FindHistory::KeyPath(int box)
{
    // The box is used as an index without a check, so it must be one of the FindBox values.
    return std::string(kFindHistoryRoot) + kFindModeNames[static_cast<size_t>(box)] + "\\";
}

void FindHistory::CreateKeys() const
{
    for (int box = 0; box < kFindBoxCount; ++box) m_store.createKey(SettingsHive::User, KeyPath(box));
}

std::vector<std::string> FindHistory::Load(int box) const
{
    std::vector<std::string> texts;
    const auto key = m_store.openKey(SettingsHive::User, KeyPath(box));
    if (!key) return texts;
    for (int i = 0; i < kFindHistorySize; ++i) {
        const auto value = key->readString("String" + std::to_string(i));
        if (!value) break;
        texts.push_back(value->substr(0, std::min(value->size(), kBoxText)));
    }
    return texts;
}

void FindHistory::Save(int box, const std::string& text) const
{
    const auto key = m_store.openKey(SettingsHive::User, KeyPath(box));
    if (!key) return;
    // The stored texts are all loaded before the first write, so overwriting "String0" loses
    // nothing. With A, B, C stored, saving B writes B, A, C; with ten other texts stored, the
    // oldest drops out. Texts that differ only in letter case are kept apart.
    std::vector<std::string> list{text};
    for (const auto& stored : Load(box))
        if (stored != text && list.size() < static_cast<size_t>(kFindHistorySize)) list.push_back(stored);
    for (size_t i = 0; i < list.size(); ++i) key->writeString("String" + std::to_string(i), list[i]);
}

// ---- searches -----------------------------------------------------------------------

namespace {

// The selected row itself is tested unless it was the last hit, otherwise Next would find the same
// row again. Selected 7 with last hit 7 starts at 8; selected 7 with last hit 3 starts at 7.
int forwardStart(int selectedRow, int lastHitRow)
{
    int start = selectedRow >= 0 ? selectedRow : 0;
    if (selectedRow >= 0 && selectedRow == lastHitRow) ++start;
    return start;
}

int firstMatch(const LogBlockReader& reader, const FindCriteria& criteria, int from)
{
    const auto& rows = reader.Rows();
    for (int r = std::max(0, from); r < static_cast<int>(rows.size()); ++r)
        if (MatchFindCriteria(criteria, rows[static_cast<size_t>(r)].text)) return r;
    return -1;
}

// The bound is exclusive: passing the row count includes the last row, passing a selected row
// leaves that row out. A bound of 0 or less finds nothing.
int lastMatch(const LogBlockReader& reader, const FindCriteria& criteria, int before)
{
    const auto& rows = reader.Rows();
    for (int r = std::min(before, static_cast<int>(rows.size())) - 1; r >= 0; --r)
        if (MatchFindCriteria(criteria, rows[static_cast<size_t>(r)].text)) return r;
    return -1;
}

int backwardCurrent(const LogBlockReader& reader, int selectedRow)
{
    return selectedRow >= 0 ? selectedRow : reader.RowCount() - 1;
}

}  // namespace

// Makes the same first test as FindNextInLog, so both must keep using forwardStart and the same
// row count limit. A block with fewer than kLogBlockLines rows is taken as the last one.
bool FindNextLeavesBlock(const LogBlockReader& reader, const FindCriteria& criteria, int selectedRow, int lastHitRow)
{
    return firstMatch(reader, criteria, forwardStart(selectedRow, lastHitRow)) < 0 &&
           reader.RowCount() >= kLogBlockLines;
}

bool FindPreviousLeavesBlock(const LogBlockReader& reader, const FindCriteria& criteria, int selectedRow)
{
    return lastMatch(reader, criteria, backwardCurrent(reader, selectedRow)) < 0 && reader.CurrentBlock() > 0;
}

FindResult FindNextInLog(LogBlockReader& reader, const FindCriteria& criteria, int selectedRow, int lastHitRow,
                         std::stop_token stop, const FindProgress& progress)
{
    FindResult result;
    reader.ClearEnd();
    int hit = firstMatch(reader, criteria, forwardStart(selectedRow, lastHitRow));
    if (hit >= 0) {
        result.found = true;
        // The row counts within the block the reader now holds, not within the file.
        result.row = hit;
        return result;
    }
    if (reader.RowCount() < kLogBlockLines) {
        result.row = selectedRow;
        return result;
    }
    const int original = reader.CurrentBlock();
    while (hit < 0) {
        if (!reader.ReadBlockAt(reader.CurrentBlock() + 1)) {  // file gone: stop quietly
            result.unreadable = true;
            break;
        }
        if (progress) progress(reader.CurrentBlock());
        hit = firstMatch(reader, criteria, 0);
        // The hit is checked before the stop request, so a match in a block already read is
        // reported even when the search was cancelled meanwhile. Reaching the end of the file is
        // not reported as a cancel.
        if (hit >= 0 || reader.AtEnd()) break;
        if (stop.stop_requested()) {
            result.cancelled = true;
            break;
        }
    }
    if (hit >= 0) {
        result.found = true;
        result.row = hit;
        return result;
    }
    // The returned row is the old selection, which only makes sense in the block it was made in.
    if (reader.CurrentBlock() != original) reader.ReadBlockAt(original);
    result.row = selectedRow;
    return result;
}

FindResult FindPreviousInLog(LogBlockReader& reader, const FindCriteria& criteria, int selectedRow,
                             std::stop_token stop, const FindProgress& progress)
{
    FindResult result;
    const int current = backwardCurrent(reader, selectedRow);
    int hit = lastMatch(reader, criteria, current);
    if (hit < 0 && reader.CurrentBlock() > 0) {
        const int original = reader.CurrentBlock();
        while (reader.CurrentBlock() > 0) {
            if (!reader.ReadBlockAt(reader.CurrentBlock() - 1)) {
                result.unreadable = true;
                break;
            }
            if (progress) progress(reader.CurrentBlock());
            // In an earlier block every row lies before the selection, so the bound is the full
            // row count.
            hit = lastMatch(reader, criteria, reader.RowCount());
            if (hit >= 0) break;
            if (stop.stop_requested()) {
                result.cancelled = true;
                break;
            }
        }
        if (hit < 0 && reader.CurrentBlock() != original) reader.ReadBlockAt(original);
    }
    if (hit >= 0) {
        result.found = true;
        result.row = hit;
    } else {
        // Without a selection this is the last row of the block rather than -1, unlike the forward
        // search, which returns the selection unchanged.
        result.row = current;
    }
    return result;
}
