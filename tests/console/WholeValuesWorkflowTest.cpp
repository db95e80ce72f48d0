// From a fresh installation, by the analyst's clicks: a web log whose request paths run past
// what a result shows (310 bytes, 305 bytes of UTF-8) beside short ones. A log format is made
// on the Define page with the path picked as a String field, applied to the log; the path's
// values saved by Save Fields with their counts; a COUNT summary of the path saved from the
// result tab's Summary button; a report with a table of that summary generated from the
// Reports list. The grid shows a long path cut with its digest; the file of Save Fields and the
// report's table hold every path whole, each with the count of its lines in the log's own bytes.

#include "tests/console/FreshInstallFixture.h"

#include "console/filters/ui/CFieldDlg.h"
#include "console/frame/ui/AnalysisProgressDlg.h"
#include "console/logs/ui/PickedLineStrip.h"
#include "console/reports/ReportHtml.h"
#include "console/reports/ui/CReportGenerationDlg.h"
#include "console/reports/ui/CTableItemDlg.h"
#include "console/reports/ui/ReportsModule.h"
#include "console/logs/ui/LogResultTabs.h"
#include "console/results/StringDictionary.h"
#include "console/results/TextCut.h"
#include "console/results/ui/FieldResultListCtrl.h"
#include "console/results/ui/CSaveFieldsDlg.h"
#include "console/results/ui/CSummary.h"
#include "console/results/ui/CSummaryDlg.h"
#include "console/results/ui/ResultGridCtrl.h"

#include <QTreeWidget>

using namespace fresh_install;

namespace {

// The generated report opens in the report viewer, as the program prepares it.
const bool g_webInit = [] {
    ReportsModule::PrepareBrowser();
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    return true;
}();

std::vector<std::string> Paths()
{
    std::string utf8 = "/caf";
    while (utf8.size() < 300)
        utf8 += "\xC3\xA9";
    return {"/a.php", "/app/" + std::string(305, 'y'), "/app/" + std::string(304, 'y') + "z", utf8 + ".html",
            "/index.html"};
}
constexpr int kLineCount = 23;

// "Dec 13 10:00:07 gate web: GET /a.php 200"
std::string LogLine(int i)
{
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "Dec 13 10:%02d:%02d", i / 60, i % 60);
    const std::vector<std::string> paths = Paths();
    return std::string(stamp) + " gate web: GET " + paths[static_cast<size_t>(i * 3 + i / 5) % paths.size()] + " 200";
}

// The paths of the log by its own bytes (the word after "GET "), with their line counts.
std::map<std::string, std::string> CountsOfTheLog(const std::string& log)
{
    std::map<std::string, int> counts;
    std::ifstream in(log, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        const size_t from = line.find(" GET ") + 5;
        ++counts[line.substr(from, line.find(' ', from) - from)];
    }
    std::map<std::string, std::string> out;
    for (const auto& [path, n] : counts)
        out[path] = std::to_string(n);
    return out;
}

class WholeValuesWorkflow : public FreshInstall {};

