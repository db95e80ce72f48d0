// The environment views offscreen: the equipment and type lists, the gateway
// list, their dialogs driven through the modal hook, and the prompts.

#include "common/net/IcmpPing.h"
#include "console/Environment/EnvironmentLists.h"
#include "console/Environment/ui/CCollectorGateway.h"
#include "console/Environment/ui/CEquipListView.h"
#include "console/Environment/ui/CEquipmentDlg.h"
#include "console/Environment/ui/CEquipmentTypeDlg.h"
#include "console/Environment/ui/EnvironmentUi.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/ReadOnlyForm.h"

#include "../EnvTestSupport.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <QDialogButtonBox>
#include <QPushButton>
#include <functional>
#include <memory>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace envtest;

namespace {

// Exercises the equipment, type and gateway views with their dialogs against a configuration built
// anew for each test. SetUp fills in the entries, logs in, lowers the level of "beta" and hands
// the fixture's context to the views through a global override, since the list views are
// constructed without one. A test then selects rows, sends command numbers or real input events,
// and lets a modal hook fill in and close the dialog that opens. Results are read back from the
// table cells, the recorded prompts and the history. TearDown clears both globals.
class ViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        f.Set("Admin_List", "Firewall", "AliasName", "fw");
        f.Link("Alias_List", "fw", "", "Admin_List", "Firewall");
        f.Set("Equip_List", "alpha", "IPAddr", "10.0.0.1");
        f.Set("Equip_List", "alpha", "PortNumber", "514");
        f.Link("Equip_List", "alpha", "EquipType", "Admin_List", "Firewall");
        f.Set("Equip_List", "beta", "IPAddr", "10.0.0.2");
        f.Set("Equip_List", "beta", "PortNumber", "99");
        f.Set("Equip_List", "gamma", "IPAddr", "10.0.0.3");
        f.Set("Equip_List", "gamma", "PortNumber", "1000");
        f.Set("Gateway_List", "gw-a", "IPAddr", "10.1.0.1");
        f.Set("Gateway_List", "gw-a", "Port", "514");
        f.Set("Gateway_List", "gw-b", "IPAddr", "10.1.0.2");
        f.Login();
        // Level 1 leaves "beta" open for viewing without changes. Tests rely on this for its row
        // colour and for its read-only dialog.
        f.SetLevel(f.Entry("Equip_List", "beta"), 1);
        SetEnvironmentContextOverride(&f.context);
    }
    void TearDown() override
    {
        // The override points into this test's fixture, which is destroyed after TearDown, so it
        // must not stay set.
        SetEnvironmentContextOverride(nullptr);
        // Several tests leave their hook installed, and some hooks capture local variables by
        // reference. Clearing it here keeps a later test from calling into a finished one.
        InstallModalHook({});
    }
    // Returns the texts of one column in display order, so a comparison checks sorting and content
    // together. Each cell in the column must have an item, because item() gives null for a cell
    // that was not filled and it is dereferenced here.
    static QStringList Column(QTableWidget* list, int column)
    {
        QStringList out;
        for (int r = 0; r < list->rowCount(); ++r)
            out << list->item(r, column)->text();
        return out;
    }
    // Gives the row of the first selected item, or -1 when nothing is selected.
    static int SelectedRow(QTableWidget* list)
    {
        const auto items = list->selectedItems();
        return items.isEmpty() ? -1 : items.front()->row();
    }
    EnvFixture f;
};

