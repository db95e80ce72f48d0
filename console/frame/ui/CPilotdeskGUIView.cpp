/*
 * Navigates to the fixed page main.htm on its initial update.
 */
#include "console/frame/ui/CPilotdeskGUIView.h"

CPilotdeskGUIView::CPilotdeskGUIView(QWidget* parent)
    : CHtmlPageView(parent)
{
}

void CPilotdeskGUIView::OnInitialUpdate()
{
    Navigate(QStringLiteral("main.htm"));
}
