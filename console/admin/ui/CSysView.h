#pragma once
// CSysView: the intro page of "System" (InstallPath/html/sysintro.htm).
// Destroyed when another navigation item is shown. UI thread only.

#include "console/frame/ui/CHtmlPageView.h"

class CSysView : public CHtmlPageView {
    Q_OBJECT
public:
    explicit CSysView(QWidget* parent = nullptr);
    void OnInitialUpdate() override;
};
