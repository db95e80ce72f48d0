// From a fresh installation, by the administrator's clicks: a log format whose
// path field has the rule ENDS WITH ".php", and a query "client > 10.0.0.1" on
// it, run over a small access log whose clients lie on both sides of 128.0.0.0
// and whose paths hold ".php" twice. The run's counts are those awk gives over
// the same file, and its result tab opens on the lines it matched.

#include "tests/console/FreshInstallFixture.h"

#include "console/filters/ui/CFieldDlg.h"
#include "console/filters/ui/CFieldRulesDlg.h"
#include "console/logs/ui/FieldListModel.h"
#include "console/logs/ui/HitLineListCtrl.h"
#include "console/logs/ui/PickedLineStrip.h"
#include "console/queries/ui/CQueryRunDlg.h"
#include "console/queries/values/ui/CStatementDlg.h"

#include <QSpinBox>

using namespace fresh_install;

namespace {

// The lines of the log: "<client> GET <path> 200".
const char* const kLines[] = {
    "10.0.0.1 GET /index.php 200",
    "10.0.0.2 GET /a.php/b.php 200",
    "10.0.0.2 GET /a.php/b.html 200",
    "192.168.0.1 GET /x.php/y.php 200",
    "192.168.0.1 GET /x.php/y.php.bak 200",
    "200.1.1.1 GET /shop.php 200",
    "127.255.255.255 GET /c.php 200",
    "128.0.0.0 GET /d.php?x=1 200",
    "9.255.255.255 GET /e.php 200",
    "5.6.7.8 GET /f.php/g.php 200",
    "250.0.0.9 GET /f.php/g.asp 200",
    "10.0.0.1 GET /h.php/i.php 200",
};

// awk's count of the lines whose client is above 10.0.0.1 (167772161) and
// whose path ends in ".php", over the file.
int AwkCount(const std::string& log)
{
    QProcess awk;
    awk.start(QStringLiteral("awk"),
              {QStringLiteral("{ split($1, a, \".\"); ip = ((a[1] * 256 + a[2]) * 256 + a[3]) * 256 + a[4];"
                              " if (ip > 167772161 && $3 ~ /\\.php$/) n++ } END { print n + 0 }"),
               QString::fromStdString(log)});
    if (!awk.waitForFinished(30000) || awk.exitCode() != 0)
        return -1;
    return awk.readAllStandardOutput().trimmed().toInt();
}

class ComparisonWorkflow : public FreshInstall {};

TEST_F(ComparisonWorkflow, AQueryOnAddressesAndAPathRuleCountAsAwk)
{
    const std::string log = m_root + "/access.log";
    {
        std::ofstream out(log, std::ios::binary);
        for (const char* line : kLines)
            out << line << "\n";
    }

    // The log format: the client, and the path with its rule, picked from the first line.
    CLogView* filters = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenAndPickLine(&filters, log));
    ASSERT_EQ(filters->Editor().PickedLine().data(), std::string(kLines[0]));
    PickedLineStrip* strip = filters->Strip();
    DragOverPicked(strip, 0, 7);   // "10.0.0.1"
    Then<CFieldDlg>([](CFieldDlg& d) {
        Type(d.NameBox(), QStringLiteral("client"));
        Press(d, QStringLiteral("OK"));
    });
    Click(filters->Button(CLogView::IDC_ADD_FIELD));
    DragOverPicked(strip, 13, 22);   // "/index.php"
    Then<CFieldDlg>([](CFieldDlg& d) {
        Type(d.NameBox(), QStringLiteral("path"));
        Press(d, QStringLiteral("Rules"));
        Press(d, QStringLiteral("OK"));
    });
    Then<CFieldRulesDlg>([](CFieldRulesDlg& d) {
        // Typed as the keyboard searches the list (a blank would open it).
        d.Operator(1)->setFocus();
        QTest::keyClicks(d.Operator(1), QStringLiteral("ENDS"));
        ASSERT_EQ(d.Operator(1)->currentText(), QStringLiteral("ENDS WITH"));
        Type(d.OperandEdit(1), QStringLiteral(".php"));
        Press(d, QStringLiteral("<<< Add"));
        ASSERT_EQ(d.RulesList()->count(), 1);
        Press(d, QStringLiteral("OK"));
    });
    Click(filters->Button(CLogView::IDC_ADD_FIELD));
    ASSERT_EQ(filters->Editor().FieldCount(), 2) << Texts();
    ASSERT_EQ(filters->FieldModel()->Rows()[0].format, "IP V4 Address");
    ASSERT_EQ(filters->FieldModel()->Rows()[1].format, "Variable String");
    ASSERT_NO_FATAL_FAILURE(SaveDefinedFormat(*filters, QStringLiteral("web")));
    ASSERT_NE(filters->Editor().Name().find("web"), std::string::npos) << Texts();

