#pragma once
// The record behind one cell of a custom list (CXListCtrl, CXXListCtrl): its
// text, colours and the kind of cell it shows. Plain data owned by the list's
// model; GUI thread only.

#include "console/frame/ColourTable.h"

#include <QString>
#include <QStringList>

#include <memory>

// Fields that few cells use, kept apart so that a plain cell stays small
// (lists of 100,000 rows keep one record per cell).
struct ListCellExtra {
    QString toolTip;          // tool-tip text; empty: none
    QStringList comboItems;   // choices of a combo cell
    int comboLines = 10;      // height of the drop-down list in lines
    int comboDefault = 0;     // choice that an empty combo cell takes
    QString progressFormat;   // bar text with one "%d"; empty means "%d%%"
};

struct ListCell {
    QString text;
    COLORREF textColor = 0;   // colour of the text
    COLORREF backColor = 0;   // colour of the background
    int checkState = -1;      // -1 no check box, 0 unchecked, 1 checked, 2 checked and grey
    int percent = 0;          // progress 0..100 of a progress cell
    bool enabled = true;      // read in a row's first cell: false greys the row and makes it deaf to clicks
    bool bold = false;
    bool hasCombo = false;    // a drop-down choice
    bool comboDown = false;   // its drop button is drawn pressed
    bool hasProgress = false; // a progress bar
    bool showProgressText = true;
    std::unique_ptr<ListCellExtra> extra;

    ListCellExtra& Extra()
    {
        if (!extra)
            extra = std::make_unique<ListCellExtra>();
        return *extra;
    }
    QString ToolTip() const { return extra ? extra->toolTip : QString(); }
};
