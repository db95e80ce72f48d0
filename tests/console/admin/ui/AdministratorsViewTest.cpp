// The view of "Admin" and its two dialogs, driven offscreen.
#include "AdminUiTestSupport.h"

#include "common/config/ConfCascade.h"
#include "console/admin/ui/CAdminDlg.h"
#include "console/admin/ui/CProfileDlg.h"
#include "console/admin/ui/CWinconsoleView.h"
#include "console/frame/ui/CXXListCtrl.h"
#include "../../frame/ui/ListTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>

using namespace admintest;

namespace {

// The fixture opens one CWinconsoleView per test with "alice" logged in, the administrators tab in
// front and both lists filled. Tests call the view's handlers directly or send it key and mouse
// events; the base fixture answers the dialogs it opens.
class AdminViewTest : public AdminUiFixture {
protected:
    void SetUp() override
    {
        // The base goes first: it sets the login and installs the modal and URL hooks, so the view
        // is built with both in place.
        AdminUiFixture::SetUp();
        view = std::make_unique<CWinconsoleView>();
        view->resize(900, 400);
        view->OnInitialUpdate();
        // The lists are filled before the view is shown, so a test can read rows without running
        // the event loop.
        view->OnUpdate();
        view->show();
    }
    void TearDown() override
    {
        // The view is destroyed before the base puts the hooks back and takes down the data the
        // view was built on.
        view.reset();
        AdminUiFixture::TearDown();
    }
    // Returns the cell texts in row order, so one comparison checks both which rows exist and how
    // they are sorted. The column must have an item in each row, because the pointer is used
    // without a test.
    QStringList Column(QTableWidget* list, int column)
    {
        QStringList out;
        for (int r = 0; r < list->rowCount(); ++r)
            out << list->item(r, column)->text();
        return out;
    }
    // Compares column 0 exactly, case included, so "Superusers" and "superusers" are found as two
    // different rows. The row is looked up at the time of the call; a sort or an update can move
    // it, so tests ask again instead of keeping the number.
    int RowOf(QTableWidget* list, const QString& text)
    {
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->item(r, 0)->text() == text)
                return r;
        return -1;
    }
    std::unique_ptr<CWinconsoleView> view;
};

} // namespace

// The two tabs treat the collectors differently: their account is missing from the administrators
// list, but their profile stays in the profiles list.
TEST_F(AdminViewTest, ListsShowEveryAccountButTheCollectorsAndSortOnHeaderClicks)
{
    QTableWidget* admins = view->AdministratorsList();
    EXPECT_TRUE(admins->isVisible());
    EXPECT_FALSE(view->ProfilesList()->isVisible());
    ASSERT_EQ(admins->columnCount(), 7);
    EXPECT_EQ(admins->horizontalHeaderItem(6)->text(), "Last Login Date");
    EXPECT_EQ(Column(admins, 0), (QStringList{"alice", "bob"}));
    EXPECT_EQ(admins->item(0, 3)->text(), "Yes");
    EXPECT_EQ(admins->item(0, 6)->text(), "(undefined)");
    EXPECT_TRUE(view->grab().save(Shot("admin_administrators_view.png")));
    // Column 0 counts as sorted ascending from the start: the first click sorts descending.
    admins->horizontalHeader()->sectionClicked(0);
    // Emitting the header's sectionClicked signal runs the sort without depending on where the
    // header is drawn.
    EXPECT_EQ(Column(admins, 0), (QStringList{"bob", "alice"}));
    admins->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(Column(admins, 0), (QStringList{"alice", "bob"}));

    view->SelectTab(1);
    EXPECT_TRUE(view->ProfilesList()->isVisible());
    // The order is by character code: "S" (83) comes before "c" (99), so "Superusers" leads the
    // list while "superusers" ends it.
    EXPECT_EQ(Column(view->ProfilesList(), 0), (QStringList{"Superusers", "collectors", "operators", "superusers"}));
}

