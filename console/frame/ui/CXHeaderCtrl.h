#pragma once
// The flat header of CXListCtrl: button-face sections with centred,
// ellipsis-cut titles, etched dividers and a 3-D frame around the sections.
// GUI thread only.

#include "console/frame/ColourTable.h"

#include <QHeaderView>

class CXHeaderCtrl : public QHeaderView {
    Q_OBJECT
public:
    explicit CXHeaderCtrl(QWidget* parent = nullptr);

    // Space kept free left and right of a title, in pixels.
    static constexpr int kMargin = 6;
    // Colour of the section titles (the window-text colour here).
    virtual COLORREF TitleColour() const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    // Room for the whole title between the margins and the divider, so that a column sized to
    // its contents never cuts its title.
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void paintEvent(QPaintEvent* event) override;
};
