#pragma once
// CLogIntroView: the intro page of the log module (InstallPath/html/logIntro.htm);
// nothing else. Destroyed when another navigation item is shown.

#include "console/frame/ui/CHtmlPageView.h"

class CLogIntroView : public CHtmlPageView {
    Q_OBJECT
public:
    explicit CLogIntroView(QWidget* parent = nullptr);
    void OnInitialUpdate() override;
    void OnUpdate() override;
};