// No dialog is queued for the refused calls. If one opened before the right was checked, the modal
// hook would find the queue empty and fail the test.
TEST_F(AdminViewTest, OrdinaryLoginIsRefusedBeforeAnythingIsAsked)
{
    app.m_login = "bob";
    view->OnNew();
    EXPECT_EQ(LastText(), "Cannot create an administrator because you do not belong to the \"superusers\" profile.");
    view->AdministratorsList()->selectRow(RowOf(view->AdministratorsList(), "alice"));
    view->OnEdit();
    EXPECT_EQ(LastText(), "Cannot edit the administrator because you do not belong to the \"superusers\" profile.");
    view->OnDelete();
    EXPECT_EQ(LastText(), "Cannot delete the administrator because you do not belong to the \"superusers\" profile.");
    // Their own account opens with name, profile and enabled locked.
    view->AdministratorsList()->selectRow(RowOf(view->AdministratorsList(), "bob"));
    // The answer has to be queued before OnEdit, since the hook takes it from the front of the
    // queue while OnEdit is still running.
    dialogs.push_back([](QDialog& d) {
        auto& dlg = static_cast<CAdminDlg&>(d);
        EXPECT_EQ(dlg.windowTitle(), "Administrator Edit");
        EXPECT_FALSE(dlg.NameEdit()->isEnabled());
        EXPECT_FALSE(dlg.ProfileBox()->isEnabled());
        EXPECT_FALSE(dlg.EnabledBox()->isEnabled());
        EXPECT_EQ(dlg.ProfileBox()->currentText(), "operators");
        // The new password is locked until an old one is typed; entering "bobpw" below unlocks it.
        EXPECT_FALSE(dlg.NewPasswordEdit()->isEnabled());
        dlg.FullnameEdit()->setText(QStringLiteral("Bobby"));
        dlg.OldPasswordEdit()->setText(QStringLiteral("bobpw"));
        EXPECT_TRUE(dlg.NewPasswordEdit()->isEnabled());
        dlg.NewPasswordEdit()->setText(QStringLiteral("next"));
        dlg.ConfirmationEdit()->setText(QStringLiteral("next"));
        dlg.OnOK();
        // The hook hands this value back as the outcome of the modal run, so it must be the result
        // OnOK has set, or the view would take the edit as cancelled.
        return dlg.result();
    });
    view->OnEdit();
    EXPECT_EQ(view->AdministratorsList()->item(RowOf(view->AdministratorsList(), "bob"), 1)->text(), "Bobby");
    // The account holds a hash, not the password, so the change is proved by verifying "next"
    // against it.
    EXPECT_EQ(VerifyPassword(Account("bob")["password"].str_value(), "next"), PasswordMatch::Yes);
    // OnNew acts on the tab in front: the same call that was refused for an administrator now
    // speaks of a profile.
    view->SelectTab(1);
    view->OnNew();
    EXPECT_EQ(LastText(), "Cannot create a profile because you do not belong to the \"superusers\" profile.");
}

// A superuser must be enabled: choosing "superusers" ticks the box and locks it, and leaving that
// profile unlocks it and brings back the unticked state from before.
TEST_F(AdminViewTest, NewAdministratorFollowsTheSuperusersRule)
{
    dialogs.push_back([](QDialog& d) {
        auto& dlg = static_cast<CAdminDlg&>(d);
        EXPECT_EQ(dlg.windowTitle(), "Administrator New");
        EXPECT_FALSE(dlg.OldPasswordEdit()->isEnabled());
        QCheckBox* enabled = dlg.EnabledBox();
        EXPECT_FALSE(enabled->isChecked());
        dlg.ProfileBox()->setCurrentText(QStringLiteral("superusers"));
        EXPECT_TRUE(enabled->isChecked());
        EXPECT_FALSE(enabled->isEnabled());
        dlg.ProfileBox()->setCurrentText(QStringLiteral("operators"));
        EXPECT_FALSE(enabled->isChecked());
        EXPECT_TRUE(enabled->isEnabled());
        dlg.NameEdit()->setText(QStringLiteral("dave"));
        dlg.NewPasswordEdit()->setText(QStringLiteral("pw"));
        dlg.ConfirmationEdit()->setText(QStringLiteral("other"));
        dlg.OnOK();  // refused: the dialog stays open
        // An open dialog also has the result Rejected (0), so this shows only that the mismatched
        // passwords "pw" and "other" were not accepted. The same object can then be corrected and
        // confirmed.
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        dlg.ConfirmationEdit()->setText(QStringLiteral("pw"));
        // With "operators" the box is the user's choice; this tick is what the stored value 1 is
        // checked against below.
        enabled->setChecked(true);
        dlg.OnOK();
        // Help goes through the URL hook, which records the address instead of opening a browser.
        // It works here even after OnOK, because the dialog object lives until the queued function
        // returns.
        dlg.OnHelp();
        return dlg.result();
    });
    view->OnNew();
    // The test makes no OnUpdate call after OnNew, so the new row shows that the view refreshes
    // its list itself.
    EXPECT_EQ(Column(view->AdministratorsList(), 0), (QStringList{"alice", "bob", "dave"}));
    EXPECT_EQ(Account("dave")["enabled"].int_value(), 1);
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0].fragment(), "administrator1");
}

