/*
 * Carries a level of 0, 1 or 2 from one row to its group and on to the rows its key entry names.
 * ApplyLevel and ApplyLevelToReferences call each other and share one visited list, which is what
 * ends circular references. Box changes are noted in m_carried as they happen. UpdateAllRows works
 * the other way, deriving each "(all)" row from its items, and leaves m_carried as it found it.
 */
#include "console/frame/RightsModel.h"

#include <algorithm>

namespace {

std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

} // namespace

int RightsModel::GetRowLevel(int row) const
{
    if (m_rows.CheckState(row, 2) == 1)
        return 2;
    return m_rows.CheckState(row, 1) == 1 ? 1 : 0;
}

// Any state but 0 counts as checked, so a cell without a check box (-1) counts here, while
// GetRowLevel takes it as unchecked.
int RightsModel::LevelAfterClick(int row) const
{
    if (m_rows.CheckState(row, 2) != 0)
        return 2;
    return m_rows.CheckState(row, 1) != 0 ? 1 : 0;
}

// Walks up from the row itself, so a header finds itself. An "(all)" row also begins with the item
// indent and is passed over. With no header above, the result is row 0.
int RightsModel::FindGroupHeader(int row) const
{
    for (int r = row; r >= 0; --r)
        if (!IsItemText(m_rows.RowText(r)))
            return r;
    return 0;
}

void RightsModel::SetRowBoxes(int row, int level)
{
    int view = 0;
    int modify = 0;
    switch (level) {
    case 0: break;
    case 1: view = 1; break;
    case 2: view = 1; modify = 1; break;
    default: return;
    }
    // Boxes that already match are neither written nor noted, so Carried() lists real changes.
    if (m_rows.CheckState(row, 1) == view && m_rows.CheckState(row, 2) == modify)
        return;
    NoteChange(row);
    if (m_rows.CheckState(row, 1) != view)
        m_rows.SetCheckState(row, 1, view);
    if (m_rows.CheckState(row, 2) != modify)
        m_rows.SetCheckState(row, 2, modify);
}

// Keeps the list sorted and free of duplicates: with {2, 5}, noting 3 gives {2, 3, 5} and noting 5
// again changes nothing.
void RightsModel::NoteChange(int row)
{
    const auto at = std::lower_bound(m_carried.begin(), m_carried.end(), row);
    if (at == m_carried.end() || *at != row)
        m_carried.insert(at, row);
}

// With a header in row 0, "(all)" in row 1 and items in rows 2 and 3, all unchecked, level 2 on
// row 1 sets both items, the first of which raises the header; Carried() is then {0, 2, 3}.
void RightsModel::ApplyLevel(int row, int level)
{
    std::vector<bool> visited(static_cast<std::size_t>(std::max(m_rows.RowCount(), 0)), false);
    m_carried.clear();
    ApplyLevel(row, level, visited);
    std::erase(m_carried, row);
}

void RightsModel::ApplyLevelToReferences(int row, int level)
{
    // The row itself starts unvisited, so a reference that leads back to it sets its boxes too.
    std::vector<bool> visited(static_cast<std::size_t>(std::max(m_rows.RowCount(), 0)), false);
    ApplyLevelToReferences(row, level, visited);
}

void RightsModel::ApplyLevel(int row, int level, std::vector<bool>& visited)
{
    const int count = m_rows.RowCount();
    if (row < 0 || row >= count || visited[static_cast<std::size_t>(row)])
        return;
    // Marked before anything is carried on, since the calls below can come back to this row.
    visited[static_cast<std::size_t>(row)] = true;

    const int header = FindGroupHeader(row);
    if (row == header + 1) {
        // The "(all)" row: every item of the group takes the level; without items it stands
        // for the list itself, whose level the header holds.
        const bool items = header + 2 < count && IsItemText(m_rows.RowText(header + 2));
        for (int r = header + 2; r < count && IsItemText(m_rows.RowText(r)); ++r)
            ApplyLevel(r, level, visited);
        if (!items && header != row)
            SetRowBoxes(header, level);
    } else if (row == header) {
        // The header caps its items and raises none.
        for (int r = header + 2; r < count && IsItemText(m_rows.RowText(r)); ++r)
            if (GetRowLevel(r) > level)
                ApplyLevel(r, level, visited);
    } else {
        // An item: its header gets at least the item's level.
        for (int column = 1; column <= 2; ++column)
            if (m_rows.CheckState(header, column) == 0 && level >= column) {
                // Written directly and not through ApplyLevel, which would treat the header as the
                // row given a level and carry that to the header's own references.
                NoteChange(header);
                m_rows.SetCheckState(header, column, 1);
            }
    }
    SetRowBoxes(row, level);
    ApplyLevelToReferences(row, level, visited);
}

