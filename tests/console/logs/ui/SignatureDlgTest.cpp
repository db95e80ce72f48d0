// The signature New and Edit dialog offscreen: filters offered by type, Add,
// Remove, Move Up, and the definition written to Logs/Signatures.

#include "console/logs/ui/CSignatureDlg.h"

#include "common/config/GodGlobals.h"
#include "common/platform/Prompt.h"
#include "console/logs/LogsConfig.h"

#include "../GodTestRights.h"
#include "../LogTestFiles.h"

#include "console/frame/ui/ReadOnlyForm.h"
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

namespace {

// Rows come back in list order, so the comparisons below check the order as well as the content.
QStringList Items(QListWidget* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
}

// Takes one signature through New, save, Edit and a second save. The Edit half reads what the New
// half stored, so the two cannot be swapped or run apart without other setup.
TEST(SignatureDlg, NewThenEdit)
{
    logtest::ScratchDir dir;
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    std::vector<std::string> history;
    // Each call becomes one line of text, such as "0 Signatures Perimeter", so the whole history
    // can be compared at once at the end.
    logsconf::SetHistoryHook([&](int a, const std::string& m, const std::string& i) {
        history.push_back(std::to_string(a) + " " + m + " " + i);
    });
    logsconf::SetLogsTreeFile(dir.File("tsr_logs.gcf"));
    g_god.clear();
    g_god.set_user("superusers");
    // These two entries tie the type "Firewall" to the alias "fw1" in both directions. The filters
    // carry only the alias, before the arrow, while the type combo shows the type name.
    g_god["environment"]["Admin_List"]["Firewall"]["AliasName"].set_str("fw1");
    g_god["environment"]["Alias_List"]["fw1"].set_str("Firewall");
    g_god["Logs"]["Signatures"].make_smp();
    logtest::GrantAll(g_god, "superusers");
    const std::vector<std::string> filters = {"fw1->drop", "fw1->accept", "(NoType)->syslog"};

    CSignatureDlg dlg(true, {}, filters);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Signature New");
    EXPECT_EQ(dlg.TypeCombo()->currentText().toStdString(), "(ALL TYPES)");
    // The filters were passed with "drop" first, but the list shows them sorted, with "(" ahead of
    // the letters.
    EXPECT_EQ(Items(dlg.Available()), (QStringList{"(NoType)->syslog", "fw1->accept", "fw1->drop"}));
    // Choosing a type keeps only the filters of its alias and drops the "fw1->" prefix from the
    // rows.
    dlg.TypeCombo()->setCurrentText(QStringLiteral("Firewall"));
    EXPECT_EQ(Items(dlg.Available()), (QStringList{"accept", "drop"}));
    // "drop" is added before "accept" on purpose: the chosen list then differs from sorted order,
    // which shows that Add appends. The alias prefix comes back in the chosen rows.
    dlg.Available()->setCurrentRow(1);
    dlg.OnAdd();
    dlg.Available()->setCurrentRow(0);
    dlg.OnAdd();
    EXPECT_EQ(Items(dlg.Chosen()), (QStringList{"fw1->drop", "fw1->accept"}));
    dlg.Chosen()->setCurrentRow(1);
    dlg.OnMoveUp();
    EXPECT_EQ(Items(dlg.Chosen()), (QStringList{"fw1->accept", "fw1->drop"}));
    dlg.NameEdit()->setText(QStringLiteral("Perimeter"));
    dlg.CommentEdit()->setText(QStringLiteral("edge"));
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The stored value follows the order after Move Up, and every entry ends with a semicolon, the
    // last one included.
    EXPECT_EQ(logsconf::SignatureValue("Perimeter", "FilterList"), "fw1->accept;fw1->drop;");
    EXPECT_EQ(logsconf::SignatureValue("Perimeter", "Comment"), "edge");

    CSignatureDlg edit(false, "Perimeter", filters);
    EXPECT_EQ(edit.windowTitle().toStdString(), "Signature Edit");
    EXPECT_EQ(Items(edit.Chosen()), (QStringList{"fw1->accept", "fw1->drop"}));
    // Filters already in the signature are left out of the available ones: three were passed, two
    // are chosen, one remains.
    EXPECT_EQ(Items(edit.Available()), (QStringList{"(NoType)->syslog"}));
    edit.Chosen()->setCurrentRow(0);
    edit.OnRemove();  // back into the list under "(ALL TYPES)"
    EXPECT_EQ(Items(edit.Available()), (QStringList{"(NoType)->syslog", "fw1->accept"}));
    edit.OnOK();
    EXPECT_EQ(logsconf::SignatureValue("Perimeter", "FilterList"), "fw1->drop;");
    // There is one entry for each OnOK: code 0 when the signature was created, 2 when the existing
    // one was changed.
    EXPECT_EQ(history, (std::vector<std::string>{"0 Signatures Perimeter", "2 Signatures Perimeter"}));

    // The hook holds a reference to the local history, so it has to go before this function
    // returns.
    logsconf::SetHistoryHook({});
    logsconf::SetLogsTreeFile({});
    g_god.clear();
}

}  // namespace