// With rows alice, bob and zed, deleting row 2 leaves rows 0 and 1, so the selection has to move
// to 1 instead of pointing past the end.
TEST_F(AdminViewTest, DeletingTheLastRowSelectsTheNewLastRow)
{
    // The account goes straight into the tree, behind the view's back, so OnUpdate is needed
    // before row 2 exists.
    AddAccount(app.m_usersTree, "zed", MakePasswordHash("z", kIterations), "operators", 1);
    view->OnUpdate();
    QTableWidget* admins = view->AdministratorsList();
    admins->selectRow(2);
    // The reply must be waiting before the key press, because the confirmation is asked while the
    // key event is handled.
    prompt.answers = {PROMPT_YES};
    QTest::keyClick(admins, Qt::Key_Delete);
    EXPECT_EQ(prompt.asked.back().caption, "Confirm Administrator Delete");
    EXPECT_EQ(prompt.asked.back().text, "Are you sure you want to delete the administrator \"zed\" ?");
    EXPECT_EQ(Column(admins, 0), (QStringList{"alice", "bob"}));
    EXPECT_EQ(admins->currentRow(), 1);
    EXPECT_TRUE(admins->item(1, 0)->isSelected());
    // Loading the users file into a fresh node shows that the deletion was saved and not just made
    // in memory.
    GodNode reread;
    ASSERT_TRUE(god_load(UsersFile(), reread));
    EXPECT_FALSE(reread["users"].has_key("zed"));
}

