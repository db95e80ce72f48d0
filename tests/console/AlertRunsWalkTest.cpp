// From a fresh installation, by clicks: a log format "sizes" defined on its Define page, an
// alert "big" on it (IF VALUE(size) > 100, a No Action action). The alert fires on the lines
// awk counts whichever way the format is applied: from the Define page (where the options
// dialog calls it "[Current Filter]"), from the list's menu, and from the Define page after the
// format was edited there without being saved (still the stored format, whose rules apply to
// its fields by name). A definition never saved is no stored format: no rule names it and
// nothing fires. The alert log and the Alerter say the same date for each firing.

#include "tests/console/FreshInstallFixture.h"

#include "console/alerts/ui/CAddActionDlg.h"
#include "console/alerts/ui/CAddConditionDlg.h"
#include "console/alerts/ui/CAlertAction.h"
#include "console/alerts/ui/CAlertRule.h"
#include "console/alerts/ui/CAlerterDlg.h"
#include "console/filters/ui/CApplyFilterOptionsDlg.h"
#include "console/filters/ui/CFieldDlg.h"
#include "console/logs/ui/FieldListModel.h"
#include "console/logs/ui/PickedLineStrip.h"
#include "tests/console/WalkSupport.h"

#include <QContextMenuEvent>
#include <QMenu>

using namespace fresh_install;

namespace {

constexpr int kLines = 40;

// "<host> sent <size> bytes": sizes on both sides of 100, a few past 32 bits.
std::string SizeLine(int i)
{
    const int64_t size = i % 9 == 4 ? 3000000000LL + i : (i * 37 + 50) % 211;
    static const char* const hosts[] = {"alpha", "beta", "gamma"};
    return std::string(hosts[i % 3]) + " sent " + std::to_string(size) + " bytes";
}

// awk's count of the lines whose size is above 100.
int AwkCount(const std::string& log)
{
    QProcess awk;
    awk.start(QStringLiteral("awk"), {QStringLiteral("$3 > 100 { n++ } END { print n + 0 }"), QString::fromStdString(log)});
    if (!awk.waitForFinished(30000) || awk.exitCode() != 0)
        return -1;
    return awk.readAllStandardOutput().trimmed().toInt();
}

struct LoggedAlert {
    std::string alert;
    std::string date;
    std::string generator;
    std::string lineNumber;
};

// The entries of the alert log from entry `from` on.
std::vector<LoggedAlert> LoggedAlerts(const fs::path& log, size_t from = 0)
{
    std::vector<LoggedAlert> out;
    const std::vector<std::string> lines = Lines(log);
    for (size_t i = from; i < lines.size(); ++i) {
        std::vector<std::string> fields;
        std::istringstream in(lines[i]);
        for (std::string f; std::getline(in, f, '\t');)
            fields.push_back(f);
        if (fields.size() < 8)
            continue;
        out.push_back({fields[1], fields[4], fields[5], fields[7]});
    }
    return out;
}

// The item `text` chosen with the keyboard in the menu that a right click at `at` on the
// viewport of `list` opens (the context-menu event the desktop sends for it); false when not
// offered.
bool ChooseInListMenu(QAbstractScrollArea* list, QPoint at, const QString& text)
{
    bool chosen = false;
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || chosen)
            return;
        for (QAction* a : menu->actions())
            if (a->text() == text) {
                menu->setActiveAction(a);
                chosen = true;
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    chooser.start(10);
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
    QApplication::processEvents();
    chooser.stop();
    return chosen;
}

class AlertRunsWalk : public FreshInstall {
protected:
    fs::path AlertLogPath() const { return fs::path(m_app->ResultPath) / "Alerts" / "Alerts.log"; }

    // The firings of `alert` the Alerter shows, newest first, once they have arrived.
    std::deque<AlerterRow> AlerterRowsOf(const std::string& alert, int64_t total)
    {
        CAlerterDlg* alerter = TheAlerter();
        if (alerter == nullptr)
            return {};
        PumpUntil([&] {
            const AlerterRows::Tab* tab = alerter->Rows().Find(alert);
            return tab && tab->total >= total;
        });
        const AlerterRows::Tab* tab = alerter->Rows().Find(alert);
        return tab ? tab->rows : std::deque<AlerterRow>{};
    }

