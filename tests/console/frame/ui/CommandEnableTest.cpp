// The frame offers a view's toolbar buttons and the accelerators enabled only
// while they have something to act on: the view answers for its commands, the
// focused window for Copy, Cut, Paste and Undo.

#include "console/frame/CommandIds.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/CNavView.h"
#include "console/frame/ui/CPilotdeskGUIDoc.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kClear = 33889;   // a button of toolbar 485 that needs something to act on
constexpr int kExport = 33888;  // its neighbour, always offered by the view

class StateView : public CNavView {
public:
    explicit StateView(QWidget* parent)
        : CNavView(parent)
        , edit(new QLineEdit(this))
        , list(new QListWidget(this))
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(edit);
        layout->addWidget(list);
    }
    bool IsKindOf(std::string_view) const override { return true; }  // every route reaches it
    bool IsCommandEnabled(int id) const override { return id != kClear || hasWork; }
    // Takes none of the edit commands: the frame carries them out on the focused box.
    bool OnRoutedCommand(int op, const std::string&) override
    {
        ran.push_back(op);
        return false;
    }

    QLineEdit* edit;
    QListWidget* list;
    bool hasWork = false;
    std::vector<int> ran;
};

QAction* Accelerator(CMainFrame& frame, int id)
{
    for (QAction* a : frame.actions())
        if (a->property("tessCommand").toInt() == id)
            return a;
    return nullptr;
}

class CommandEnable : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = new StateView(frame.RightPane());
        frame.Document().SwapView(view);
        frame.LoadToolBar(485, "Clear\0Export\0", 2);
        frame.resize(800, 600);
        frame.show();
        QApplication::setActiveWindow(&frame);
        QApplication::processEvents();
    }
    void Focus(QWidget* w)
    {
        w->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), w);
    }
    std::vector<bool> EditOffers()
    {
        std::vector<bool> on;
        for (int id : {cmd::ID_EDIT_COPY, cmd::ID_EDIT_CUT, cmd::ID_EDIT_PASTE, cmd::ID_EDIT_UNDO})
            on.push_back(Accelerator(frame, id)->isEnabled());
        return on;
    }

    CMainFrame frame;
    StateView* view = nullptr;
};

TEST_F(CommandEnable, AButtonFollowsWhatTheViewHasToActOn)
{
    QAction* clear = frame.ToolbarAction(2, kClear);
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_TRUE(frame.ToolbarAction(2, kExport)->isEnabled());
    clear->trigger();  // a disabled button runs nothing
    EXPECT_TRUE(view->ran.empty());

    view->hasWork = true;
    view->UpdateCommandUI();
    EXPECT_TRUE(clear->isEnabled());
    clear->trigger();
    EXPECT_EQ(view->ran, std::vector<int>{kClear});

    view->hasWork = false;
    view->UpdateCommandUI();
    EXPECT_FALSE(clear->isEnabled());
    // A reload of the toolbar asks the view again.
    view->hasWork = true;
    frame.LoadToolBar(485, "Clear\0Export\0", 2);
    EXPECT_TRUE(frame.ToolbarAction(2, kClear)->isEnabled());
}

TEST_F(CommandEnable, AButtonDisabledByItsViewStaysSo)
{
    QAction* exportButton = frame.ToolbarAction(2, kExport);
    exportButton->setEnabled(false);
    view->UpdateCommandUI();
    EXPECT_FALSE(exportButton->isEnabled());
}

TEST_F(CommandEnable, EditCommandsNeedAnEditBoxWithTheFocus)
{
    struct Case {
        const char* what;
        bool onEdit;
        bool readOnly;
        std::vector<bool> offered;  // copy, cut, paste, undo
    };
    const Case cases[] = {
        {"an edit box", true, false, {true, true, true, true}},
        {"a read-only edit box", true, true, {true, false, false, false}},
        {"a list", false, false, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        view->edit->setReadOnly(c.readOnly);
        Focus(c.onEdit ? static_cast<QWidget*>(view->edit) : view->list);
        frame.UpdateCommandUI();
        EXPECT_EQ(EditOffers(), c.offered) << c.what;
    }
}

TEST_F(CommandEnable, AnEditCommandTheViewLeavesActsOnTheFocusedBox)
{
    Focus(view->edit);
    view->edit->insert(QStringLiteral("gate-7"));
    view->edit->selectAll();
    QApplication::clipboard()->clear();
    Accelerator(frame, cmd::ID_EDIT_COPY)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("gate-7"));
    Accelerator(frame, cmd::ID_EDIT_UNDO)->trigger();
    EXPECT_EQ(view->edit->text(), QString());
    EXPECT_EQ(view->ran, (std::vector<int>{cmd::ID_EDIT_COPY, cmd::ID_EDIT_UNDO}));
}

} // namespace
