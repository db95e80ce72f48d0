/*
 * Navigates to the page named at construction on the initial update, and loads a placeholder
 * toolbar on each later OnUpdate if a main frame exists.
 */
#include "console/frame/ui/CModuleIntroView.h"

#include "console/frame/CommandIds.h"
#include "console/frame/ui/CMainFrame.h"

CModuleIntroView::CModuleIntroView(QString page, QWidget* parent)
    : CHtmlPageView(parent)
    , m_page(std::move(page))
{
}

void CModuleIntroView::OnInitialUpdate()
{
    Navigate(m_page);
}

void CModuleIntroView::OnUpdate()
{
    if (CMainFrame* frame = CMainFrame::Instance())
        frame->LoadToolBar(cmd::IDR_TB_PLACEHOLDER, nullptr, 2);
}
