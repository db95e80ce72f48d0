#pragma once
// CModuleIntroView: what a navigation item shows while its module's view is
// not part of the console: the module's intro page, and an empty toolbar.
// Destroyed when another item is shown.

#include "console/frame/ui/CHtmlPageView.h"

class CModuleIntroView : public CHtmlPageView {
    Q_OBJECT
public:
    CModuleIntroView(QString page, QWidget* parent = nullptr);
    void OnInitialUpdate() override;
    void OnUpdate() override;

private:
    QString m_page;
};
