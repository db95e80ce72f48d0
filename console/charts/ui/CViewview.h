#pragma once
// The intro page of the charts module (viewintro.htm). UI thread only.

#include "console/frame/ui/CHtmlPageView.h"

class CViewview : public CHtmlPageView {
    Q_OBJECT
public:
    explicit CViewview(QWidget* parent = nullptr);
    void OnInitialUpdate() override;
    void OnUpdate() override;
};
