/*
 * Supplies the behaviour a view gets unless it overrides it: the kind test asks Qt's class
 * information, commands count as not handled, and only the shown view refreshes the frame's
 * commands.
 */
#include "console/frame/ui/CNavView.h"

#include "console/frame/ui/CMainFrame.h"

#include <string>

CNavView::CNavView(QWidget* parent)
    : QWidget(parent)
{
}

CNavView::~CNavView() = default;

bool CNavView::IsKindOf(std::string_view className) const
{
    return inherits(std::string(className).c_str());
}

bool CNavView::OnRoutedCommand(int op, const std::string& arg)
{
    (void)op;
    (void)arg;
    return false;
}

void CNavView::UpdateCommandUI() const
{
    CMainFrame* frame = CMainFrame::Instance();
    if (frame && frame->RightView() == this)
        frame->UpdateCommandUI();
}
