#pragma once
// CMainToolsView: the Tools module's view, a tab view of four pages: "List "
// (the stored tools), "Split ", "Merge " and "Unzip " (the editors). The list
// page loads toolbar 30045 into the frame, the editors toolbar 30036; every
// change of tab swaps them. UI thread only.

#include "console/frame/ui/CTabView.h"

class CListToolsView;
class CMergeToolsView;
class CSplitToolsView;
class UnzipToolsView;

class CMainToolsView : public CTabView {
    Q_OBJECT
public:
    enum Page { PageList = 0, PageSplit = 1, PageMerge = 2, PageUnzip = 3 };

    explicit CMainToolsView(QWidget* parent = nullptr);
    ~CMainToolsView() override;

    void OnInitialUpdate() override;
    void OnUpdate() override;
    // Loads the toolbar of the current page into slot 2 of the main frame.
    void UpdateToolBar();

    CListToolsView* ListView() const { return m_list; }
    CSplitToolsView* SplitView() const { return m_split; }
    CMergeToolsView* MergeView() const { return m_merge; }
    UnzipToolsView* UnzipView() const { return m_unzip; }

protected:
    void OnPageActivated(int index, QWidget* page) override;
    void showEvent(QShowEvent* event) override;

private:
    CListToolsView* m_list = nullptr;
    CSplitToolsView* m_split = nullptr;
    CMergeToolsView* m_merge = nullptr;
    UnzipToolsView* m_unzip = nullptr;
};
