#pragma once
// CSaveFieldsDlg: "Save Fields to File": the values of chosen fields of a
// capture's first stream, as its field-value list shows them, written to a
// text file: one line per distinct combination in the list's order, with the
// log's line number, the count, the percentage and the first and last event
// times as chosen (FieldValuesFile.h). GUI thread only.

#include <QDialog>

#include <string>
#include <vector>

class CaptureSet;
class FieldResultCache;
class QCheckBox;
class QTreeWidget;

class CSaveFieldsDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxFields = 30;

    // `shown`: the cache of the field-value list the values are saved from (its cells are
    // what the file holds).
    CSaveFieldsDlg(CaptureSet& set, FieldResultCache& shown, QWidget* parent = nullptr);

    void OnAdd();
    void OnAddAll();
    void OnRemove();
    void OnRemoveAll();
    void OnSave();
    // Writes the file of the chosen fields' values as the list shows them; false, with the
    // reason said, when it was not written.
    bool Export(const std::string& path);

    QTreeWidget* FieldList() const { return m_fields; }
    QTreeWidget* SelectedList() const { return m_selected; }
    QCheckBox* Option(int bit) const;

private:
    bool AddRow(int row);
    int Options() const;

    CaptureSet& m_set;
    FieldResultCache& m_shown;
    QTreeWidget* m_fields;
    QTreeWidget* m_selected;
    std::vector<QCheckBox*> m_options;   // Line #, Count, Percent, First Event, Last Event
};

// Opens the dialog over `set` (its first stream) and the field-value list showing it
// (`shown`, its cache); nothing without a stream or a list.
void ShowSaveFieldsDlg(CaptureSet* set, FieldResultCache* shown, QWidget* parent = nullptr);