// A profile that may only view the signatures opens one read-only: the name, the choices and the
// buttons that change the list are off, OK is not offered, a line says why; nothing changes.
TEST(SignatureDlg, AProfileThatMayOnlyViewOpensItReadOnly)
{
    logtest::ScratchDir dir;
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    logsconf::SetLogsTreeFile(dir.File("tsr_logs.gcf"));
    g_god.clear();
    g_god.set_user("superusers");
    g_god["Logs"]["Signatures"]["Perimeter"]["FilterList"].set_str("fw1->drop;");
    logtest::GrantAll(g_god, "superusers");
    // Level 1 is the view right here; level 2, used further down, is the one that allows changes.
    logtest::GrantAll(g_god, "viewers", 1);
    // The assignment replaces the whole rights map, so "viewers" has no entry of its own on this
    // node or on its FilterList.
    g_god["Logs"]["Signatures"]["Perimeter"].rights() = {{"superusers", 2}};  // made before the profile
    g_god["Logs"]["Signatures"]["Perimeter"]["FilterList"].rights() = {{"superusers", 2}};
    // The root grants level 2, yet the form must still open read-only: a right on the root does
    // not stand in for one on the signature.
    g_god.rights()["viewers"] = 2;
    g_god.set_user("viewers");

    CSignatureDlg edit(false, "Perimeter", {"fw1->drop", "fw1->accept"});
    edit.show();
    // The window has to be laid out on screen before the item rectangle used for the mouse events
    // means anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    ASSERT_NE(ReadOnlyLine(edit), nullptr);
    EXPECT_EQ(ReadOnlyLine(edit)->text().toStdString(),
              "Your profile \"viewers\" does not allow changing the signature \"Perimeter\".");
    EXPECT_EQ(Items(edit.Chosen()), (QStringList{"fw1->drop"}));
    EXPECT_FALSE(edit.NameEdit()->isEnabled());
    EXPECT_FALSE(edit.CommentEdit()->isEnabled());
    EXPECT_FALSE(edit.TypeCombo()->isEnabled());
    for (QPushButton* b : edit.findChildren<QPushButton*>()) {
        // The ampersand that marks the shortcut key is removed, so "&Help" compares equal to
        // "Help".
        const QString text = b->text().remove('&').trimmed();
        EXPECT_EQ(b->isEnabled(), text == QStringLiteral("Cancel") || text == QStringLiteral("Help"))
            << text.toStdString();
    }
    // A double click on an available format adds nothing.
    ASSERT_GT(edit.Available()->count(), 0);
    // The rectangle is in viewport coordinates, which is why the events go to the viewport and not
    // to the list widget.
    const QPoint at = edit.Available()->visualItemRect(edit.Available()->item(0)).center();
    // The plain click comes first because a Qt item view reports a double click only on the item
    // it last saw pressed.
    QTest::mouseClick(edit.Available()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(edit.Available()->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(Items(edit.Chosen()), (QStringList{"fw1->drop"}));
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(logsconf::SignatureValue("Perimeter", "FilterList"), "fw1->drop;");

    // With Modify on the signature it opens editable.
    g_god["Logs"]["Signatures"]["Perimeter"].rights()["viewers"] = 2;
    CSignatureDlg editable(false, "Perimeter", {"fw1->drop", "fw1->accept"});
    EXPECT_FALSE(IsFormReadOnly(editable));
    EXPECT_TRUE(editable.NameEdit()->isEnabled());

    // g_god is global, so the user, the file path and the tree are reset for the tests that
    // follow.
    g_god.set_user("superusers");
    logsconf::SetLogsTreeFile({});
    g_god.clear();
}
