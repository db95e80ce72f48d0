#pragma once
// CReportDefineView: the "Define " tab of the reports view, the form on which
// a report definition is composed: name (typed or chosen from the stored
// ones), comment, the ordered items (added and edited through the item
// dialogs, removed, moved), the appearance and the PDF choice; saved under
// process/Report_List or generated at once. The rows mirror the items of its
// ReportDefinitionModel, which owns them. UI thread only.

#include "console/reports/ReportDefinition.h"

#include <QWidget>

#include <ctime>
#include <functional>

#include <string>
#include <vector>

class CMainReportView;
class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

class CReportDefineView : public QWidget {
    Q_OBJECT
public:
    explicit CReportDefineView(QWidget* parent = nullptr);
    ~CReportDefineView() override;

    // The definition being composed on the Define page of the console (the view made last and
    // still alive), named for the question of a log-off or a close; none when nothing is.
    static std::vector<std::string> UnsavedWork();

    CMainReportView* m_owner = nullptr;
    // The summary and variable of the last diagram or table dialog (at most 127 bytes).
    std::string m_lastSummary;
    std::string m_lastVariable;

    // Empties the form for a new definition (default name "Report-yymmdd-HHMM").
    void ClearDefinition();
    // Shows the stored definition `name`; false ("Error during loading of the report") when
    // there is none.
    bool LoadDefinition(const std::string& name);
    // Save (17228): stores the definition under its name (overwrite asked), history Create or
    // Modify, "Report successfully saved.", back to the list tab.
    void OnSave();
    // Generate (17230): builds the definition and generates it (checks and question first).
    void OnGenerate();
    // Clear (17227, "Reset"): asks, then ClearDefinition.
    void OnClear();
    // The toolbar commands of this tab: 17228, 17227, 17230.
    void OnCommand(int op);

    void OnAddDiagram();
    void OnAddTable();
    void OnAddNote();
    void OnAddPicture();
    // Edit of the selected row by its item's type; nothing without a selected row.
    void OnEditItem();
    // Remove of the selected row after the question; nothing without a selected row.
    void OnRemoveItem();
    // Moves the selected row up (delta <= 0) or down; nothing at the ends.
    void MoveItem(int delta);
    // The Appearance Settings dialog on a copy of the appearance; OK takes it back.
    void OnAppearance();

    // Appends a row for an item node (the model takes it).
    void AddItemRow(std::unique_ptr<GodNode> item);
    void DeleteItemRow(int row);

    // True while the form holds work that was not saved as it stands: items added, edited,
    // removed or moved, the comment, the PDF choice or the appearance changed since the form
    // was emptied, loaded or saved.
    bool IsComposing() const { return m_composing; }
    // The name the form's work goes by, for a question that names it.
    std::string ComposedName() const;
    // Whether the form may be replaced by `replacement` (words for a person, "the stored report
    // \"Weekly\"", "a new report"): true at once when nothing is being composed, else the answer
    // to a question naming both. Nothing is changed.
    bool MayReplaceComposed(const std::string& replacement);
    bool MayReplaceComposed(const std::string& replacement, const std::string& composedName);

    ReportDefinitionModel& Model() { return m_model; }
    // The clock of the proposed names (the system's; tests set their own).
    std::function<std::time_t()> m_clock = [] { return std::time(nullptr); };
    QComboBox* NameBox() const { return m_name; }
    QPlainTextEdit* CommentEdit() const { return m_comment; }
    QTableWidget* ItemList() const { return m_items; }
    QCheckBox* PdfCheck() const { return m_pdf; }
    int SelectedRow() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Refills the name box with the stored names, keeping its text.
    void FillNames();
    // Writes the texts of row `row` from its item.
    void ShowRow(int row);
    void SelectRow(int row);
    // The form's name, comment and PDF choice into the model.
    void TakeForm();
    // Trims the name box; "Report name can't be empty !" when empty.
    bool CheckReportName();
    std::string InstallPath() const;

    ReportDefinitionModel m_model;
    bool m_composing = false;     // see IsComposing
    QString m_typedName;          // the Name box's text as the person last typed it
    bool m_keptFromChoice = false; // No was answered to the choice the box is still saying
    std::string m_proposedName;   // the name the view last proposed for a new definition
    QComboBox* m_name;
    QPlainTextEdit* m_comment;
    QTableWidget* m_items;
    QCheckBox* m_pdf;
};
