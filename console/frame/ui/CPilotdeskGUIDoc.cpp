/*
 * Puts views into the right pane's stack: a view is added once, made current, told through
 * OnUpdate, and then the tree takes the focus.
 */
#include "console/frame/ui/CPilotdeskGUIDoc.h"

#include "console/frame/ui/CNavView.h"

#include <QStackedWidget>

CPilotdeskGUIDoc::CPilotdeskGUIDoc(QStackedWidget* rightPane, QWidget* tree)
    : m_rightPane(rightPane)
    , m_tree(tree)
{
}

CNavView* CPilotdeskGUIDoc::CurrentView() const
{
    return qobject_cast<CNavView*>(m_rightPane->currentWidget());
}

CNavView* CPilotdeskGUIDoc::SwapView(CNavView* view)
{
    CNavView* old = CurrentView();
    // A null view changes nothing and just returns the current one.
    if (!view)
        return old;
    if (m_rightPane->indexOf(view) < 0)
        m_rightPane->addWidget(view);
    m_rightPane->setCurrentWidget(view);
    view->show();
    view->OnUpdate();
    if (m_tree)
        m_tree->setFocus();
    return old;
}
