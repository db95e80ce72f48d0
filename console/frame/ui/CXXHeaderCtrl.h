#pragma once
// The header of the rights list: CXHeaderCtrl with blue section titles.

#include "console/frame/ui/CXHeaderCtrl.h"

class CXXHeaderCtrl : public CXHeaderCtrl {
    Q_OBJECT
public:
    using CXHeaderCtrl::CXHeaderCtrl;
    COLORREF TitleColour() const override { return MakeColourRef(0, 0, 255); }
};