TEST_F(WholeValuesWorkflow, FilesHoldEveryPathWholeAsTheLogHoldsIt)
{
    const std::string log = m_root + "/web.log";
    {
        std::ofstream out(log, std::ios::binary);
        for (int i = 0; i < kLineCount; ++i)
            out << LogLine(i) << "\n";
    }
    const std::map<std::string, std::string> expected = CountsOfTheLog(log);
    ASSERT_EQ(expected.size(), Paths().size());

    // ---- the Define page: the path picked from the first line as a String field.
    CLogView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenAndPickLine(&view, log, 0, kLineCount));
    const std::string first = LogLine(0);
    ASSERT_EQ(std::string(view->Editor().PickedLine()), first);
    const size_t at = first.find("/a.php");
    DragOverPicked(view->Strip(), static_cast<int>(at), static_cast<int>(at + 5));
    Then<CFieldDlg>([](CFieldDlg& d) {
        EXPECT_EQ(d.ValueEdit()->text().toStdString(), "/a.php");
        Type(d.NameBox(), QStringLiteral("path"));
        Choose(d.FormatBox(), QStringLiteral("Variable String"));
        Press(d, QStringLiteral("OK"));
    });
    Click(view->Button(CLogView::IDC_ADD_FIELD));
    ASSERT_TRUE(m_script.empty()) << Texts();
    ASSERT_EQ(view->Editor().FieldCount(), 1) << Texts();
    ASSERT_NO_FATAL_FAILURE(SaveDefinedFormat(*view, QStringLiteral("web")));

    // ---- applied to the log from the Define tab's Apply.
    m_prompt.texts.clear();
    ASSERT_NO_FATAL_FAILURE(ApplyFromDefineTab(*view));

    // ---- the field values on screen: a long path cut, with the digest of its whole value.
    Click(view->Button(CLogView::IDC_DATA_MAPPING));
    FieldResultListCtrl* shown = LogResultTabs::Of(*view).FieldResults();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->isVisible());
    int pathColumn = -1;
    for (int c = 0; c < shown->model()->columnCount(); ++c)
        if (shown->model()->headerData(c, Qt::Horizontal).toString() == QStringLiteral("path"))
            pathColumn = c;
    ASSERT_GE(pathColumn, 0);
    std::map<std::string, std::string> onScreen;
    for (int r = 0; r < shown->model()->rowCount(); ++r) {
        const std::string text = shown->model()->index(r, pathColumn).data().toString().toStdString();
        std::string& n = onScreen[text];
        n = std::to_string(n.empty() ? 1 : std::stoi(n) + 1);
    }
    for (const auto& [path, count] : expected) {
        SCOPED_TRACE(path.substr(0, 24));
        if (path.size() <= 100) {
            EXPECT_EQ(onScreen[path], count);
            continue;
        }
        std::array<char, StringDictionary::kMaxTextLength> buffer;
        const std::string tail =
            CutTextTail(StringDictionary::KeyOf(path.data(), static_cast<int32_t>(path.size()), buffer));
        std::string cut;
        for (const auto& [text, n] : onScreen)
            if (text.ends_with(tail) && text.size() < path.size())
                cut = n;
        EXPECT_EQ(cut, count) << "the list shows the path cut with the digest of its whole value";
    }

    // ---- Save Fields from the field values: the path with its count.
    const std::string saved = m_root + "/paths.txt";
    Then<CSaveFieldsDlg>([&](CSaveFieldsDlg& d) {
        QTreeWidget* fields = d.FieldList();
        QTreeWidgetItem* row = nullptr;
        for (int r = 0; r < fields->topLevelItemCount() && row == nullptr; ++r)
            if (fields->topLevelItem(r)->text(0) == QStringLiteral("path"))
                row = fields->topLevelItem(r);
        ASSERT_NE(row, nullptr);
        fields->scrollToItem(row);
        QTest::mouseClick(fields->viewport(), Qt::LeftButton, {}, fields->visualItemRect(row).center());
        Press(d, QStringLiteral("Add >>"));
        ASSERT_EQ(d.SelectedList()->topLevelItemCount(), 1);
        QCheckBox* count = d.Option(2);
        ASSERT_NE(count, nullptr);
        if (!count->isChecked())
            QTest::mouseClick(count, Qt::LeftButton, {}, QPoint(4, count->height() / 2));
        ASSERT_TRUE(count->isChecked());
        m_nextFile = saved;
        Press(d, QStringLiteral("Save"));
    });
    // The analysis of the chosen field runs under its progress dialog; the file written is then
    // offered as a reference log.
    const auto progressOrOffer = [](QDialog& d) {
        if (auto* progress = dynamic_cast<AnalysisProgressDlg*>(&d))
            EXPECT_TRUE(PumpUntil([&] { return !progress->isVisible(); }, 60000));
        else
            Press(d, QStringLiteral("Cancel"));
    };
    Then<QDialog>(progressOrOffer);
    Then<QDialog>(progressOrOffer);
    m_seen.clear();
    ToolbarCommand(32851);   // Save matched results: the Save Fields dialog on the field values
    EXPECT_NE(std::find(m_seen.begin(), m_seen.end(), "CLogNewDlg"), m_seen.end())
        << ::testing::PrintToString(m_seen) << Texts();
    m_script.clear();
    std::map<std::string, std::string> written;
    {
        std::ifstream in(saved, std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const size_t tab = line.find('\t');
            written[line.substr(0, tab)] = tab == std::string::npos ? std::string() : line.substr(tab + 1);
        }
    }
    EXPECT_EQ(written, expected) << "the file of Save Fields; " << Texts();

    // ---- a COUNT summary of the path, saved from the result tab's Summary button.
    Then<CSummaryDlg>([](CSummaryDlg& d) {
        Type(d.NameBox(), QStringLiteral("paths"));
        QTest::qWait(QApplication::keyboardInputInterval() + 100);
        Choose(d.FunctionBox(), QStringLiteral("COUNT"));
        Press(d, QStringLiteral("Add All"));
        Press(d, QStringLiteral("Save"));
        if (d.isVisible())
            d.reject();
    });
    Then<AnalysisProgressDlg>([](AnalysisProgressDlg& p) {
        EXPECT_TRUE(PumpUntil([&] { return !p.isVisible(); }, 60000));
    });
    Click(view->Button(CLogView::IDC_SUMMARY));
    m_script.clear();
    const fs::path summaryFolder = fs::path(m_app->ResultPath) / "Summaries" / "paths";
    ASSERT_TRUE(fs::exists(summaryFolder / "sum.gcf")) << Texts();

    // ---- a report with a table of that summary, generated from the Reports list.
    auto* reports = qobject_cast<CMainReportView*>(Select(kReports));
    ASSERT_NE(reports, nullptr);
    Toolbar(QStringLiteral("New"));
    CReportDefineView* define = reports->findChild<CReportDefineView*>();
    ASSERT_NE(define, nullptr);
    Type(define->NameBox(), QStringLiteral("whole"));
    Then<QDialog>([](QDialog& d) {
        auto* table = dynamic_cast<CTableItemDlg*>(&d);
        ASSERT_NE(table, nullptr) << d.metaObject()->className();
        Choose(table->SummaryBox(), QStringLiteral("paths"));
        Choose(table->VariableBox(), QStringLiteral("COUNT(path)"));
        Type(table->TitleEdit(), QStringLiteral("Paths"));
        Press(d, QStringLiteral("OK"));
    });
    Press(*define, QStringLiteral("Add Table"));
    ASSERT_EQ(define->ItemList()->rowCount(), 1) << Texts();
    m_prompt.texts.clear();
    Toolbar(QStringLiteral("Save"));
    EXPECT_EQ(LastText(), "Report successfully saved.") << Texts();
    QAbstractItemView* list = reports->List()->List();
    ClickRow(list, QStringLiteral("whole"));
    m_prompt.texts.clear();
    // The progress dialog runs its own loop and ends itself once the report is written.
    EXPECT_TRUE(WithOwnModal([&] { Toolbar(QStringLiteral("Generate")); }, [](QDialog& d) {
        EXPECT_NE(dynamic_cast<CReportGenerationDlg*>(&d), nullptr) << d.metaObject()->className();
    })) << Texts();
    const fs::path page = fs::path(m_app->ResultPath) / "Reports" / "whole" / "index_1.html";
    std::ifstream in(page, std::ios::binary);
    ASSERT_TRUE(in) << page << "; " << Texts();
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& [path, count] : expected) {
        SCOPED_TRACE(path.substr(0, 24));
        const size_t cell = html.find(EscapeHtml(" " + path) + "<");
        EXPECT_NE(cell, std::string::npos) << "the report's table";
        if (cell != std::string::npos)
            EXPECT_NE(html.find(">" + count + "<", cell), std::string::npos);
    }
    EXPECT_EQ(html.find(kTextCutMark), std::string::npos) << "the report's table holds a cut value";
}

}  // namespace
