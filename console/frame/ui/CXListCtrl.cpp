/*
 * Plugs the CXHeaderCtrl header and the CXComboList drop-down into XListView, whose behaviour is
 * otherwise kept unchanged.
 */
#include "console/frame/ui/CXListCtrl.h"

#include "console/frame/ui/CXComboList.h"
#include "console/frame/ui/CXHeaderCtrl.h"

CXListCtrl::CXListCtrl(QWidget* parent) : XListView(parent), m_header(new CXHeaderCtrl(this))
{
    setHorizontalHeader(m_header);
}

CXComboList* CXListCtrl::CreateDropList(QWidget* parent)
{
    return new CXComboList(parent);
}
