/*
 * Builds the four pages of the tools view, links each of them back to this object, and keeps the
 * frame's toolbar in step with the current page. OnInitialUpdate must run before the page getters
 * return anything but null. The list and the editors reach each other only through this view, by
 * way of their m_mainView pointer.
 */
#include "console/tools/ui/CMainToolsView.h"

#include "console/tools/ui/ToolFormParts.h"

#include "console/frame/ui/CMainFrame.h"
#include "console/tools/ui/CListToolsView.h"
#include "console/tools/ui/CMergeToolsView.h"
#include "console/tools/ui/CSplitToolsView.h"
#include "console/tools/ui/UnzipToolsView.h"

#include <QTabWidget>
#include <QToolBar>

CMainToolsView::CMainToolsView(QWidget* parent) : CTabView(parent) {}

CMainToolsView::~CMainToolsView()
{
    ClosePages();
}

void CMainToolsView::OnInitialUpdate()
{
    CTabView::OnInitialUpdate();
    // The order of these calls must follow the Page enum, because GetPage below finds the pages by
    // those numbers.
    AddPage<CListToolsView>(QStringLiteral("List "));
    AddPage<CSplitToolsView>(QStringLiteral("Split "));
    AddPage<CMergeToolsView>(QStringLiteral("Merge "));
    AddPage<UnzipToolsView>(QStringLiteral("Unzip "));
    m_list = qobject_cast<CListToolsView*>(GetPage(PageList));
    m_split = qobject_cast<CSplitToolsView*>(GetPage(PageSplit));
    m_merge = qobject_cast<CMergeToolsView*>(GetPage(PageMerge));
    m_unzip = qobject_cast<UnzipToolsView*>(GetPage(PageUnzip));
    if (m_list)
        m_list->m_mainView = this;
    for (ToolView* editor : std::initializer_list<ToolView*>{m_split, m_merge, m_unzip})
        if (editor) {
            // The back pointer is set first, so an editor can already use it during its own
            // initial update.
            editor->m_mainView = this;
            editor->OnInitialUpdate();
        }
    UpdateToolBar();
    SelectPage(PageList);
}

void CMainToolsView::OnUpdate()
{
    CTabView::OnUpdate();
    // The equipment pickers of the tool pages offer what the configuration holds now.
    for (EquipmentPair* pair : findChildren<EquipmentPair*>())
        pair->Refill();
    // A negative index means no current page, and the first one is then chosen.
    SelectPage(GetCurPage() < 0 ? 0 : GetCurPage());
    UpdateToolBar();
}

void CMainToolsView::UpdateToolBar()
{
    CMainFrame* frame = CMainFrame::Instance();
    if (!frame)
        return;
    const int page = GetCurPage();
    // Each string holds the button names separated by zero bytes; the literal's own end adds a
    // second zero after the last name.
    QToolBar* bar = page >= PageSplit && page <= PageUnzip
                        ? frame->LoadToolBar(30036, "Reset\0Save\0Run\0", 2)
                        : frame->LoadToolBar(30045, "New\0Edit\0Delete\0Run\0", 2);
    if (bar)
        TabControl()->setFont(bar->font());
}

void CMainToolsView::OnPageActivated(int index, QWidget* page)
{
    CTabView::OnPageActivated(index, page);
    // The second test keeps a null page from matching a list that does not exist yet.
    if (page == m_list && m_list)
        m_list->FillList();
    UpdateToolBar();
}

void CMainToolsView::showEvent(QShowEvent* event)
{
    CTabView::showEvent(event);
    UpdateToolBar();
}
