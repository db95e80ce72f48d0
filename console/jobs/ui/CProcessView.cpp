/*
 * Loads the page process.htm into the view on its initial update.
 */
#include "console/jobs/ui/CProcessView.h"

CProcessView::CProcessView(QWidget* parent) : CHtmlPageView(parent)
{
    setObjectName(QStringLiteral("CProcessView"));
}

void CProcessView::OnInitialUpdate()
{
    Navigate(QStringLiteral("process.htm"));
}