TEST_F(ViewsTest, EquipmentListRowsColoursAndScreenshot)
{
    CEquipListView view;
    view.resize(900, 400);
    view.OnInitialUpdate();
    QTableWidget* list = view.EquipmentList();
    EXPECT_EQ(Column(list, 0), (QStringList{"alpha", "beta", "gamma"}));
    EXPECT_EQ(Column(list, 1), (QStringList{"Firewall", "(NO TYPE)", "(NO TYPE)"}));
    // Row 1 is "beta", the entry lowered to level 1 in SetUp; "alpha" in row 0 must not have this
    // colour.
    EXPECT_EQ(list->item(1, 0)->foreground().color(), QColor(251, 109, 74));
    EXPECT_NE(list->item(0, 0)->foreground().color(), QColor(251, 109, 74));
    EXPECT_FALSE(list->item(0, 0)->icon().isNull());
    EXPECT_EQ(SelectedRow(list), -1);  // nothing selected at start
    view.show();
    EXPECT_TRUE(view.grab().save(QDir(TESS_BINARY_DIR).filePath("environment_equipment_list.png")));
}

TEST_F(ViewsTest, SortingByPortSurvivesRefresh)
{
    CEquipListView view;
    view.OnInitialUpdate();
    // Ports are compared character by character: "1000" comes before "514" and "514" before "99",
    // because '1' < '5' < '9'. A numeric sort would give 99, 514, 1000, which is what the second
    // click produces as the descending order.
    view.OnColumnClick(view.EquipmentList(), 3);
    EXPECT_EQ(Column(view.EquipmentList(), 3), (QStringList{"1000", "514", "99"}));  // as texts, ascending
    view.OnColumnClick(view.EquipmentList(), 3);
    EXPECT_EQ(Column(view.EquipmentList(), 3), (QStringList{"99", "514", "1000"}));
    // The refresh fills the list again and has to keep both the sort column and the reversed
    // direction.
    view.RefreshEquipmentList(0);
    EXPECT_EQ(Column(view.EquipmentList(), 3), (QStringList{"99", "514", "1000"}));
}

TEST_F(ViewsTest, DeleteLastRowSelectsNewLastAndTestOnTypeTabDoesNothing)
{
    CEquipListView view;
    view.OnInitialUpdate();
    view.EquipmentList()->selectRow(2);
    // The answer is queued before the command, since the confirmation is asked while the command
    // runs.
    f.prompt.answers = {PROMPT_YES};
    view.OnRoutedCommand(10238, {});
    EXPECT_EQ(Column(view.EquipmentList(), 0), (QStringList{"alpha", "beta"}));
    // Row 2 no longer exists after the deletion, so the selection moves to the new last row, 1.
    EXPECT_EQ(SelectedRow(view.EquipmentList()), 1);
    // The removed equipment is reported by its address with a minus sign in front, not by its name
    // "gamma".
    EXPECT_EQ(f.hosts, std::vector<std::string>{"-10.0.0.3"});

    view.SelectTab(1);
    // The number of prompts is kept so that silence can be proved: the test command on the type
    // tab must not add one.
    const size_t asked = f.prompt.asked.size();
    view.OnRoutedCommand(10239, {});
    EXPECT_EQ(f.prompt.asked.size(), asked);
    view.TypeList()->clearSelection();
    view.OnRoutedCommand(10287, {});  // edit without a row
    EXPECT_EQ(f.LastText(), "No selected item");
}

TEST_F(ViewsTest, EditRenameThroughDialogSelectsNewName)
{
    CEquipListView view;
    view.OnInitialUpdate();
    view.EquipmentList()->selectRow(0);
    InstallModalHook([](QDialog& dialog) {
        // The cast to a reference throws if another dialog opens, so a wrong route fails the test
        // here.
        auto& dlg = dynamic_cast<CEquipmentDlg&>(dialog);
        EXPECT_EQ(dlg.windowTitle(), "Equipment Edit");
        EXPECT_EQ(dlg.TypeCombo()->currentText(), "Firewall");
        dlg.NameEdit()->setText(QStringLiteral("zulu"));
        // OnOK is called directly and the dialog's own result is returned, so the view sees
        // Accepted only if the dialog took the input.
        dlg.OnOK();
        return dlg.result();
    });
    view.OnRoutedCommand(10237, {});
    EXPECT_EQ(Column(view.EquipmentList(), 0), (QStringList{"beta", "gamma", "zulu"}));
    // The renamed entry moves from row 0 to row 2 in name order, and the selection must follow the
    // name instead of staying on the old row.
    EXPECT_EQ(SelectedRow(view.EquipmentList()), 2);
    // The rename, then the saved change; opening the dialog records nothing.
    EXPECT_EQ(f.history.front(), (HistoryEntry{2, "Equip_List", "alpha", "zulu"}));
    EXPECT_EQ(f.history.back(), (HistoryEntry{2, "Equip_List", "zulu", ""}));
}

