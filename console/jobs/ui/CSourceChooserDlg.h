#pragma once
// CSourceChooserDlg: names the source of a run whose steps read "any"
// source: a declared reference log ("LOG"), a file ("FILE", picked with
// Browse through the installed Prompt) or a collect ("COLLECT"). GUI thread.

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QPushButton;

class CSourceChooserDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSourceChooserDlg(QWidget* parent = nullptr);

    // Where the names of the reference logs come from (the console's folders by default).
    void SetReferenceLogSource(std::function<std::vector<std::string>()> source) { m_logs = std::move(source); }
    // The chosen type text ("LOG", "FILE", "COLLECT") and source; empty after Cancel.
    const std::string& GetSourceType() const { return m_type; }
    const std::string& GetSourceName() const { return m_name; }

    // Leaves "COLLECT" out of the source types: a run whose filter steps take its source cannot
    // be given a collect.
    void LeaveOutCollects();

    QComboBox* TypeList() const { return m_typeList; }
    QComboBox* SourceList() const { return m_sourceList; }
    QPushButton* BrowseButton() const { return m_browse; }

    void OnTypeChanged();
    void OnBrowse();
    void accept() override;

private:
    QComboBox* m_typeList = nullptr;
    QComboBox* m_sourceList = nullptr;
    QPushButton* m_browse = nullptr;
    std::string m_type;
    std::string m_name;
    std::function<std::vector<std::string>()> m_logs;
};
