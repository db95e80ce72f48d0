// The rights list: clicks on View and Modify carry the level between items,
// group headers, "(all)" rows and references; "superusers" is read-only.
#include "support/TestPaths.h"
#include "console/frame/ui/CXXHeaderCtrl.h"
#include "console/frame/ui/CXXListCtrl.h"
#include "ListTestSupport.h"

#include <QDir>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Column numbers of the rights list. The enum is unscoped so that the names can be passed directly
// as int.
enum { kName = 0, kView = 1, kModify = 2, kRefs = 3 };

// One row of the list. keys is separated by semicolons: the first key belongs to the row, the
// others are its references. boxes holds two digits, View and then Modify.
struct Entry {
    const char* text;
    const char* keys;
    const char* boxes;
};

// Two groups as the profile dialog fills them.
void Fill(CXXListCtrl& list, const std::vector<Entry>& entries, const std::string& profile = "operators")
{
    // The list must be empty on entry: row counts from 0, and the keys are appended so that the
    // entry with index r in m_rowKeys belongs to row r.
    list.InsertColumn(kName, "Object", Qt::AlignLeft, 160);
    list.InsertColumn(kView, "View", Qt::AlignLeft, 60);
    list.InsertColumn(kModify, "Modify", Qt::AlignLeft, 60);
    list.InsertColumn(kRefs, "References", Qt::AlignLeft, 160);
    list.m_profileName = profile;
    int row = 0;
    for (const Entry& e : entries) {
        list.InsertItem(row, e.text);
        list.m_rowKeys.push_back(e.keys);
        // Subtracting '0' turns the digit into a box state: "10" gives View 1 and Modify 0.
        list.SetCheckboxUnchecked(row, kView, e.boxes[0] - '0');
        list.SetCheckboxUnchecked(row, kModify, e.boxes[1] - '0');
        // The reference text is made from the keys of the row, so it can be set only after the key
        // has been pushed.
        list.SetItemText(row, kRefs, list.GetColumnItems(row));
        ++row;
    }
    // Brings the "(all)" rows in line with their items once the boxes are filled; an "(all)" row
    // shows the level that its whole group has.
    list.UpdateAllRows();
    ShowList(list);
}

// Tests address these rows by index: 0 and 4 are headers, 1 and 5 the "(all)" rows, the others
// items. Rows 2 and 6 refer to each other, which makes the cycle. The vector is returned by value,
// so a test can change entries for itself.
std::vector<Entry> Groups()
{
    return {
        {"Filters", "process:filters", "00"},
        {"       (all)", "(all)", "00"},
        {"       syslog", "process:filters:syslog;env:types:router", "00"},
        {"       apache", "process:filters:apache", "00"},
        {"Types", "env:types", "00"},
        {"       (all)", "(all)", "00"},
        {"       router", "env:types:router;process:filters:syslog", "00"},
        {"       firewall", "env:types:firewall", "00"},
    };
}

// Writes the boxes of the list as one string, two digits a row: "11 00" means View and Modify in
// row 0 and nothing in row 1.
std::string Boxes(const CXXListCtrl& list)
{
    std::string out;
    for (int r = 0; r < list.GetItemCount(); ++r) {
        if (r)
            out += ' ';
        out += std::to_string(list.GetCheckboxUnchecked(r, kView));
        out += std::to_string(list.GetCheckboxUnchecked(r, kModify));
    }
    return out;
}

TEST(CXXListCtrl, ModifyOnItemRaisesHeaderAndFollowsReferences)
{
    CXXListCtrl list;
    Fill(list, Groups());
    QSignalSpy spy(&list, &XListView::checkboxClicked);
    ClickCell(list, 3, kModify); // apache: no references
    // Modify on apache brings View with it and lifts the header from 00 to 11. The "(all)" row
    // stays at 00, because syslog in the same group still has no right.
    EXPECT_EQ(Boxes(list), "11 00 00 11 00 00 00 00");
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 3);
    EXPECT_EQ(spy.at(0).at(1).toInt(), kModify);

    ClickCell(list, 3, kView); // unchecks both, header stays
    // Taking View away also takes Modify, but a header is not lowered when its items lose their
    // rights.
    EXPECT_EQ(Boxes(list), "11 00 00 00 00 00 00 00");
}

TEST(CXXListCtrl, CyclicReferencesEndAndReachBothGroups)
{
    CXXListCtrl list;
    Fill(list, Groups());
    ClickCell(list, 2, kView); // syslog <-> router
    // View goes from row 2 to row 6 and raises both headers. Router refers back to syslog, which
    // already has the level, so the spreading must stop there. The "(all)" rows stay 00, since
    // apache and firewall have nothing.
    EXPECT_EQ(Boxes(list), "10 00 10 00 10 00 10 00");
}

