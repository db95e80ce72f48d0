#pragma once
// CAddActionDlg: "Add Action" / "Edit Action", the actions an alert takes.
// Works directly on the alert's pending action list: every Add, OK and
// Delete changes it at once. A stored action can fill the form; the entry
// written is always a copy of the form (without attachments, reports or
// wait). GUI thread only.

#include "console/alerts/AlertActions.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

class CAddActionDlg : public QDialog {
    Q_OBJECT
public:
    // `entries` is owned by the caller; `editIndex` -1 adds, else edits that entry.
    CAddActionDlg(std::vector<ActionForm>& entries, int editIndex, AlertActionContext saved, QWidget* parent = nullptr);

    void OnOK();
    void OnDelete();
    void OnSavedActionChanged();
    // Chooses a type and shows its fields (Net Send proposes the local address).
    void OnTypeChanged(int type);
    void LoadEntry(int index);

    int EditIndex() const { return m_editIndex; }
    QComboBox* SavedActions() const { return m_saved; }
    QComboBox* Type() const { return m_type; }
    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* DescriptionEdit() const { return m_desc; }
    QLineEdit* FirstField() const { return m_first; }
    QLineEdit* SecondField() const { return m_second; }
    QPlainTextEdit* ThirdField() const { return m_third; }
    QTableWidget* List() const { return m_list; }
    QPushButton* AddButton() const { return m_add; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ResetForm();
    void FillRow(int row, const ActionForm& entry, bool popupSpelling);
    void BackToAdding();

    std::vector<ActionForm>& m_entries;
    int m_editIndex = -1;
    AlertActionContext m_context;

    QComboBox* m_saved = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_desc = nullptr;
    QComboBox* m_type = nullptr;
    QCheckBox* m_notify = nullptr;
    QGroupBox* m_group = nullptr;
    QLabel* m_firstLabel = nullptr;
    QLabel* m_secondLabel = nullptr;
    QLabel* m_thirdLabel = nullptr;
    QLineEdit* m_first = nullptr;
    QLineEdit* m_second = nullptr;
    QPlainTextEdit* m_third = nullptr;
    QPushButton* m_browse = nullptr;
    QTableWidget* m_list = nullptr;
    QPushButton* m_add = nullptr;
};