    // The field `name` made by dragging over `text` of the picked line, in the format `format`.
    void AddField(CLogView& view, const std::string& text, const QString& name, const QString& format)
    {
        const std::string line(view.Editor().PickedLine());
        const size_t at = line.find(text);
        ASSERT_NE(at, std::string::npos) << text;
        DragOverPicked(view.Strip(), static_cast<int>(at), static_cast<int>(at + text.size() - 1));
        Then<CFieldDlg>([name, format](CFieldDlg& d) {
            Type(d.NameBox(), name);
            if (d.FormatBox()->currentText() != format)
                Choose(d.FormatBox(), format);
            Press(d, QStringLiteral("OK"));
        });
        Click(view.Button(CLogView::IDC_ADD_FIELD));
        ASSERT_TRUE(m_script.empty()) << Texts();
    }
};

TEST_F(AlertRunsWalk, AStoredFormatsAlertFiresHoweverTheFormatIsApplied)
{
    const std::string log = m_root + "/sizes.log";
    {
        std::ofstream out(log, std::ios::binary);
        for (int i = 0; i < kLines; ++i)
            out << SizeLine(i) << "\n";
    }
    const int awk = AwkCount(log);
    ASSERT_GT(awk, 0);
    ASSERT_LT(awk, kLines);

    // ---- the format "sizes": the size picked from the first line, saved.
    CLogView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenAndPickLine(&view, log, 0, kLines));
    ASSERT_NO_FATAL_FAILURE(AddField(*view, "50", QStringLiteral("size"), QStringLiteral("Decimal Value")));
    ASSERT_EQ(view->FieldModel()->Rows()[0].format, "Decimal Value");
    ASSERT_NO_FATAL_FAILURE(SaveDefinedFormat(*view, QStringLiteral("sizes")));
    ASSERT_EQ(view->Editor().Name(), "(NoType)->sizes");

    // ---- a No Action action, and the alert "big": IF VALUE(size) > 100, taking it.
    {
        auto* actions = qobject_cast<CAlertAction*>(Select(kActions));
        ASSERT_NE(actions, nullptr);
        Toolbar(QStringLiteral("New"));
        Type(actions->NameEdit(), QStringLiteral("noted"));
        Click(actions->TypeRadio(AT_NO_ACTION));
        Toolbar(QStringLiteral("Save"));
    }
    {
        auto* alerts = qobject_cast<CAlertRule*>(Select(kAlerts));
        ASSERT_NE(alerts, nullptr);
        Toolbar(QStringLiteral("New"));
        ClickItem(alerts->Filters(), QStringLiteral("(NoType)->sizes"));
        const auto size = alerts->Fields()->findItems(QStringLiteral("size"), Qt::MatchStartsWith);
        ASSERT_EQ(size.size(), 1);
        Then<CAddConditionDlg>([](CAddConditionDlg& d) {
            Choose(d.Operators(), QStringLiteral(">"));
            Type(d.TextEdit(0), QStringLiteral("100"));
            Press(d, QStringLiteral("OK"));
        });
        ClickItem(alerts->Fields(), size.front()->text());
        ASSERT_EQ(alerts->Statements()->rowCount(), 1) << Texts();
        Then<CAddActionDlg>([](CAddActionDlg& d) {
            Choose(d.SavedActions(), QStringLiteral("noted"));
            Press(d, QStringLiteral("Add"));
            Press(d, QStringLiteral("Close"));
        });
        Press(*alerts, QStringLiteral("Add Action"));
        ASSERT_EQ(alerts->Actions()->rowCount(), 1) << Texts();
        Type(alerts->NameEdit(), QStringLiteral("big"));
        Toolbar(QStringLiteral("Save"));
        ASSERT_TRUE(m_script.empty()) << Texts();
    }

