#pragma once
// Module views of the test: named as the navigation table names them, they
// record what the frame forwards to them.

#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/CNavView.h"

#include <QListWidget>
#include <QVBoxLayout>

#include <string>
#include <utility>
#include <vector>

class RecordingView : public CNavView {
    Q_OBJECT
public:
    explicit RecordingView(QWidget* parent = nullptr)
        : CNavView(parent)
        , list(new QListWidget(this))
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(list);
        ++alive;
    }
    ~RecordingView() override { --alive; }

    bool OnRoutedCommand(int op, const std::string& arg) override
    {
        calls.emplace_back(op, arg);
        return true;
    }
    std::string SelectedName() const override
    {
        auto items = list->selectedItems();
        return items.isEmpty() ? std::string() : items.first()->text().toStdString();
    }
    void SelectTab(int index) override { selectedTab = index; }

    QListWidget* list;
    std::vector<std::pair<int, std::string>> calls;
    int selectedTab = -1;
    static inline int alive = 0;
};

// Loads the toolbar of its tree item itself (own-toolbar item).
class CLogView : public RecordingView {
    Q_OBJECT
public:
    using RecordingView::RecordingView;
    void OnUpdate() override
    {
        if (CMainFrame* f = CMainFrame::Instance())
            f->LoadToolBar(10270, "New\0Edit\0Delete\0Apply\0Info\0", 2);
    }
};

class CCollectorGateway : public RecordingView {
    Q_OBJECT
public:
    using RecordingView::RecordingView;
};

class CCollectorView : public RecordingView {
    Q_OBJECT
public:
    using RecordingView::RecordingView;
};

// A transient kind: destroyed when another item is shown.
class CAlert : public RecordingView {
    Q_OBJECT
public:
    using RecordingView::RecordingView;
};

class CDashBoard : public RecordingView {
    Q_OBJECT
public:
    using RecordingView::RecordingView;
};
