/*
 * Navigates to its page on the initial update and, on each OnUpdate, loads the placeholder toolbar
 * into the main frame if one exists.
 */
#include "console/logs/ui/CLogIntroView.h"

#include "console/frame/CommandIds.h"
#include "console/frame/ui/CMainFrame.h"

CLogIntroView::CLogIntroView(QWidget* parent) : CHtmlPageView(parent)
{
    setObjectName(QStringLiteral("CLogIntroView"));
}

void CLogIntroView::OnInitialUpdate()
{
    Navigate(QStringLiteral("logIntro.htm"));
}

void CLogIntroView::OnUpdate()
{
    if (CMainFrame* frame = CMainFrame::Instance()) frame->LoadToolBar(cmd::IDR_TB_PLACEHOLDER, nullptr, 2);
}
