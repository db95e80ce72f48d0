/*
 * Adds only the initial update to its base: status text first, then main.htm.
 */
#include "console/frame/ui/CIntroView.h"

#include "console/frame/MainStatus.h"

CIntroView::CIntroView(QWidget* parent)
    : CHtmlPageView(parent)
{
}

void CIntroView::OnInitialUpdate()
{
    SetMainStatusText("Welcome to Tessaron", 0, 0);
    Navigate(QStringLiteral("main.htm"));
}