    // The query: WHERE client > 10.0.0.1, over the log file.
    auto* view = qobject_cast<CQueryView*>(Select(kRequester));
    ASSERT_NE(view, nullptr);
    Toolbar(QStringLiteral("New"));
    Type(view->NameEdit(), QStringLiteral("above"));
    QTest::qWait(QApplication::keyboardInputInterval() + 100);   // a new search by keys
    Choose(view->SourceTypeCombo(), QStringLiteral("FILE"));
    m_nextFile = log;
    Press(*view, QStringLiteral("Browse"));
    QListWidget* formats = view->FilterList();
    const auto web = formats->findItems(QStringLiteral("web"), Qt::MatchEndsWith);
    ASSERT_EQ(web.size(), 1);
    ClickItem(formats, web.front()->text());
    QListWidget* fields = nullptr;
    for (QListWidget* l : view->findChildren<QListWidget*>())
        if (l != formats && l->isVisible() && !l->findItems(QStringLiteral("client"), Qt::MatchContains).isEmpty())
            fields = l;
    ASSERT_NE(fields, nullptr);
    const QString client = fields->findItems(QStringLiteral("client"), Qt::MatchContains).front()->text();
    EXPECT_TRUE(WithOwnModal([&] { ClickItem(fields, client); },
                 [](QDialog& d) {
                     auto* statement = qobject_cast<CStatementDlg*>(&d);
                     ASSERT_NE(statement, nullptr);
                     Choose(statement->Operators(), QStringLiteral(">"));
                     Type(statement->Text1(), QStringLiteral("10.0.0.1"));
                     Press(d, QStringLiteral("Add"));
                 }))
        << "the statement dialog did not show";
    ASSERT_EQ(view->StatementList()->rowCount(), 1) << Texts();
    EXPECT_EQ(view->StatementList()->item(0, 3)->text(), QStringLiteral(">"));
    Toolbar(QStringLiteral("Save"));
    ASSERT_GE(RowOf(view->QueryList(), QStringLiteral("above")), 0) << Texts();

    // Run the saved query from the list: the Apply Query dialog, then the run
    // window until its button reads OK.
    if (view->CurrentTab() != 0) {
        QTabBar* tabs = view->findChild<QTabBar*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(tabs, nullptr);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        Settle();
    }
    const int row = RowOf(view->QueryList(), QStringLiteral("above"));
    ASSERT_GE(row, 0);
    QTest::mouseClick(view->QueryList()->viewport(), Qt::LeftButton, {},
                      view->QueryList()->visualRect(view->QueryList()->model()->index(row, 0)).center());
    Settle();
    CQueryRunDlg* run = RunQueryToItsEnd(*view);
    ASSERT_NE(run, nullptr);
    QPushButton* ok = run->findChild<QPushButton*>("2");
    const auto* matched = run->findChild<QLineEdit*>("1526");
    const auto* unmatched = run->findChild<QLineEdit*>("1528");
    ASSERT_NE(matched, nullptr);
    ASSERT_NE(unmatched, nullptr);

    // awk over the same file: 4 of the 12 lines (10.0.0.2 /a.php/b.php, 192.168.0.1 /x.php/y.php,
    // 200.1.1.1 /shop.php, 127.255.255.255 /c.php).
    const int expected = AwkCount(log);
    ASSERT_EQ(expected, 4);
    const int lines = static_cast<int>(std::size(kLines));
    EXPECT_EQ(matched->text().remove(',').toInt(), expected) << Texts();
    EXPECT_EQ(unmatched->text().remove(',').toInt(), lines - expected) << Texts();
    Click(ok);
    Settle();

    // The run's result tab opens on the lines the query matched; All Lines shows every line,
    // Matched Lines the matched ones again.
    auto button = [view](const QString& text) -> QPushButton* {
        for (QPushButton* b : view->findChildren<QPushButton*>())
            if (b->text() == text && b->isVisible())
                return b;
        return nullptr;
    };
    QPushButton* matchedLines = button(QStringLiteral("Matched Lines"));
    QPushButton* allLines = button(QStringLiteral("All Lines"));
    ASSERT_NE(matchedLines, nullptr) << Texts();
    ASSERT_NE(allLines, nullptr) << Texts();
    ASSERT_TRUE(view->HitLines()->isVisible()) << Texts();
    EXPECT_EQ(view->HitLines()->model()->rowCount(), expected) << Texts();
    EXPECT_FALSE(matchedLines->isEnabled());   // the lines shown
    Click(allLines);
    EXPECT_EQ(view->HitLines()->model()->rowCount(), lines) << Texts();
    Click(matchedLines);
    EXPECT_EQ(view->HitLines()->model()->rowCount(), expected) << Texts();
}

} // namespace