// "a:-1:c" gives "a:c" and "-1:b" gives ":b". An empty result tells the caller to skip the
// reference.
std::string RightsModel::ReferenceKey(std::string_view reference)
{
    const std::vector<std::string_view> components = Split(reference, ':');
    if (components.size() > 5)
        return {};
    // Every component but the first one is joined with its ':', so a key
    // whose first component is "-1" begins with ':'.
    std::string key;
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (components[i] == "-1")
            continue;
        if (i > 0)
            key += ':';
        key += components[i];
    }
    return key;
}

void RightsModel::ApplyLevelToReferences(int row, int level, std::vector<bool>& visited)
{
    if (row < 0 || row >= m_rows.RowCount())
        return;
    // The pieces are views into this string, so it has to outlive the loop.
    const std::string entry = m_rows.RowKeys(row);
    const std::vector<std::string_view> pieces = Split(entry, ';');
    // Piece 0 is the row's own key; the references start at 1.
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        if (pieces[i].empty())
            continue;
        const std::string key = ReferenceKey(pieces[i]);
        // A row without a key entry has an empty key, so searching for one could hit an unrelated
        // row.
        if (key.empty())
            continue;
        const int target = FindRowByKey(key);
        if (target >= 0) // a reference that names no row changes nothing
            ApplyLevel(target, level, visited);
    }
}

// When several rows share a key, the first one wins.
int RightsModel::FindRowByKey(std::string_view key) const
{
    const int count = m_rows.RowCount();
    for (int r = 0; r < count; ++r) {
        const std::string entry = m_rows.RowKeys(r);
        std::string_view own = entry;
        const std::size_t semicolon = own.find(';');
        if (semicolon != std::string_view::npos)
            own = own.substr(0, semicolon);
        if (own == key)
            return r;
    }
    return -1;
}

std::string RightsModel::GetColumnItems(int row) const
{
    if (row < 0 || row >= m_rows.RowCount())
        return {};
    const std::string entry = m_rows.RowKeys(row);
    const std::vector<std::string_view> pieces = Split(entry, ';');
    std::string text;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        if (pieces[i].empty())
            continue;
        // For the entry "k;a:b:North;South" the text becomes "North; South".
        std::string_view name = pieces[i];
        const std::size_t colon = name.rfind(':');
        if (colon != std::string_view::npos)
            name = name.substr(colon + 1);
        if (!text.empty())
            text += "; ";
        text += name;
    }
    return text;
}

void RightsModel::UpdateAllRows()
{
    const int count = m_rows.RowCount();
    if (count < 2)
        return;
    // The "(all)" rows only show their groups: they are no row a click carried a level to.
    const std::vector<int> carried = m_carried;
    // The destructor puts the list back on every return below. It is declared after the copy it
    // reads, so it runs while that copy still exists.
    struct Restore {
        std::vector<int>& to;
        const std::vector<int>& from;
        ~Restore() { to = from; }
    } restore{m_carried, carried};
    int r = 0;
    while (r < count) {
        // Skip to the group's "(all)" row; an empty text where a group should
        // begin ends the walk.
        while (r < count) {
            const std::string text = m_rows.RowText(r);
            if (text.empty())
                return;
            if (text.starts_with(kAllRowText))
                break;
            ++r;
        }
        if (r >= count)
            return;
        const int allRow = r++;
        // Starts at the highest level and drops to the lowest item: levels 2, 1, 2 give 1.
        int level = 2;
        int items = 0;
        for (; r < count && IsItemText(m_rows.RowText(r)); ++r) {
            ++items;
            const int itemLevel = GetRowLevel(r);
            if (itemLevel < level)
                level = itemLevel;
        }
        if (items == 0) {
            // A list without entries: its "(all)" row is the list's own level.
            const int header = FindGroupHeader(allRow);
            // Both are the same row only when the "(all)" row is row 0 and has no header above it.
            level = header != allRow ? GetRowLevel(header) : 0;
        }
        SetRowBoxes(allRow, level);
    }
}
