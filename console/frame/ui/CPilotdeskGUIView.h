#pragma once
// CPilotdeskGUIView: the right pane's first view, the welcome page
// (InstallPath/html/main.htm). It lives until another item is shown.

#include "console/frame/ui/CHtmlPageView.h"

class CPilotdeskGUIView : public CHtmlPageView {
    Q_OBJECT
public:
    explicit CPilotdeskGUIView(QWidget* parent = nullptr);
    void OnInitialUpdate() override;
};
