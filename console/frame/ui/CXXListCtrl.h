#pragma once
// The rights list of the profile dialog: a custom list (as CXListCtrl, with
// its own header CXXHeaderCtrl and drop-down list CXXComboList) whose rows are
// grouped under group header rows, each followed by its "(all)" row and its
// item rows (texts beginning with seven blanks). Columns: object name, View
// (check box), Modify (check box), References. A click on View or Modify
// carries the row's new level (0, 1, 2) on through RightsModel; for the
// profile "superusers" every click is ignored. An empty list shows "There are
// no items to show in this view.". GUI thread only.

#include "console/frame/RightsModel.h"
#include "console/frame/ui/XListView.h"

#include <string>
#include <vector>

class CXXHeaderCtrl;

class CXXListCtrl : public XListView, private RightsRows {
    Q_OBJECT
public:
    static constexpr const char* kEmptyText = "There are no items to show in this view.";

    explicit CXXListCtrl(QWidget* parent = nullptr);
    CXXHeaderCtrl* Header() const { return m_header; }

    // One key entry per row, in row order, written by the owner: the row's
    // key, then its references each introduced by ';' (components joined by
    // ':'). DeleteAllItems leaves it alone.
    std::vector<std::string> m_rowKeys;
    // The profile whose rights the list shows.
    std::string m_profileName;

    // The check state without a range check (the cell must exist).
    void SetCheckboxUnchecked(int row, int column, int state);
    int GetCheckboxUnchecked(int row, int column) const;

    // Rights rules (see RightsModel).
    int GetRowLevel(int row) const;
    void ApplyLevel(int row, int level);
    void ApplyLevelToReferences(int row, int level);
    int FindRowByKey(const std::string& key) const;
    // The References text of the row ("alpha; beta").
    QString GetColumnItems(int row) const;
    void UpdateAllRows();

    int TextIndent() const override { return 0; }

signals:
    // After a click on a View or Modify box: the rows other than the one
    // clicked whose level the click changed ("(all)" rows left out), in row
    // order; empty when the level went nowhere else.
    void LevelsCarried(const QList<int>& rows);

protected:
    bool ClicksAllowed() const override;
    void AfterCheckboxToggled(int row, int column) override;
    void BeforeDefaultClick() override;
    CXComboList* CreateDropList(QWidget* parent) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // RightsRows
    int RowCount() const override { return GetItemCount(); }
    std::string RowText(int row) const override;
    int CheckState(int row, int column) const override { return GetCheckbox(row, column); }
    void SetCheckState(int row, int column, int state) override { SetCheckbox(row, column, state); }
    std::string RowKeys(int row) const override;

    CXXHeaderCtrl* m_header;
    RightsModel m_rights;
};