TEST_F(ViewsTest, NewEquipmentDialogAndPingOffGuiThread)
{
    CEquipListView view;
    view.OnInitialUpdate();
    f.pingAnswer = 0;
    std::thread::id pingThread;
    // This replaces the fixture's ping to note the thread it runs on. The wait cursor is checked
    // inside it because it is shown just while the ping is running.
    f.context.pingHost = [&](const std::string& host) {
        pingThread = std::this_thread::get_id();
        f.pinged.push_back(host);
        EXPECT_EQ(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor,
                  Qt::WaitCursor);
        // An answer of 0 is what the dialog reports as not reachable.
        return 0;
    };
    InstallModalHook([&](QDialog& dialog) {
        auto& dlg = dynamic_cast<CEquipmentDlg&>(dialog);
        EXPECT_EQ(dlg.TypeCombo()->currentText(), "(NO TYPE)");
        dlg.NameEdit()->setText(QStringLiteral("delta"));
        dlg.AddressEdit()->setText(QStringLiteral("10.0.0.004"));
        dlg.PortEdit()->setText(QStringLiteral("514"));
        dlg.OnTest();
        EXPECT_EQ(f.LastText(), "The equipment is not reachable");
        dlg.OnOK();
        return dlg.result();
    });
    view.OnRoutedCommand(10236, {});
    EXPECT_EQ(f.pinged, std::vector<std::string>{"10.0.0.4"});
    // A thread id that was not set would also differ from this one, so it is the check of the
    // pinged address above that proves the ping ran.
    EXPECT_NE(pingThread, std::this_thread::get_id());
    // The cursor must be gone after the ping, or the whole application would keep showing it.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Column(view.EquipmentList(), 0), (QStringList{"alpha", "beta", "delta", "gamma"}));
    EXPECT_EQ(env::ReadValue(f.context, "Equip_List", "delta", "IPAddr"), "10.0.0.4");
}

TEST_F(ViewsTest, TestButtonPingsLoopbackForReal)
{
    // Whether a ping socket can be opened depends on the machine's settings, so the test is
    // skipped where neither kind is available.
    if (AvailableIcmpSocketKind() == IcmpSocketKind::None)
        GTEST_SKIP() << "no ICMP socket: net.ipv4.ping_group_range does not admit this group and raw "
                        "sockets need CAP_NET_RAW";
    CEquipListView view;
    view.OnInitialUpdate();
    f.context.pingHost = [](const std::string& host) { return PingHost(host); };
    InstallModalHook([&](QDialog& dialog) {
        auto& dlg = dynamic_cast<CEquipmentDlg&>(dialog);
        dlg.NameEdit()->setText(QStringLiteral("loop"));
        dlg.AddressEdit()->setText(QStringLiteral("127.0.0.1"));
        dlg.PortEdit()->setText(QStringLiteral("514"));
        dlg.OnTest();
        EXPECT_EQ(f.LastText(), "The equipment is reachable");
        dlg.reject();
        return dlg.result();
    });
    view.OnRoutedCommand(10236, {});
}