TEST_F(AdminViewTest, DoubleClickWithoutSelectionAndRefusedProfileDeletes)
{
    view->AdministratorsList()->clearSelection();
    // The point is aimed at the empty area under the two rows, so the double click does not select
    // an account first.
    QTest::mouseDClick(view->AdministratorsList()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    EXPECT_EQ(LastText(), "No selected item");
    view->SelectTab(1);
    QTableWidget* profiles = view->ProfilesList();
    profiles->selectRow(RowOf(profiles, "collectors"));  // used by the hidden account only
    view->OnDelete();
    EXPECT_EQ(LastText(), "Cannot delete this profile because it is not empty");
    EXPECT_EQ(prompt.asked.back().caption, "Tessaron");
    profiles->selectRow(RowOf(profiles, "superusers"));
    // The third action of the profiles menu, index 2, deletes. Triggering it checks that the menu
    // meets the same refusal as the direct call.
    view->ContextMenu(1)->actions().at(2)->trigger();
    EXPECT_EQ(LastText(), "The special superuser profile can not be deleted.");
    // Just the exact spelling "superusers" is protected. "Superusers" counts as an ordinary empty
    // profile and goes after a confirmation.
    profiles->selectRow(RowOf(profiles, "Superusers"));
    prompt.answers = {PROMPT_YES};
    view->OnDelete();
    EXPECT_EQ(prompt.asked.back().text, "Are you sure you want to delete the profile \"Superusers\" ?");
    EXPECT_EQ(Column(profiles, 0), (QStringList{"collectors", "operators", "superusers"}));
}

TEST_F(AdminViewTest, ProfileDialogWritesTheRightsTheListCarries)
{
    view->SelectTab(1);
    // The return type is spelled out because the function returns both a QDialog enumerator and an
    // int, from which no single type could be deduced.
    dialogs.push_back([](QDialog& d) -> int {
        auto& dlg = static_cast<CProfileDlg&>(d);
        EXPECT_EQ(dlg.windowTitle(), "Profile New");
        dlg.resize(760, 520);
        dlg.show();
        dlg.NameEdit()->setText(QStringLiteral("superusers"));
        EXPECT_FALSE(dlg.OkButton()->isEnabled());
        EXPECT_EQ(dlg.Note()->text(), "Note: this is the special superuser profile, it can *not* be modified.");
        dlg.NameEdit()->setText(QStringLiteral("auditors"));
        EXPECT_TRUE(dlg.OkButton()->isEnabled());
        dlg.DescriptionEdit()->setText(QStringLiteral("Audit team"));
        CXXListCtrl* list = dlg.RightsList();
        list->m_profileName = "auditors";
        // The names carry their indentation: items start with seven spaces and list headings with
        // none, so the text searched for must include them.
        auto rowOf = [list](const QString& text) {
            for (int r = 0; r < list->GetItemCount(); ++r)
                if (list->GetItemText(r, 0) == text)
                    return r;
            return -1;
        };
        const int firewall = rowOf(QStringLiteral("       Firewall"));
        // A missing row would send -1 into the calls below. The ASSERT macros need a function
        // returning void, so the failure is added by hand and the dialog is cancelled.
        if (firewall < 0) {
            ADD_FAILURE() << "no row of the equipment type";
            return QDialog::Rejected;
        }
        // Column 3 of an equipment type names the equipment that belongs to it, joined with "; ",
        // so the user sees what a click on the type will reach.
        EXPECT_TRUE(list->GetItemText(firewall, 3).contains("fw1")) << list->GetItemText(firewall, 3).toStdString();
        EXPECT_TRUE(list->GetItemText(firewall, 3).contains("; fw")) << list->GetItemText(firewall, 3).toStdString();
        (void)QTest::qWaitForWindowExposed(&dlg);
        ClickCell(*list, firewall, 2);  // Modify on the equipment type
        // One click on the type spreads down to its equipment and up to the headings of both
        // lists.
        EXPECT_EQ(list->GetCheckbox(rowOf(QStringLiteral("       fw1")), 2), 1);
        EXPECT_EQ(list->GetCheckbox(rowOf(QStringLiteral("Equipment List")), 2), 1);
        EXPECT_EQ(list->GetCheckbox(rowOf(QStringLiteral("Equipment Type List")), 2), 1);
        // The "(all)" row stands directly under its heading, hence the + 1.
        ClickCell(*list, rowOf(QStringLiteral("Collector List")) + 1, 1);  // View on "(all)" of collectors
        EXPECT_EQ(list->GetCheckbox(rowOf(QStringLiteral("       col2")), 1), 1);
        EXPECT_EQ(list->GetCheckbox(rowOf(QStringLiteral("Collector List")), 1), 1);
        EXPECT_TRUE(dlg.grab().save(Shot("admin_profile_dialog.png")));
        dlg.OnOK();
        return dlg.result();
    });
    view->OnNew();
    EXPECT_EQ(app.m_usersTree["groups"]["auditors"]["fullname"].str_value(), "Audit team");
    // The stored values are 0 for no right, 1 for View and 2 for Modify. fw2 was never clicked: it
    // gets 2 through its type, just as col1 gets 1 through "(all)". gw1 was not touched and stays
    // 0.
    EXPECT_EQ(getPrivatePerm("auditors", "environment", "Equip_List", "fw2"), 2);
    EXPECT_EQ(getPrivatePerm("auditors", "environment", "Admin_List", "Firewall"), 2);
    EXPECT_EQ(getPrivatePerm("auditors", "environment", "Collector_List", "col1"), 1);
    EXPECT_EQ(getPrivatePerm("auditors", "environment", "Gateway_List", "gw1"), 0);

    // The special profile opens read-only; only Cancel closes it.
    view->ProfilesList()->selectRow(RowOf(view->ProfilesList(), "superusers"));
    dialogs.push_back([](QDialog& d) {
        auto& dlg = static_cast<CProfileDlg&>(d);
        EXPECT_EQ(dlg.windowTitle(), "Profile Edit");
        EXPECT_FALSE(dlg.NameEdit()->isEnabled());
        EXPECT_FALSE(dlg.OkButton()->isEnabled());
        EXPECT_FALSE(dlg.Note()->text().isEmpty());
        // Its rows stay enabled but ignore every click.
        dlg.show();
        (void)QTest::qWaitForWindowExposed(&dlg);
        CXXListCtrl* list = dlg.RightsList();
        // The state is compared with what it was before the click, so the check holds whichever
        // way the box stands.
        const int before = list->GetCheckbox(0, 1);
        ClickCell(*list, 0, 1);
        EXPECT_EQ(list->GetCheckbox(0, 1), before);
        return int(QDialog::Rejected);
    });
    view->OnEdit();
}
