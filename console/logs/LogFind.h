#pragma once
// Finding text in the browsed log: the program-wide find criteria of the Find
// dialog (all words, the exact phrase, at least one word, none of the words),
// their remembered texts under "SOFTWARE\Tessaron\Gatherlyn\Variables\<mode>\"
// in the user part of the settings store, the test of one line, and the
// searches forward and backward from the selected row through the whole file,
// block by block.
//
// FindCriteria and the searches are not thread-safe: the view owns one set of
// criteria and runs one search at a time (on a worker while a wait dialog is
// shown); FindHistory is as thread-safe as the settings store.

#include "console/logs/LogBlockReader.h"

#include <array>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

class SettingsStore;

// The four boxes of the Find dialog.
enum FindBox : int { FIND_AND = 0, FIND_STRICT_AND = 1, FIND_OR = 2, FIND_NAND = 3 };
inline constexpr int kFindBoxCount = 4;
// Mode names, also the names of the history keys.
extern const std::array<const char*, kFindBoxCount> kFindModeNames;
inline constexpr std::string_view kFindHistoryRoot = "SOFTWARE\\Tessaron\\Gatherlyn\\Variables\\";
inline constexpr int kFindHistorySize = 10;

// The words of a box's text (at most its first 63 bytes): double quotes group
// words (and are dropped), bytes up to 32, from 128 up, ',', ';' and '%'
// separate them; words are lower-cased (A to Z). No word gives one empty word.
std::vector<std::string> ParseFindWords(std::string_view text);

struct FindCriteria {
    std::array<std::vector<std::string>, kFindBoxCount> words;  // STRICT_AND: unused
    std::string phrase;                                          // lower-cased
    std::array<bool, kFindBoxCount> empty{};                     // the box's text was empty
    std::array<std::string, kFindBoxCount> lastText;             // shown again in the next dialog
    bool active = false;

    FindCriteria();
    // Reads the four texts (AND, STRICT_AND, OR, NAND) as the dialog does on
    // OK, Next and Previous; returns false when all four were empty. The
    // criteria are then active unless all were empty. Texts that are not
    // empty go to `history` when given.
    bool Read(const std::array<std::string, kFindBoxCount>& texts, class FindHistory* history = nullptr);
    bool AllEmpty() const { return empty[0] && empty[1] && empty[2] && empty[3]; }
};

// The line passes every box that was not empty (plain substring tests on a
// lower-cased copy); false while the criteria are inactive or all boxes empty.
bool MatchFindCriteria(const FindCriteria& criteria, std::string_view line);

// The remembered texts of the four boxes ("String0" .. "String9", most recent first).
class FindHistory {
public:
    explicit FindHistory(const SettingsStore& store) : m_store(store) {}
    // Creates the four keys (done when the view is first set up).
    void CreateKeys() const;
    // The box's texts, from "String0" up to the first missing value.
    std::vector<std::string> Load(int box) const;
    // Puts `text` first, keeps the other stored texts that differ from it in
    // their order, at most ten.
    void Save(int box, const std::string& text) const;
    static std::string KeyPath(int box);

private:
    const SettingsStore& m_store;
};

// Outcome of a search.
struct FindResult {
    bool found = false;
    bool cancelled = false;
    bool unreadable = false;  // the log could not be read when the search left the block
    int row = -1;             // the row to select (-1: none)
};

// Called after each block read by a search, with its index.
using FindProgress = LogBlockReader::Progress;

// Forward search from the selected row (-1: none), starting one row after it
// when it is the row of the last hit. Reads on block by block to the end of
// the file; without a hit the block shown before is read again.
FindResult FindNextInLog(LogBlockReader& reader, const FindCriteria& criteria, int selectedRow, int lastHitRow,
                         std::stop_token stop = {}, const FindProgress& progress = {});
// Backward search from the row before the selected one (without a selection,
// from the row before the last), then from the last row of each earlier block.
FindResult FindPreviousInLog(LogBlockReader& reader, const FindCriteria& criteria, int selectedRow,
                             std::stop_token stop = {}, const FindProgress& progress = {});
// True when the search must leave the current block (it reads the file then).
bool FindNextLeavesBlock(const LogBlockReader& reader, const FindCriteria& criteria, int selectedRow,
                         int lastHitRow);
bool FindPreviousLeavesBlock(const LogBlockReader& reader, const FindCriteria& criteria, int selectedRow);
