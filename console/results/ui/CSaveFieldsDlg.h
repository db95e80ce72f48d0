#pragma once
// CSaveFieldsDlg: "Save Fields to File": the values of chosen fields of a
// capture's first stream written to a text file, one line per distinct
// combination (a COUNT summary over the fields), with the row number, the
// count, the percentage and the first and last event times as chosen.
// GUI thread only.

#include <QDialog>

#include <string>
#include <vector>

class CaptureSet;
class QCheckBox;
class QTreeWidget;

class CSaveFieldsDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxFields = 30;

    CSaveFieldsDlg(CaptureSet& set, QWidget* parent = nullptr);

    void OnAdd();
    void OnAddAll();
    void OnRemove();
    void OnRemoveAll();
    void OnSave();
    // Writes the file: the analysis of the chosen fields, then the export.
    // False when the analysis did not complete or the file was not written.
    bool Export(const std::string& path);

    QTreeWidget* FieldList() const { return m_fields; }
    QTreeWidget* SelectedList() const { return m_selected; }
    QCheckBox* Option(int bit) const;

private:
    bool AddRow(int row);
    int Options() const;

    CaptureSet& m_set;
    QTreeWidget* m_fields;
    QTreeWidget* m_selected;
    std::vector<QCheckBox*> m_options;   // Line #, Count, Percent, First Event, Last Event
};

// Opens the dialog over `set` (its first stream); nothing without a stream.
void ShowSaveFieldsDlg(CaptureSet* set, QWidget* parent = nullptr);
