#pragma once
// F1 in a dialog does what the dialog's Help button does. Installed once on the
// application by the console's shell; GUI thread only.

#include <QObject>

class QAbstractButton;
class QWidget;

class DialogHelpKey : public QObject {
public:
    using QObject::QObject;

    // The visible, enabled Help button of the dialog that holds `widget` (a button box's Help
    // button, or a push button labelled "Help"); null when its window is no dialog or has none.
    static QAbstractButton* HelpButtonOf(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
