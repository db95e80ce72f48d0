#pragma once
// CProcessView: the view of the navigation item "Process": its introduction
// page (InstallPath/html/process.htm), with no commands of its own. Created
// each time the item is shown, destroyed when another item is. UI thread only.

#include "console/frame/ui/CHtmlPageView.h"

class CProcessView : public CHtmlPageView {
    Q_OBJECT
public:
    explicit CProcessView(QWidget* parent = nullptr);
    void OnInitialUpdate() override;
};
