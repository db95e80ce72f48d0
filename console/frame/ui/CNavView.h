#pragma once
// CNavView: base of every view that the navigation tree shows in the right
// pane. The frame forwards its toolbar, accelerator and menu commands to the
// shown view through OnRoutedCommand (see console/frame/CommandRoutes.h for
// the operations each view kind receives); the kind test uses the Qt class
// name, so every view class declares Q_OBJECT and carries the name of the
// navigation table (CLogView, CCollectorGateway, ...). UI thread only.

#include "console/frame/CommandRoutes.h"

#include <QWidget>

class CNavView : public QWidget, public RoutedView {
    Q_OBJECT
public:
    explicit CNavView(QWidget* parent = nullptr);
    ~CNavView() override;

    // Called once after the view is created, before it is first shown.
    virtual void OnInitialUpdate() {}
    // Called every time the view becomes the shown view. Views that load their
    // own toolbar (own-toolbar items) load it here with CMainFrame::LoadToolBar.
    virtual void OnUpdate() {}
    // Sets the view's tab control to `index` and runs its tab-change handling
    // (the tree asks the filter view for tab 1 after a login).
    virtual void SelectTab(int index) { (void)index; }
    // Whether a command of the view's toolbar or an accelerator has something
    // to act on now; the frame offers it disabled otherwise (all by default).
    virtual bool IsCommandEnabled(int commandId) const { (void)commandId; return true; }
    // Asks the frame to offer the commands again when this view is the one
    // shown: called when what its commands act on has changed.
    void UpdateCommandUI() const;

    // RoutedView
    bool IsKindOf(std::string_view className) const override;
    bool OnRoutedCommand(int op, const std::string& arg) override;
};
