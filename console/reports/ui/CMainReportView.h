#pragma once
// CMainReportView: the Reports module's view, a tab view of "List " (the
// stored definitions and generated reports), "Define " (the definition form)
// and one tab per open report (the embedded browser). Each tab loads its own
// toolbar into the frame: the list 17120 (New, Edit, Open, Delete, Archive,
// Generate), the form 17134 (Save, Reset, Generate), a report 17123 (Close,
// Print). UI thread only.

#include "console/frame/ui/CTabView.h"

#include <filesystem>
#include <string>

class CReportDefineView;
class CReportView;
class CReportsList;

class CMainReportView : public CTabView {
    Q_OBJECT
public:
    enum Page { PageList = 0, PageDefine = 1, FirstResultPage = 2 };
    // Command ids of the module.
    enum Command {
        ID_REPORT_NEW = 17220,
        ID_REPORT_EDIT = 17221,
        ID_REPORT_DELETE = 17222,
        ID_REPORT_OPEN = 17223,
        ID_REPORT_CLOSE = 17225,
        ID_REPORT_PRINT = 17226,
        ID_REPORT_RESET = 17227,
        ID_REPORT_SAVE = 17228,
        ID_REPORT_DEFINE_GENERATE = 17230,
        ID_REPORT_ARCHIVE = 17439,
        ID_REPORT_GENERATE = 20140,
    };

    explicit CMainReportView(QWidget* parent = nullptr);
    ~CMainReportView() override;

    void OnInitialUpdate() override;
    void OnUpdate() override;
    bool OnRoutedCommand(int op, const std::string& arg) override;
    // Edit, Delete and Generate act on a non-empty list only: offered disabled while it is empty.
    bool IsCommandEnabled(int commandId) const override;

    // Loads the toolbar of the current tab into the frame.
    void UpdateToolbar();
    // Opens the report in its tab (reused and refreshed when open) and records Open.
    void ShowResult(const std::string& name);
    // Removes the first result tab titled `name`.
    void CloseResultTab(const std::string& name);
    // The result tab of that report, -1 when none.
    int FindResultTab(const std::string& name) const;

    // The list commands (they act only while the list is in front).
    void OnNew();
    void OnEdit();
    void OnOpen();
    void OnDelete();
    void OnArchive();
    void OnGenerate();
    // Close (17225): removes the result tab in front; nothing on the list and form tabs.
    void OnClose();

    CReportsList* List() const { return m_list; }
    CReportDefineView* DefineView() const { return m_define; }
    CReportView* ResultView(int index) const;

    // The result folder (theApp().ResultPath).
    static std::filesystem::path ResultPath();

protected:
    void OnPageActivated(int index, QWidget* page) override;
    void showEvent(QShowEvent* event) override;

private:
    // The selected row of the list when a list command may act (list in front, a row selected);
    // warns "No selected item" when no row is selected, the list being empty included. -1 when
    // it may not act.
    int CommandRow();

    CReportsList* m_list = nullptr;
    CReportDefineView* m_define = nullptr;
};
