// The help of a dialog as a person reaches it on a fresh installation: F1 pressed in the Apply
// Filter dialog (its focus in the log file's box) opens the help page at the dialog's section,
// as its Help button does; without a browser, the message names the help file and the section
// meant, by its title. Every kind of Help button a dialog carries answers F1.

#include "tests/console/FreshInstallFixture.h"

#include "console/frame/ui/DialogHelpKey.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

using namespace fresh_install;

namespace {

class DialogHelpWalk : public FreshInstall {
protected:
    // The Apply Filter dialog of the format "ssh", opened from the toolbar; `inDialog` runs in it
    // with the log file's box focused, then the dialog is cancelled.
    void InTheApplyDialog(std::function<void(CApplyFilterOptionsDlg&)> inDialog)
    {
        NewLogFormat(QStringLiteral("ssh"));
        Then<CApplyFilterOptionsDlg>([inDialog](CApplyFilterOptionsDlg& o) {
            o.activateWindow();
            o.LogFileEdit()->setFocus();
            Settle();
            inDialog(o);
            Press(o, QStringLiteral("Cancel"));
        });
        ToolbarCommand(cmd::ID_LOG_APPLY);
        EXPECT_TRUE(m_script.empty()) << Texts();
    }
};

TEST_F(DialogHelpWalk, F1InTheApplyDialogOpensItsSectionAsTheHelpButtonDoes)
{
    std::vector<QUrl> opened;
    const UrlHook previous = InstallUrlHook([&](const QUrl& url) { opened.push_back(url); });
    InTheApplyDialog([](CApplyFilterOptionsDlg& o) {
        QTest::keyClick(o.LogFileEdit(), Qt::Key_F1);
        Settle();
        Press(o, QStringLiteral("Help"));
    });
    InstallUrlHook(previous);
    ASSERT_EQ(opened.size(), 2u) << "F1 and the Help button each open the page once";
    EXPECT_EQ(opened[0], opened[1]);
    EXPECT_TRUE(opened[0].toLocalFile().endsWith(QStringLiteral("html/help/Tessaron.htm"))) << opened[0].toString().toStdString();
    EXPECT_EQ(opened[0].fragment(), QStringLiteral("filtersdefine6"));
}

TEST_F(DialogHelpWalk, WithoutABrowserTheMessageNamesTheSectionMeant)
{
    const UrlHook capture = InstallUrlHook({});
    std::vector<QUrl> tried;
    const BrowserStart previous = InstallBrowserStart([&](const QUrl& url) {
        tried.push_back(url);
        return false;
    });
    InTheApplyDialog([](CApplyFilterOptionsDlg& o) { QTest::keyClick(o.LogFileEdit(), Qt::Key_F1); });
    InstallBrowserStart(previous);
    InstallUrlHook(capture);
    ASSERT_EQ(tried.size(), 1u) << Texts();
    const std::string expected = "No browser could be started to show the page. Open this file by hand:\n" +
                                 (fs::path(m_install) / "html/help/Tessaron.htm").string() +
                                 "\nand go to its section \"Applying a log format\" (#filtersdefine6)";
    EXPECT_NE(std::find(m_prompt.texts.begin(), m_prompt.texts.end(), expected), m_prompt.texts.end()) << Texts();
}

// The Help buttons dialogs carry: a button box's Help button (by its role, whatever its text),
// a push button labelled "Help" or "&Help"; a dialog without one, a hidden or disabled Help
// button and a key with a modifier are left alone.
TEST(DialogHelpKeyTest, F1ClicksTheDialogsOwnHelpButton)
{
    DialogHelpKey filter;
    qApp->installEventFilter(&filter);
    struct Case {
        const char* name;
        std::function<QAbstractButton*(QDialog&)> make;  // the help button, or null for none
        Qt::KeyboardModifiers modifiers;
        bool clicked;
    };
    const Case cases[] = {
        {"button box", [](QDialog& d) {
             auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Help, &d);
             d.layout()->addWidget(box);
             return box->button(QDialogButtonBox::Help);
         }, Qt::NoModifier, true},
        {"button box, other text", [](QDialog& d) {
             auto* box = new QDialogButtonBox(&d);
             d.layout()->addWidget(box);
             return box->addButton(QStringLiteral("Aide"), QDialogButtonBox::HelpRole);
         }, Qt::NoModifier, true},
        {"push button", [](QDialog& d) {
             auto* b = new QPushButton(QStringLiteral("Help"), &d);
             d.layout()->addWidget(b);
             return b;
         }, Qt::NoModifier, true},
        {"push button with mnemonic", [](QDialog& d) {
             auto* b = new QPushButton(QStringLiteral("&Help"), &d);
             d.layout()->addWidget(b);
             return b;
         }, Qt::NoModifier, true},
        {"disabled", [](QDialog& d) {
             auto* b = new QPushButton(QStringLiteral("Help"), &d);
             d.layout()->addWidget(b);
             b->setEnabled(false);
             return b;
         }, Qt::NoModifier, false},
        {"hidden", [](QDialog& d) {
             auto* b = new QPushButton(QStringLiteral("Help"), &d);
             d.layout()->addWidget(b);
             b->hide();
             return b;
         }, Qt::NoModifier, false},
        {"shift+F1", [](QDialog& d) {
             auto* b = new QPushButton(QStringLiteral("Help"), &d);
             d.layout()->addWidget(b);
             return b;
         }, Qt::ShiftModifier, false},
        {"no help button", [](QDialog& d) {
             auto* b = new QPushButton(QStringLiteral("Helpers"), &d);
             d.layout()->addWidget(b);
             return b;
         }, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDialog dialog;
        new QVBoxLayout(&dialog);
        auto* edit = new QLineEdit(&dialog);
        dialog.layout()->addWidget(edit);
        QAbstractButton* button = c.make(dialog);
        int clicks = 0;
        QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_F1, c.modifiers);
        EXPECT_EQ(clicks, c.clicked ? 1 : 0);
    }
    qApp->removeEventFilter(&filter);
}

} // namespace
