// The Gateways list of the whole console: gateways made with the Gateway dialog, from the
// toolbar's New, are listed in the order of their names when the view first appears.
#include "tests/console/frame/ui/ShellTestSupport.h"

#include "console/Environment/ui/CCollectorGateway.h"
#include "console/PilotdeskModules.h"
#include "console/frame/ui/CLeftView.h"
#include "console/frame/ui/CMainFrame.h"

#include <QAction>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolBar>

using namespace shelltest;

namespace {

// Logs in to a whole console, adds three gateways through the toolbar command and its dialog, and
// compares the first column of the list with the sorted names. The dialogs are answered by
// handlers queued in answers, so a handler has to be queued before the command that opens its
// dialog is triggered.
constexpr int kGatewaysSlot = 12;

class GatewayList : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        RegisterModuleViews();
        StartLoggedIn();
        frame = shell->MainFrame();
        tree = frame->LeftView();
    }
    QStringList Names(QTableWidget* list) const
    {
        // QTableWidget returns null for a cell that has no item, so the rows read here must have
        // their first column filled.
        QStringList names;
        for (int r = 0; r < list->rowCount(); ++r)
            names << list->item(r, 0)->text();
        return names;
    }
    CMainFrame* frame = nullptr;
    CLeftView* tree = nullptr;
};

} // namespace

TEST_F(GatewayList, FirstAppearsInTheOrderOfTheNames)
{
    tree->setCurrentItem(tree->ItemOfSlot(kGatewaysSlot));
    auto* view = dynamic_cast<CCollectorGateway*>(tree->ViewOfSlot(kGatewaysSlot));
    ASSERT_NE(view, nullptr);
    int address = 1;
    // Entered as b, c, a, the names are unsorted both in order of entry and in its reverse (a, c,
    // b), so neither can pass for the sorted list.
    for (const char* name : {"gw-b", "gw-c", "gw-a"}) {
        answers.push_back([name, &address](QDialog& d) {
            auto* dlg = dynamic_cast<CGatewayDlg*>(&d);
            // An ASSERT macro returns without a value and would not compile in a lambda that
            // returns int, hence EXPECT with an explicit return.
            EXPECT_NE(dlg, nullptr);
            if (!dlg)
                return 0;
            dlg->NameEdit()->setText(QString::fromLatin1(name));
            dlg->AddressEdit()->setText(QStringLiteral("10.0.0.%1").arg(address++));
            dlg->PortEdit()->setText(QStringLiteral("514"));
            dlg->OnOK();
            return dlg->result();
        });
        QAction* newButton = frame->ToolbarAction(2, 10231);
        ASSERT_NE(newButton, nullptr);
        newButton->trigger();
    }
    // A handler left over would mean that one of the three triggers opened no dialog.
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(Names(view->List()), (QStringList{"gw-a", "gw-b", "gw-c"}));

    // Away and back: the same order.
    tree->setCurrentItem(tree->ItemOfSlot(0));
    tree->setCurrentItem(tree->ItemOfSlot(kGatewaysSlot));
    view = dynamic_cast<CCollectorGateway*>(tree->ViewOfSlot(kGatewaysSlot));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Names(view->List()), (QStringList{"gw-a", "gw-b", "gw-c"}));
}
