/*
 * Sends the dashboard view to its fixed introduction page.
 */
#include "console/admin/ui/CDashBoard.h"

CDashBoard::CDashBoard(QWidget* parent) : CHtmlPageView(parent) {}

void CDashBoard::OnInitialUpdate()
{
    Navigate(QStringLiteral("dashboardintro.htm"));
}
