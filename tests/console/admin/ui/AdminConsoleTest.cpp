// The administration module in the running console: its items of the
// navigation tree show its views with their toolbars, and the toolbar buttons
// and File > Import/Export reach them.
#include "console/frame/ui/ShellTestSupport.h"

#include "console/admin/ui/AdminUi.h"
#include "console/admin/ui/CServices.h"
#include "console/admin/ui/CSysConfigView.h"
#include "console/admin/ui/CSysView.h"
#include "console/admin/ui/CWinconsoleView.h"
#include "console/frame/CommandIds.h"
#include "console/frame/ui/CLeftView.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/NavViewRegistry.h"

#include <QStackedWidget>
#include <QTableWidget>
#include <QToolBar>

using namespace shelltest;

namespace {

// Runs the shell with the administration views registered, so that choosing an item of the
// navigation tree builds the real view.
class AdminConsoleTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        RegisterAdminViews();
    }
    void TearDown() override
    {
        // The shell is taken down before the view names are unregistered, so no registration is
        // left for tests of other modules.
        ShellFixture::TearDown();
        for (const char* view : {"CSysView", "CWinconsoleView", "CSysConfigView", "CServices"})
            UnregisterNavView(view);
    }
    // Selects the slot's item as a user would and returns what the right pane shows then; callers
    // cast it to check the view's class.
    QWidget* Show(int slot)
    {
        CLeftView* tree = shell->MainFrame()->LeftView();
        tree->setCurrentItem(tree->ItemOfSlot(slot));
        return shell->MainFrame()->RightPane()->currentWidget();
    }
    QList<QAction*> Buttons() const
    {
        QList<QAction*> out;
        // Separators are skipped, so the indexes used below count buttons only.
        for (QAction* a : shell->MainFrame()->ToolBarSlot(2)->actions())
            if (!a->isSeparator())
                out << a;
        return out;
    }
};

} // namespace

TEST_F(AdminConsoleTest, ItemsShowTheirViewsAndToolbarsReachThem)
{
    StartLoggedIn();
    EXPECT_NE(qobject_cast<CSysView*>(Show(1)), nullptr);

    auto* admin = qobject_cast<CWinconsoleView*>(Show(9));
    ASSERT_NE(admin, nullptr);
    ASSERT_EQ(Buttons().size(), 3);
    EXPECT_EQ(admin->AdministratorsList()->rowCount(), 4);  // admin, off, old, ops
    // With no row selected, Edit must show a message and open no dialog.
    admin->AdministratorsList()->clearSelection();
    Buttons().at(1)->trigger();  // Edit
    EXPECT_EQ(prompt.asked.back().text, "No selected item");
    // Row 3 is the last of the four, "ops".
    admin->AdministratorsList()->selectRow(3);
    // Queued before the button is triggered, because the dialog is answered while trigger is still
    // running. The returned value closes it as if cancelled.
    answers.push_back([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Administrator Edit");
        return int(QDialog::Rejected);
    });
    Buttons().at(1)->trigger();

    auto* config = qobject_cast<CSysConfigView*>(Show(10));
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(Buttons().size(), 1);

    auto* services = qobject_cast<CServices*>(Show(36));
    ASSERT_NE(services, nullptr);
    ASSERT_EQ(Buttons().size(), 3);
    answers.push_back([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Service New");
        return int(QDialog::Rejected);
    });
    Buttons().at(0)->trigger();

    answers.push_back([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Import/Export");
        return int(QDialog::Rejected);
    });
    shell->MainFrame()->OnCommand(cmd::ID_IMPORT_EXPORT);
    // Each dialog that opens uses up one answer, so an empty queue shows that all the expected
    // dialogs appeared.
    EXPECT_TRUE(answers.empty());
}