    // Each apply fires "big" on awk's lines, each firing logged under the format's name, on
    // the lines awk counts, and shown by the Alerter with the date the log gives it.
    const auto expectFirings = [&](const char* how, size_t logFrom, int64_t alerterBefore) {
        SCOPED_TRACE(how);
        const std::vector<LoggedAlert> logged = LoggedAlerts(AlertLogPath(), logFrom);
        ASSERT_EQ(static_cast<int>(logged.size()), awk) << Texts();
        std::multiset<std::string> loggedDates;
        for (const LoggedAlert& e : logged) {
            EXPECT_EQ(e.alert, "big");
            EXPECT_EQ(e.generator, "Filters/(NoType)->sizes");
            const int line = std::stoi(e.lineNumber);
            ASSERT_GE(line, 1);
            const std::string text = SizeLine(line - 1);
            const size_t sent = text.find(" sent ") + 6;
            EXPECT_GT(std::stoll(text.substr(sent)), 100) << e.lineNumber;
            loggedDates.insert(e.date);
        }
        const std::deque<AlerterRow> rows = AlerterRowsOf("big", alerterBefore + awk);
        ASSERT_GE(static_cast<int64_t>(rows.size()), awk);
        std::multiset<std::string> shownDates;
        for (int i = 0; i < awk; ++i) {
            EXPECT_EQ(rows[static_cast<size_t>(i)].module, "Filters/(NoType)->sizes");
            shownDates.insert(rows[static_cast<size_t>(i)].date);
        }
        EXPECT_EQ(shownDates, loggedDates);
    };
    const auto alerterTotal = [] {
        CAlerterDlg* alerter = TheAlerter();
        const AlerterRows::Tab* tab = alerter ? alerter->Rows().Find("big") : nullptr;
        return tab ? tab->total : int64_t{0};
    };

    // ---- Filters > Define > Apply.
    view = qobject_cast<CLogView*>(Select(kFilters));
    ASSERT_NE(view, nullptr);
    size_t logged = Lines(AlertLogPath()).size();
    int64_t shown = alerterTotal();
    ASSERT_NO_FATAL_FAILURE(ApplyFromDefineTab(*view, [](CApplyFilterOptionsDlg& o) {
        EXPECT_EQ(o.NameEdit()->text(), QStringLiteral("[Current Filter]"));
    }));
    expectFirings("from the Define page", logged, shown);

    // ---- Filters > List > the format > Apply.
    logged = Lines(AlertLogPath()).size();
    shown = alerterTotal();
    {
        QTabBar* tabs = view->TabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        Settle();
        QTreeWidget* list = view->FilterListCtrl();
        QTreeWidgetItem* sizes = nullptr;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == QStringLiteral("sizes"))
                sizes = list->topLevelItem(i);
        ASSERT_NE(sizes, nullptr);
        const QPoint at = list->visualItemRect(sizes).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        Settle();
        Then<CApplyFilterOptionsDlg>([](CApplyFilterOptionsDlg& o) { Press(o, QStringLiteral("OK")); });
        ThenTheRunToItsEnd();
        m_watchdog.stop();   // it would close the menu
        const bool chosen = ChooseInListMenu(list, at, QStringLiteral("&Apply"));
        m_watchdog.start();
        ASSERT_TRUE(chosen) << ::testing::PrintToString(m_stray) << Texts() << " visible " << list->isVisible();
        Settle();
        ASSERT_TRUE(m_script.empty()) << Texts();
    }
    expectFirings("from the list", logged, shown);

    // ---- the format edited on its Define page (a second field), not saved, applied there:
    // still the stored format "sizes".
    logged = Lines(AlertLogPath()).size();
    shown = alerterTotal();
    {
        QTabBar* tabs = view->TabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        Settle();
        ASSERT_NO_FATAL_FAILURE(AddField(*view, "alpha", QStringLiteral("host"), QStringLiteral("Variable String")));
        ASSERT_EQ(view->Editor().FieldCount(), 2);
        ASSERT_EQ(view->Editor().Name(), "(NoType)->sizes");
        ASSERT_NO_FATAL_FAILURE(ApplyFromDefineTab(*view));
    }
    expectFirings("edited, not saved, from the Define page", logged, shown);

    // ---- a definition never saved (a line picked anew): no stored format, nothing fires.
    logged = Lines(AlertLogPath()).size();
    {
        QTabBar* tabs = view->TabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        Settle();
        ASSERT_NO_FATAL_FAILURE(OpenAndPickLine(&view, log, 0, kLines));
        ASSERT_TRUE(view->Editor().Name().empty());
        ASSERT_NO_FATAL_FAILURE(AddField(*view, "50", QStringLiteral("size"), QStringLiteral("Decimal Value")));
        ASSERT_NO_FATAL_FAILURE(ApplyFromDefineTab(*view));
    }
    EXPECT_EQ(Lines(AlertLogPath()).size(), logged);
}

} // namespace
