#pragma once
// The rules of a rights list: rows grouped under group header rows, an
// "(all)" row right under each header, View (column 1) and Modify (column 2)
// check boxes whose level carries over between an item, its group header,
// its group's "(all)" row and the rows its key entry names.
// The model works on rows that someone else stores (RightsRows); the rights
// list control supplies its cells, tests a plain table. Not thread-safe: use
// it on the thread that owns the rows.

#include <string>
#include <string_view>
#include <vector>

// Access to the rows of a rights list. Column 0 holds the row's text, columns
// 1 and 2 the View and Modify check boxes (states 0 and 1).
class RightsRows {
public:
    virtual ~RightsRows() = default;
    virtual int RowCount() const = 0;
    // Text of column 0 (UTF-8).
    virtual std::string RowText(int row) const = 0;
    // Check state of the cell; -1 when it has no check box.
    virtual int CheckState(int row, int column) const = 0;
    virtual void SetCheckState(int row, int column, int state) = 0;
    // The row's key entry: its key, then any number of references each
    // introduced by ';'. Empty when the owner gave the row none.
    virtual std::string RowKeys(int row) const = 0;
};

class RightsModel {
public:
    // Text that begins an item row (and an "(all)" row).
    static constexpr std::string_view kItemIndent = "       ";
    // Text that begins an "(all)" row.
    static constexpr std::string_view kAllRowText = "       (all)";
    // The profile whose rights can't be changed.
    static constexpr std::string_view kSuperusers = "superusers";

    explicit RightsModel(RightsRows& rows) : m_rows(rows) {}

    // 2 when Modify is checked (state 1), else 1 when View is, else 0.
    int GetRowLevel(int row) const;
    // The level a click leaves on the row: 2 when Modify is not 0, else 1 when
    // View is not 0, else 0.
    int LevelAfterClick(int row) const;

    // Gives the row the level and carries it on to its group and its
    // references. A row is visited at most once per call, so references that
    // lead in a circle end; a reference naming no row is skipped. The "(all)"
    // row of a group without items stands for the list itself: its level goes
    // to the group's header. The rows other than `row` whose boxes the call
    // changed are kept for Carried().
    void ApplyLevel(int row, int level);
    // The rows, other than the one it was given, whose boxes the last
    // ApplyLevel changed, in row order (the header an item raised, the items
    // an "(all)" row or a header set, the rows references led to).
    const std::vector<int>& Carried() const { return m_carried; }
    // Applies the level to every row the row's key entry names (same rules).
    void ApplyLevelToReferences(int row, int level);

    // Index of the first row whose key (the entry up to its first ';')
    // equals the key exactly; -1 when none.
    int FindRowByKey(std::string_view key) const;
    // The row key a reference names: its components in order, each but the
    // first preceded by ':', a "-1" component left out (with its ':'); empty
    // when the reference has more than five components, which names no row.
    static std::string ReferenceKey(std::string_view reference);
    // The References column text of the row: the last ':' component of each
    // reference, joined with "; ".
    std::string GetColumnItems(int row) const;
    // Sets every "(all)" row's boxes from the lowest level of its group's
    // items; the "(all)" row of a group without items shows its header's level.
    void UpdateAllRows();

    static bool IsItemText(std::string_view text) { return text.starts_with(kItemIndent); }

private:
    void ApplyLevel(int row, int level, std::vector<bool>& visited);
    void ApplyLevelToReferences(int row, int level, std::vector<bool>& visited);
    void SetRowBoxes(int row, int level);
    int FindGroupHeader(int row) const;

    void NoteChange(int row);
    RightsRows& m_rows;
    std::vector<int> m_carried;
};
