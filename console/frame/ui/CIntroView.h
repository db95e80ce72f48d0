#pragma once
// CIntroView: the view of the navigation tree's root item "Tessaron": the
// welcome page, with "Welcome to Tessaron" in status pane 0. Created each time
// the root item is shown, destroyed when another item is.

#include "console/frame/ui/CHtmlPageView.h"

class CIntroView : public CHtmlPageView {
    Q_OBJECT
public:
    explicit CIntroView(QWidget* parent = nullptr);
    void OnInitialUpdate() override;
};
