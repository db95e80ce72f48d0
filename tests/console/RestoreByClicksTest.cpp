// File > Restore > Configuration chosen by clicks on the menu bar of a fresh installation while a
// format's results are open: a cancelled dialog and a damaged file leave the Filter Result tab,
// its lines, Current Filter and the view shown as they were.

#include "tests/console/FreshInstallFixture.h"

#include "console/filters/ui/CApplyFilterDlg.h"
#include "console/logs/ui/HitLineListCtrl.h"
#include "tests/console/tools/ToolTestSupport.h"

using namespace fresh_install;

namespace {

class RestoreByClicks : public FreshInstall {
protected:
    // The entries of the menu bar's `path` clicked one after the other: the top menu, each
    // submenu, the last entry chosen.
    void ClickMenu(const QStringList& path)
    {
        m_watchdog.stop();
        QMenuBar* bar = m_frame->menuBar();
        auto find = [](const QList<QAction*>& actions, const QString& text) -> QAction* {
            for (QAction* a : actions)
                if (QString(a->text()).remove('&').trimmed() == text)
                    return a;
            return nullptr;
        };
        QAction* top = find(bar->actions(), path.front());
        ASSERT_NE(top, nullptr) << path.front().toStdString();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
        QMenu* menu = top->menu();
        ASSERT_TRUE(PumpUntil([&] { return menu->isVisible(); }, 5000)) << path.front().toStdString();
        for (int i = 1; i < path.size(); ++i) {
            QAction* a = find(menu->actions(), path[i]);
            ASSERT_NE(a, nullptr) << path[i].toStdString();
            ASSERT_TRUE(a->isEnabled()) << path[i].toStdString();
            const QPoint at = menu->actionGeometry(a).center();
            QTest::mouseMove(menu, at);
            QTest::mouseClick(menu, Qt::LeftButton, {}, at);
            if (a->menu()) {
                menu = a->menu();
                ASSERT_TRUE(PumpUntil([&] { return menu->isVisible(); }, 5000)) << path[i].toStdString();
            }
        }
        Settle();
        m_watchdog.start();
    }

    // The format "ssh" made from auth.log and applied to it from the Define tab, the results
    // displayed: the Filter Result tab is shown.
    CLogView* ApplyTheFormatToItsLog()
    {
        NewLogFormat(QStringLiteral("ssh"));
        auto* logView = qobject_cast<CLogView*>(Select(kFilters));
        EXPECT_NE(logView, nullptr);
        if (!logView)
            return nullptr;
        const QString log = QString::fromStdString(m_root + "/auth.log");
        ApplyFromDefineTab(*logView, [log](CApplyFilterOptionsDlg& o) {
            Type(o.LogFileEdit(), log);
            if (!o.DisplayBox()->isChecked())
                Click(o.DisplayBox());
        });
        return logView;
    }

    // What the person sees of the log view: its tabs, the tab shown, the first result line and
    // Current Filter.
    static std::vector<std::string> Seen(CLogView& view)
    {
        std::vector<std::string> seen;
        for (int i = 0; i < view.TabBar()->count(); ++i)
            seen.push_back(view.TabBar()->tabText(i).toStdString());
        seen.push_back("shown: " + view.TabBar()->tabText(view.TabBar()->currentIndex()).toStdString());
        seen.push_back("line: " + view.HitLines()->model()->index(0, 1).data().toString().toStdString());
        seen.push_back("filter: " + view.FilterCombo()->currentText().toStdString());
        return seen;
    }
};

} // namespace

TEST_F(RestoreByClicks, ACancelOrADamagedFileLeavesTheOpenResultsAsTheyWere)
{
    CLogView* logView = ApplyTheFormatToItsLog();
    ASSERT_NE(logView, nullptr);
    ASSERT_TRUE(ShowFilterResultTab(*logView));
    const std::vector<std::string> before = Seen(*logView);
    ASSERT_NE(before[before.size() - 2], "line: ");
    const std::string mainBefore = tooltest::ReadAll(ConfigFolder() / "TessaronConfiguration.gcf");

    const fs::path damaged = fs::path(m_root) / "damaged.gcf";
    {
        std::ofstream out(damaged, std::ios::binary);
        out << "smp( \"process\", 1 ) {\r\n\tint( \"answer\", 42 )\r\n";   // cut before its end
    }
    struct Case {
        const char* what;
        std::string chosen;   // empty: the dialog is cancelled
        std::vector<std::string> said;
    };
    const std::vector<Case> cases = {
        {"cancelled", {}, {}},
        {"a damaged file", damaged.string(), {"Error loading configuration."}},
    };
    std::vector<FileDialogRequest> dialogs;
    std::string chosen;
    InstallFileDialogHook([&](const FileDialogRequest& r) -> std::optional<QString> {
        dialogs.push_back(r);
        if (chosen.empty())
            return std::nullopt;
        return QString::fromStdString(chosen);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_prompt.texts.clear();
        dialogs.clear();
        chosen = c.chosen;
        ClickMenu({QStringLiteral("File"), QStringLiteral("Restore"), QStringLiteral("Configuration")});
        ASSERT_EQ(dialogs.size(), 1u) << "the Open dialog was not shown";
        EXPECT_EQ(dialogs[0].caption, QStringLiteral("Open"));
        ASSERT_EQ(m_prompt.texts.size(), c.said.size()) << Texts();
        for (size_t i = 0; i < c.said.size(); ++i) {
            EXPECT_EQ(m_prompt.texts[i].rfind(c.said[i], 0), 0u) << m_prompt.texts[i];
            EXPECT_NE(m_prompt.texts[i].find("Nothing was restored"), std::string::npos) << m_prompt.texts[i];
        }
        EXPECT_EQ(m_frame->RightView(), logView);
        EXPECT_EQ(Seen(*logView), before);
        EXPECT_EQ(tooltest::ReadAll(ConfigFolder() / "TessaronConfiguration.gcf"), mainBefore);
    }
}
