/*
 * Loads one fixed HTML page on the initial update, not at construction.
 */
#include "console/admin/ui/CSysView.h"

CSysView::CSysView(QWidget* parent)
    : CHtmlPageView(parent)
{
    setObjectName(QStringLiteral("CSysView"));
}

void CSysView::OnInitialUpdate()
{
    Navigate(QStringLiteral("sysintro.htm"));
}
