#pragma once
// The drop-down list of the rights list's combo cells (same behaviour as
// CXComboList, a class of its own for CXXListCtrl).

#include "console/frame/ui/CXComboList.h"

class CXXComboList : public CXComboList {
    Q_OBJECT
public:
    using CXComboList::CXComboList;
};