TEST_F(ViewsTest, TypeIconFromIcoAndIconSelectCancelKeepsIt)
{
    const QString ico = QDir(QString::fromStdString(f.Folder().string())).filePath("t.ico");
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QImageWriter writer(ico, "ico");
    ASSERT_TRUE(writer.write(image));
    f.Set("Admin_List", "Firewall", "IconFile", ico.toStdString());
    CEquipListView view;
    view.OnInitialUpdate();
    view.SelectTab(1);
    // The icon is drawn back into an image and its middle pixel compared, which shows that the
    // file itself was decoded and not replaced by a default icon.
    const QImage shown = view.TypeList()->item(0, 0)->icon().pixmap(16, 16).toImage();
    EXPECT_EQ(QColor(shown.pixel(8, 8)), QColor(Qt::red));

    CEquipmentTypeDlg dlg(f.context, true, "Firewall");
    EXPECT_EQ(dlg.IconPath(), ico.toStdString());
    EXPECT_EQ(dlg.AliasEdit()->maxLength(), 12);
    InstallModalHook([](QDialog& dialog) {
        auto& select = dynamic_cast<CIconSelectDlg&>(dialog);
        select.PathEdit()->setText(QStringLiteral("/elsewhere/b.ico"));
        // The path is changed before the rejection, so the check below fails if the type dialog
        // takes the text without looking at the result.
        return int(QDialog::Rejected);
    });
    dlg.OnChangeIcon();
    EXPECT_EQ(dlg.IconPath(), ico.toStdString());
    ASSERT_FALSE(dlg.IconLabel()->pixmap().isNull());

    // The configuration still names the file after it is removed, so the second dialog meets a
    // path that cannot be loaded.
    std::filesystem::remove(ico.toStdString());
    CEquipmentTypeDlg missing(f.context, true, "Firewall");
    EXPECT_FALSE(missing.IconLabel()->pixmap().isNull());  // the program's type icon instead
}

TEST_F(ViewsTest, GatewayListViewOnlyEditOpensReadOnlyAndPopupWithoutRow)
{
    f.SetLevel(f.Entry("Gateway_List", "gw-b"), 1);
    CCollectorGateway view;
    view.resize(800, 300);
    view.OnInitialUpdate();
    QTableWidget* list = view.List();
    EXPECT_EQ(Column(list, 0), (QStringList{"gw-a", "gw-b"}));
    EXPECT_EQ(list->item(1, 2)->foreground().color(), QColor(251, 109, 74));
    list->selectRow(1);
    // A gateway the profile may only view opens read-only, says nothing and records nothing.
    int opened = 0;
    // The hook also rejects the dialog, and the counter proves that it opened; without it the
    // silence checked below could mean that the double click did nothing.
    ModalHook previous = InstallModalHook([&opened](QDialog& d) {
        ++opened;
        EXPECT_TRUE(IsFormReadOnly(d));
        d.reject();
        return d.result();
    });
    const size_t asked = f.prompt.asked.size();
    view.OnDoubleClick();
    InstallModalHook(previous);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(f.prompt.asked.size(), asked);
    EXPECT_TRUE(f.history.empty());
    list->clearSelection();
    view.OnPopupCommand(0);  // closed without a choice
    EXPECT_EQ(f.LastText(), "No selected item");

    list->selectRow(0);
    // The same key is pressed twice on the same row: Cancel must keep both gateways, and OK must
    // then remove "gw-a".
    f.prompt.answers = {PROMPT_CANCEL};
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(f.prompt.asked.back().caption, "Confirm Gateway Delete");
    EXPECT_EQ(Column(list, 0).size(), 2);
    f.prompt.answers = {PROMPT_OK};
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(Column(list, 0), (QStringList{"gw-b"}));
}

