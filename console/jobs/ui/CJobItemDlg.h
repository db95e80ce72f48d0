#pragma once
// CJobItemDlg: the "Edit Job Item - ..." dialog of a job step, one class
// over the eleven step kinds: the sorted item list of the kind, and per kind
// the source type and source (Apply Filter, Apply Signature), the duration
// (Apply Collect) or the Enable/Disable choice (Run Rule, Run Data Mapping).
// OK tests the choice and writes the step's name and params in place;
// Cancel leaves them unchanged. GUI thread.

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CJobItemDlg : public QDialog {
    Q_OBJECT
public:
    // `name` and `params` belong to the caller's step; the dialog writes them on OK only.
    // `installPath` is the base of stored relative FILE paths.
    CJobItemDlg(int kind, std::string& name, std::vector<std::string>& params, const std::string& installPath,
                QWidget* parent = nullptr,
                std::function<std::vector<std::string>()> referenceLogs = {});

    // Where Browse starts (the console's result folder by default).
    void SetResultFolder(std::string folder) { m_resultFolder = std::move(folder); }

    QComboBox* ItemList() const { return m_items; }
    QComboBox* TypeList() const { return m_typeList; }
    QComboBox* SourceList() const { return m_sourceList; }
    QPushButton* BrowseButton() const { return m_browse; }
    QLineEdit* HoursField() const { return m_hours; }
    QLineEdit* MinutesField() const { return m_minutes; }
    QLineEdit* SecondsField() const { return m_seconds; }
    QRadioButton* EnableButton() const { return m_enable; }
    QRadioButton* DisableButton() const { return m_disable; }

    void OnTypeChanged();
    void OnBrowse();
    void accept() override;

private:
    bool HasSource() const;

    int m_kind;
    std::string& m_name;
    std::vector<std::string>& m_params;
    std::string m_install;
    std::string m_resultFolder;
    std::function<std::vector<std::string>()> m_logs;
    std::vector<std::string> m_itemNames;    // the stored names the lists show, read back
    std::vector<std::string> m_sourceNames;  // as the same bytes while the shown text is kept
    QComboBox* m_items = nullptr;
    QComboBox* m_typeList = nullptr;
    QComboBox* m_sourceList = nullptr;
    QPushButton* m_browse = nullptr;
    QLineEdit* m_hours = nullptr;
    QLineEdit* m_minutes = nullptr;
    QLineEdit* m_seconds = nullptr;
    QRadioButton* m_enable = nullptr;
    QRadioButton* m_disable = nullptr;
};
