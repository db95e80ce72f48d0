#pragma once
// CDashBoard: the view of the top-level item "DashBoard": the page
// html/dashboardintro.htm under InstallPath, loaded once at its initial
// update and kept while the view lives. UI thread only.

#include "console/frame/ui/CHtmlPageView.h"

class CDashBoard : public CHtmlPageView {
    Q_OBJECT
public:
    explicit CDashBoard(QWidget* parent = nullptr);
    void OnInitialUpdate() override;
};