// The list's menu Delete on a gateway the profile may only view is refused before its question,
// recorded once as its attempt, and the gateway stays; on a gateway the profile may change the
// question comes and Yes deletes it.
TEST_F(ViewsTest, GatewayMenuDeleteIsRefusedBeforeItsQuestion)
{
    f.SetLevel(f.Entry("Gateway_List", "gw-b"), 1);
    CCollectorGateway view;
    view.resize(800, 300);
    view.show();
    view.OnInitialUpdate();
    QTableWidget* list = view.List();
    // A right click on the row, "Delete" chosen in the menu with the keyboard.
    const auto deleteFromMenu = [&](const QString& name) {
        const int row = Column(list, 0).indexOf(name);
        // A failed assertion leaves just this lambda, not the test that calls it.
        ASSERT_GE(row, 0);
        const QRect at = list->visualRect(list->model()->index(row, 0));
        // The left click selects the row first, so that the menu's command has a gateway to act
        // on.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.center());
        bool chosen = false;
        // The menu runs its own event loop and holds up the code that opened it, so the choice has
        // to come from a timer firing inside that loop. It polls every 10 ms until the popup is
        // there.
        QTimer chooser;
        QObject::connect(&chooser, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            // The timer stops once the menu is found, so the key is sent a single time and cannot
            // reach a prompt or another popup.
            chooser.stop();
            for (QAction* a : menu->actions())
                if (a->text() == QStringLiteral("Delete")) {
                    menu->setActiveAction(a);
                    chosen = true;
                }
            // Escape closes the menu when there is no "Delete" entry; otherwise the call that
            // opened it would not return and the test would hang.
            QTest::keyClick(menu, chosen ? Qt::Key_Return : Qt::Key_Escape);
        });
        chooser.start(10);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at.center(), list->viewport()->mapToGlobal(at.center()));
        QApplication::sendEvent(list->viewport(), &click);
        EXPECT_TRUE(chosen);
    };

    deleteFromMenu(QStringLiteral("gw-b"));
    EXPECT_EQ(f.Texts(), std::vector<std::string>{"Your profile \"admins\" does not allow changes to the gateway \"gw-b\"."});
    EXPECT_EQ(f.confHistory, (std::vector<HistoryEntry>{{CONF_HISTORY_DELETE_ATTEMPT, "Gateway_List", "gw-b", ""}}));
    EXPECT_EQ(Column(list, 0), (QStringList{"gw-a", "gw-b"}));

    // The refusal from the first part is cleared so that the next check sees the question for
    // "gw-a" alone.
    f.prompt.asked.clear();
    f.prompt.answers = {PROMPT_YES};
    deleteFromMenu(QStringLiteral("gw-a"));
    EXPECT_EQ(f.Texts(), std::vector<std::string>{"Are you sure you want to delete the Gateway \"gw-a\" ?"});
    EXPECT_EQ(Column(list, 0), (QStringList{"gw-b"}));
}

TEST_F(ViewsTest, HelpButtonsOpenTheirTopics)
{
    std::vector<QString> opened;
    UrlHook previous = InstallUrlHook([&](const QUrl& url) { opened.push_back(url.fragment()); });
    // An empty name opens the dialog for a new gateway and "gw-a" opens it for an existing one;
    // the help topic follows from that, "gateways1" against "gateways2".
    CGatewayDlg added(f.context, QStringLiteral("Gateway New"), {});
    added.OnHelp();
    CGatewayDlg edited(f.context, QStringLiteral("Gateway Edit"), "gw-a");
    edited.OnHelp();
    CEquipmentDlg equipment(f.context, true, "alpha");
    equipment.OnHelp();
    InstallUrlHook(previous);
    EXPECT_EQ(opened, (std::vector<QString>{"gateways1", "gateways2", "equipmentconfiguration2"}));
    EXPECT_EQ(edited.AddressEdit()->text(), "10.1.0.1");
}

