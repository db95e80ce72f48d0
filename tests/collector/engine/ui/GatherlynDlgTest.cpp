/*
 * Drives the collector's dialogs with real widgets inside the test process, from the buffer size
 * and interface choices to a full start and shutdown of the main window. Questions that would stop
 * for a user go to a ScriptedPrompt, which PromptGuard puts in place: it records each question in
 * asked and replies from answers, so answers must be set before the step that asks. Initialise
 * returns before the collector is ready; the rest of the start happens while events are processed,
 * so the tests wait for ready() with WaitUntil. Tests that start a window give it a WorkDir of its
 * own.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "collector/CollectorTestUtil.h"
#include "collector/ui/CBufferSizeDlg.h"
#include "collector/ui/CGatherlynDlg.h"
#include "collector/ui/CInterfaceDlg.h"
#include "common/platform/Prompt.h"
#include "support/TestPaths.h"

using namespace collector_test;

namespace {

// Waits on the thread that owns the widgets, so it must run the event loop itself: a plain sleep
// would hold up the very events the condition waits for. Gives true as soon as the condition
// holds.
bool WaitUntil(const std::function<bool()>& condition, int ms = 30000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents();
        if (condition())
            return true;
        QTest::qWait(20);
    }
    // One last look, for a condition that came true during the final 20 ms wait.
    return condition();
}

}  // namespace

TEST(GatherlynDlg, LogKeepsTheLastBufferSizeLines)
{
    WorkDir dir;
    CGatherlynDlg dialog(dir.path());
    dialog.setBufferSize(3);
    for (int i = 1; i <= 5; ++i)
        dialog.AddLogLine("line " + std::to_string(i));
    // Added lines wait until a flush puts them in the list; asking for it here keeps the checks
    // independent of timing.
    dialog.FlushPendingLog();
    ASSERT_EQ(dialog.logList()->count(), 3);
    EXPECT_EQ(dialog.logList()->item(0)->text(), "line 3");
    EXPECT_EQ(dialog.logList()->item(2)->text(), "line 5");
    EXPECT_EQ(dialog.logList()->currentRow(), 2);
}

// Tries both limits, 1 and 1000000, and the values just outside them, 0 and 1000001.
TEST(GatherlynDlg, BufferSizeRangeIsChecked)
{
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    struct Case {
        const char* text;
        bool accepted;
    };
    for (const Case& c : {Case{"0", false}, Case{"1000001", false}, Case{"abc", false}, Case{"1", true},
                          Case{"1000000", true}, Case{"250", true}}) {
        // A new dialog for each case, starting at 1000, so that a refused text shows as a size
        // that is still 1000.
        CBufferSizeDlg dialog(1000);
        dialog.edit()->setText(c.text);
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.text;
        if (c.accepted)
            EXPECT_EQ(dialog.bufferSize(), QString(c.text).toInt());
        else
            EXPECT_EQ(dialog.bufferSize(), 1000) << c.text;
    }
    // One message for each of the three refused texts, none for the accepted ones.
    EXPECT_EQ(prompt.asked.size(), 3u);
    EXPECT_EQ(prompt.asked[0].text, "Please enter an integer between 1 and 1000000.");
}

// The entries are given here, so the result does not depend on the machine's own interfaces.
TEST(GatherlynDlg, InterfaceChoiceTakesTheAddressInParentheses)
{
    CInterfaceDlg dialog(nullptr, {"eth0 (192.168.1.20)", "Loopback Interface (127.0.0.1)"});
    EXPECT_EQ(dialog.addressLabel()->text(), "IP : 192.168.1.20");
    dialog.combo()->setCurrentIndex(1);
    EXPECT_EQ(dialog.addressLabel()->text(), "IP : 127.0.0.1");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosenAddress(), "127.0.0.1");
}

// The other entries depend on the machine, which may have none, so just the last one is compared.
TEST(GatherlynDlg, RealInterfaceListEndsWithLoopback)
{
    CInterfaceDlg dialog;
    ASSERT_GE(dialog.combo()->count(), 1);
    EXPECT_EQ(dialog.combo()->itemText(dialog.combo()->count() - 1), "Loopback Interface (127.0.0.1)");
}

TEST(GatherlynDlg, CloseIsRefusedWhileInitialisingThenAskedAndDone)
{
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    WorkDir dir;
    const int port = FreePort();
    // Only the port is set, no address, so the start has to ask for the interface through the
    // function given to Initialise.
    dir.Settings({"int( \"MonitorPort\", 0 ) = " + std::to_string(port)});
    CGatherlynDlg dialog(dir.path());
    dialog.show();
    // Not yet initialised: closing is refused.
    EXPECT_FALSE(dialog.ConfirmClose());
    // Asserted, not just expected, because asked[0] is read next.
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Can't close Gatherlyn while initialization.");
    // First start: the interface is chosen and saved with the collector's name.
    ASSERT_TRUE(dialog.Initialise([](QWidget*) { return std::optional<std::string>("127.0.0.1"); }));
    EXPECT_EQ(dialog.windowTitle(), "Tessaron - Collector");
    ASSERT_TRUE(WaitUntil([&] { return dialog.ready(); }));
    EXPECT_NE(ReadFile(dir.cfg() / "Gatherholm.gcf").find("Collector_127.0.0.1"), std::string::npos);
    // No notification area here: the window goes to the task bar, said once in the log.
    ASSERT_TRUE(WaitUntil([&] {
        dialog.FlushPendingLog();
        return !dialog.logList()->findItems("Unable to Set Tray Icon", Qt::MatchExactly).isEmpty();
    }));
    dialog.FlushPendingLog();
    EXPECT_EQ(dialog.logList()->item(0)->text(),
              "Infomation: The Collector will be minimized in System Tray in a few secondes...");
    EXPECT_FALSE(dialog.logList()->findItems("Collector is ready", Qt::MatchExactly).isEmpty());
    dialog.showNormal();
    // Leaves a picture of the window in the build directory; whether it could be saved is not
    // checked.
    dialog.grab().save(QString::fromStdString(std::string(TESS_BINARY_DIR) + "/gatherlyn_main_dialog.png"));
    // The close box does not end the collector by itself.
    dialog.close();
    EXPECT_TRUE(dialog.ready());
    // "No" keeps it running, "Yes" shuts it down.
    prompt.answers = {PROMPT_NO, PROMPT_YES};
    EXPECT_FALSE(dialog.ConfirmClose());
    EXPECT_TRUE(dialog.ConfirmClose());
    EXPECT_EQ(prompt.asked.back().caption, "Warning");
    EXPECT_EQ(prompt.asked.back().text, "Do you want to close Gatherlyn ?");
    EXPECT_FALSE(dialog.ready());
}

// An empty optional stands for a cancelled choice and makes Initialise return false. A directory
// without settings fails too.
TEST(GatherlynDlg, CancelledInterfaceChoiceEndsTheStart)
{
    WorkDir dir;
    dir.Settings({"int( \"MonitorPort\", 0 ) = 4242"});
    CGatherlynDlg dialog(dir.path());
    EXPECT_FALSE(dialog.Initialise([](QWidget*) { return std::optional<std::string>(); }));
    WorkDir empty;
    CGatherlynDlg noSettings(empty.path());
    EXPECT_FALSE(noSettings.Initialise({}));
}

TEST(GatherlynDlg, WithoutANotificationAreaTheWindowStaysAndExitIsAtHand)
{
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    WorkDir dir;
    const int port = FreePort();
    // Complete settings, so Initialise needs no function to choose an interface.
    dir.StandardSettings(port);
    CGatherlynDlg dialog(dir.path());
    ASSERT_FALSE(dialog.hasTray());   // offscreen: no notification area
    dialog.show();
    ASSERT_TRUE(dialog.Initialise({}));
    ASSERT_TRUE(WaitUntil([&] { return dialog.ready(); }));
    // Ready: the window would hide in the notification area; with none it stays on screen,
    // with its own Exit.
    ASSERT_TRUE(WaitUntil([&] { return dialog.exitButton()->isVisible(); }));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.isMinimized());
    EXPECT_FALSE(dialog.inTray());
    // Escape and the close box leave it where it is; the close box asks first.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    prompt.answers = {PROMPT_NO};
    dialog.close();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.ready());
    // One question after both the key and the close box: Escape asked nothing.
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked.back().text, "Do you want to close Gatherlyn ?");
    // Exit, answered No, keeps it; answered Yes, ends it.
    prompt.answers = {PROMPT_NO};
    QTest::mouseClick(dialog.exitButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.ready());
    EXPECT_EQ(prompt.asked.size(), 2u);
    prompt.answers = {PROMPT_YES};
    QTest::mouseClick(dialog.exitButton(), Qt::LeftButton);
    EXPECT_EQ(prompt.asked.size(), 3u);
    EXPECT_FALSE(dialog.ready());
    EXPECT_FALSE(dialog.isVisible());
    // An exit confirmed with Yes also ends the dialog itself, as accepted.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(GatherlynDlg, AStartThatCannotBeSaysWhy)
{
    WorkDir noSettings;
    CGatherlynDlg first(noSettings.path());
    std::string why;
    EXPECT_FALSE(first.Initialise({}, &why));
    EXPECT_EQ(why, (noSettings.cfg() / "Gatherholm.gcf").string() + " is missing or cannot be read");
    WorkDir badPort;
    badPort.Settings({"str( \"IPAddr\", 0 ) = \"127.0.0.1\"", "str( \"MonitorPort\", 0 ) = \"x\""});
    CGatherlynDlg second(badPort.path());
    // Emptied so that the text checked below can only come from the second start.
    why.clear();
    EXPECT_FALSE(second.Initialise({}, &why));
    // rfind from position 0 matches only at the beginning, so more text may follow the reason.
    EXPECT_EQ(why.rfind("Locals/MonitorPort is missing or not a port number", 0), 0u) << why;
}