TEST(CXXListCtrl, AllRowGivesEveryItemItsLevel)
{
    CXXListCtrl list;
    auto entries = Groups();
    // Apache starts above the level about to be given, to show that the "(all)" row sets its level
    // exactly and lowers items too.
    entries[3].boxes = "11";
    Fill(list, entries);
    ClickCell(list, 1, kView);
    // Every item of the group has View now (apache lost Modify); the
    // references of syslog carried View to router and its header.
    EXPECT_EQ(Boxes(list), "10 10 10 10 10 00 10 00");
}

TEST(CXXListCtrl, HeaderCapsItemsAndRaisesNone)
{
    CXXListCtrl list;
    auto entries = Groups();
    entries[0].boxes = "10";
    entries[2].boxes = "11";
    entries[3].boxes = "10";
    Fill(list, entries);
    // Filling does not cap anything: syslog keeps 11 under a header of 10. Only the "(all)" row
    // has changed, from 00 to 10, because both items have at least View.
    EXPECT_EQ(Boxes(list), "10 10 11 10 00 00 00 00");
    ClickCell(list, 0, kView); // header to 0: every item loses its rights
    EXPECT_EQ(Boxes(list), "00 00 00 00 00 00 00 00");
    ClickCell(list, 0, kModify); // header to 2: no item changes
    EXPECT_EQ(Boxes(list), "11 00 00 00 00 00 00 00");
}

TEST(CXXListCtrl, AllRowsFollowAnyClick)
{
    CXXListCtrl list;
    Fill(list, Groups());
    // Setting the boxes directly does not update the "(all)" row, which still reads 0 in the check
    // that follows.
    for (int r : {2, 3})
        list.SetCheckboxUnchecked(r, kView, 1);
    EXPECT_EQ(list.GetCheckboxUnchecked(1, kView), 0);
    // The click is on a name in the other group and changes no box itself, yet the "(all)" row of
    // the first group is brought up to date.
    ClickCell(list, 7, kName);
    EXPECT_EQ(list.GetCheckboxUnchecked(1, kView), 1);
    EXPECT_EQ(list.GetCheckboxUnchecked(1, kModify), 0);
}

TEST(CXXListCtrl, SuperusersListIgnoresEveryClick)
{
    CXXListCtrl list;
    Fill(list, Groups(), "superusers");
    // The rows are greyed by the test itself, after Fill has set the profile name, so both
    // conditions hold when the clicks arrive.
    for (int r = 0; r < list.GetItemCount(); ++r)
        list.SetRowEnabled(r, false);
    QSignalSpy spy(&list, &XListView::checkboxClicked);
    ClickCell(list, 2, kModify);
    ClickCell(list, 4, kName);
    EXPECT_EQ(Boxes(list), "00 00 00 00 00 00 00 00");
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(list.GetCurSel(), -1);
}

TEST(CXXListCtrl, ReferencesColumnAndKeys)
{
    CXXListCtrl list;
    auto entries = Groups();
    entries[3].keys = "process:filters:apache;section:list:alpha;section:list:beta";
    Fill(list, entries);
    // The row's own key is left out, and each reference is shortened to the part behind its last
    // colon: "section:list:alpha" becomes "alpha".
    EXPECT_EQ(list.GetItemText(3, kRefs), "alpha; beta");
    EXPECT_EQ(list.GetItemText(2, kRefs), "router");
    EXPECT_EQ(list.FindRowByKey("env:types:firewall"), 7);
    // Keys are compared whole, so the beginning of a key finds nothing.
    EXPECT_EQ(list.FindRowByKey("env:types:fire"), -1);
    list.DeleteAllItems();
    // Deleting the rows leaves the keys in place. Whoever fills the list again must clear them
    // first, or new keys would be appended behind the old ones and no longer match their rows.
    EXPECT_EQ(list.m_rowKeys.size(), 8u);
}

TEST(CXXListCtrl, HeaderTitlesAreBlueAndTextsStartAtTheCellEdge)
{
    CXXListCtrl list;
    // Blue is this list's own title colour; the plain CXListCtrl uses the window text colour.
    EXPECT_EQ(list.Header()->TitleColour(), MakeColourRef(0, 0, 255));
    EXPECT_EQ(list.horizontalHeader(), list.Header());
    EXPECT_EQ(list.TextIndent(), 0);
}

TEST(CXXListCtrl, ScreenshotOfRightsList)
{
    CXXListCtrl list;
    auto entries = Groups();
    entries[2].boxes = "11";
    Fill(list, entries);
    ClickCell(list, 3, kView);
    const QString path = QDir(TESS_BINARY_DIR).filePath("cxxlistctrl_rights.png");
    EXPECT_TRUE(list.grab().save(path));

    // A second list with columns but no rows gives the picture of the empty state.
    CXXListCtrl empty;
    empty.InsertColumn(0, "Object", Qt::AlignLeft, 160);
    empty.InsertColumn(1, "View", Qt::AlignLeft, 60);
    ShowList(empty);
    EXPECT_TRUE(empty.grab().save(QDir(TESS_BINARY_DIR).filePath("cxxlistctrl_empty.png")));
}

} // namespace
