#pragma once
// CPilotdeskGUIDoc: the console's document. It holds no data of its own (the
// configuration lives in g_god); its one operation puts a view into the right
// pane of the main frame. UI thread only.

#include <QPointer>

class CNavView;
class QStackedWidget;
class QWidget;

class CPilotdeskGUIDoc {
public:
    CPilotdeskGUIDoc(QStackedWidget* rightPane, QWidget* tree);

    // Shows `view` in the right pane and returns the view that was there,
    // which stays alive and hidden (the tree keeps or destroys it). The focus
    // goes to the navigation tree.
    CNavView* SwapView(CNavView* view);
    CNavView* CurrentView() const;

private:
    QStackedWidget* m_rightPane;
    QPointer<QWidget> m_tree;
};