TEST_F(ViewsTest, GatewayNewThroughFrameRoute)
{
    CCollectorGateway view;
    view.OnInitialUpdate();
    InstallModalHook([](QDialog& dialog) {
        auto& dlg = dynamic_cast<CGatewayDlg&>(dialog);
        EXPECT_EQ(dlg.windowTitle(), "Gateway New");
        // The name differs from the existing "gw-a" in case alone. Both must remain as separate
        // entries, with the capitals sorted first.
        dlg.NameEdit()->setText(QStringLiteral("GW-A"));
        dlg.AddressEdit()->setText(QStringLiteral("10.1.0.9"));
        dlg.PortEdit()->setText(QStringLiteral("514"));
        dlg.OnOK();
        return dlg.result();
    });
    view.OnRoutedCommand(10231, {});
    EXPECT_EQ(Column(view.List(), 0), (QStringList{"GW-A", "gw-a", "gw-b"}));
    view.List()->selectRow(1);
    f.prompt.answers = {PROMPT_YES};
    EXPECT_EQ(view.SelectedName(), "gw-a");
    // Deleting "gw-a" must leave "GW-A" in place, so the name has to be matched with its case.
    view.OnRoutedCommand(10233, "gw-a");  // the frame asked already
    EXPECT_EQ(Column(view.List(), 0), (QStringList{"GW-A", "gw-b"}));
}

} // namespace

// An equipment or an equipment type the profile may only view opens read-only: typed keys
// change nothing, OK is not offered, a line says why; an entry with Modify opens editable.
TEST_F(ViewsTest, EntriesTheProfileMayOnlyViewOpenReadOnly)
{
    f.SetLevel(f.Entry("Admin_List", "Firewall"), 1);
    // One row of the table: how to open the dialog, which field to type into, and the reason
    // expected. The static_cast in field relies on open creating that same dialog class, so the
    // two must be changed together.
    struct Case {
        const char* what;
        std::function<std::unique_ptr<QDialog>()> open;
        std::function<QLineEdit*(QDialog&)> field;
        std::string reason;  // empty: editable
    };
    const std::vector<Case> cases = {
        {"equipment with View", [&] { return std::make_unique<CEquipmentDlg>(f.context, true, "beta"); },
         [](QDialog& d) { return static_cast<CEquipmentDlg&>(d).CommentEdit(); },
         "Your profile \"admins\" does not allow changing the equipment \"beta\"."},
        {"equipment type with View",
         [&] { return std::make_unique<CEquipmentTypeDlg>(f.context, true, "Firewall"); },
         [](QDialog& d) { return static_cast<CEquipmentTypeDlg&>(d).AliasEdit(); },
         "Your profile \"admins\" does not allow changing the equipment type \"Firewall\"."},
        {"equipment with Modify", [&] { return std::make_unique<CEquipmentDlg>(f.context, true, "alpha"); },
         [](QDialog& d) { return static_cast<CEquipmentDlg&>(d).CommentEdit(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QDialog> d = c.open();
        d->show();
        // The window has to be on screen before the mouse and key events are sent to its field.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
        QLineEdit* field = c.field(*d);
        const QString before = field->text();
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClicks(field, QStringLiteral("x"));
        auto* buttons = d->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        if (c.reason.empty()) {
            EXPECT_FALSE(IsFormReadOnly(*d));
            // The editable case proves that the typing really arrives; without it, unchanged text
            // in the read-only cases would prove nothing.
            EXPECT_EQ(field->text(), before + QStringLiteral("x"));
            EXPECT_TRUE(buttons->button(QDialogButtonBox::Ok)->isEnabled());
            continue;
        }
        EXPECT_EQ(field->text(), before);
        EXPECT_FALSE(buttons->button(QDialogButtonBox::Ok)->isEnabled());
        ASSERT_NE(ReadOnlyLine(*d), nullptr);
        EXPECT_EQ(ReadOnlyLine(*d)->text().toStdString(), c.reason);
        // Cancel must still work in a read-only dialog, as it is the button left for closing it.
        QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        EXPECT_FALSE(d->isVisible());
    }
    // The reason is shown inside the dialog, so no message box may appear in any of the cases.
    EXPECT_TRUE(f.prompt.asked.empty());
}
