#pragma once
// "Chart Save As": a new chart name (refused when a saved chart bears it or
// when it cannot be a folder of the Charts folder) and a comment. UI thread only.

#include <QDialog>

#include <filesystem>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;

class CChartSaveAsDlg : public QDialog {
    Q_OBJECT
public:
    CChartSaveAsDlg(const std::vector<std::string>& chartListKeys, std::filesystem::path chartsFolder,
                    QWidget* parent = nullptr);
    std::string Name() const { return m_name; }
    std::string Comment() const { return m_comment; }
    QLineEdit* NameEdit() const { return m_nameEdit; }
    QLineEdit* CommentEdit() const { return m_commentEdit; }
    void accept() override;

private:
    std::filesystem::path m_chartsFolder;
    QLineEdit* m_nameEdit;
    QLineEdit* m_commentEdit;
    QListWidget* m_list;
    std::string m_name;
    std::string m_comment;
};
