/*
 * Shows viewintro.htm at the view's first update and loads a placeholder toolbar into the main
 * frame at later updates, if there is a frame.
 */
#include "console/charts/ui/CViewview.h"

#include "console/frame/CommandIds.h"
#include "console/frame/ui/CMainFrame.h"

CViewview::CViewview(QWidget* parent) : CHtmlPageView(parent)
{
    setObjectName(QStringLiteral("CViewview"));
}

void CViewview::OnInitialUpdate()
{
    Navigate(QStringLiteral("viewintro.htm"));
}

void CViewview::OnUpdate()
{
    if (CMainFrame* frame = CMainFrame::Instance())
        frame->LoadToolBar(cmd::IDR_TB_PLACEHOLDER, nullptr, 2);
}
