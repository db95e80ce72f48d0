// Apply from the filter-definition view and its result tabs, offscreen:
// the "Filter Result - %d" tab with its line sets and field values, Select
// Result narrowing it, copy, find, save and closing tabs. Dialogs are answered
// by a modal hook (the progress dialogs run for real), messages by a scripted
// prompt. One picture of a result tab is left in the build folder.
#include "support/TestPaths.h"
#include "console/filters/ApplyTestSupport.h"
#include "console/filters/ui/ApplyUiTestSupport.h"

#include "common/config/GodGlobals.h"
#include "common/logformat/FilterStore.h"
#include "common/platform/Prompt.h"
#include "console/frame/CommandIds.h"
#include "console/frame/MainStatus.h"
#include "console/frame/ModuleServices.h"
#include "console/filters/ui/CApplyFilterDlg.h"
#include "console/filters/ui/CApplyFilterOptionsDlg.h"
#include "console/filters/ui/CFilterConditionsDlg.h"
#include "console/logs/ui/LogResultTabs.h"
#include "console/logs/ui/CLogNewDlg.h"
#include "console/frame/ui/CFindDlg.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/ProgressDlgBase.h"
#include "console/logs/HitLineDisplay.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/LogsConfig.h"
#include "console/logs/ui/CLogView.h"
#include "console/logs/ui/CGotoLineDlg.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/CPilotdeskGUIDoc.h"
#include "console/logs/ui/HitLineListCtrl.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"
#include "console/results/ui/CSaveFieldsDlg.h"
#include "console/results/ui/CSummaryDlg.h"
#include "console/results/ui/FieldResultListCtrl.h"
#include <QTreeWidget>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QRadioButton>
#include <QScrollBar>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <functional>
#include <regex>

using namespace apply_test;

namespace {

using Answer = std::function<int(QDialog&)>;

void GrantAll(GodNode& node, const std::string& user)
{
    node.set_right(user, 2);
    if (GodNode::SmpMap* map = node.smp_map())
        for (auto& [key, child] : *map)
            GrantAll(*child, user);
    if (GodNode::VecList* list = node.vec_list())
        for (auto& child : *list)
            GrantAll(*child, user);
}

class ResultTabs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", (scratch.path() / "xdg").c_str(), 1);
        ::setenv("TESSARON_MACHINE_CONFIG", (scratch.path() / "machine.ini").c_str(), 1);
        std::ofstream(scratch.path() / "machine.ini") << "[SOFTWARE\\Tessaron\\Pilotdesk]\r\n";
        setCompileDate(2025, 12);
        installPrompt(&prompt);
        previous = InstallModalHook([this](QDialog& d) {
            if (answers.empty()) {
                ADD_FAILURE() << "unexpected dialog " << d.windowTitle().toStdString();
                return 0;
            }
            Answer a = std::move(answers.front());
            answers.pop_front();
            return a(d);
        });
        logsconf::SetLogsTreeFile((scratch.path() / "tsr_logs.gcf").string());
        g_god.clear();
        g_god.set_user("superusers");
        g_god["Logs"]["Filters"].make_vec();
        GrantAll(g_god, "superusers");
        SshdFormat(sshd);
        saveFilter(&sshd.format);
        CaptureSet::SetDefaultResultFolder(scratch.path());
        LogResultTabs::Install();
        view = std::make_unique<CLogView>();
        view->resize(900, 520);
        view->OnInitialUpdate();
        view->show();
    }
    void TearDown() override
    {
        view.reset();
        CLogView::SetResultHooks({});
        InstallModalHook(previous);
        installPrompt(nullptr);
        logsconf::SetLogsTreeFile({});
        g_god.clear();
    }

    // Options: the fixture log (or another) and the objectives given.
    Answer Options(int32_t objectives, std::filesystem::path log = kAuthLog)
    {
        return [objectives, log](QDialog& d) {
            auto* o = dynamic_cast<CApplyFilterOptionsDlg*>(&d);
            EXPECT_NE(o, nullptr);
            if (!o)
                return 0;
            o->LogFileEdit()->setText(QString::fromStdString(log.string()));
            o->DisplayBox()->setChecked(objectives & OBJ_DISPLAY);
            o->GraphBox()->setChecked(objectives & OBJ_GRAPH);
            o->SummaryBox()->setChecked(objectives & OBJ_SUMMARY);
            o->MappingBox()->setChecked(objectives & OBJ_DATA_MAPPING);
            static_cast<QDialog*>(o)->accept();
            return o->result();
        };
    }
    // The progress dialog runs, and OK is pressed once it completed (or Cancel at once).
    static Answer Progress(bool cancel = false)
    {
        return [cancel](QDialog& d) {
            auto* p = dynamic_cast<CApplyFilterDlg*>(&d);
            EXPECT_NE(p, nullptr);
            if (!p)
                return 0;
            p->show();
            if (cancel) {
                p->CancelButton()->click();
                EXPECT_TRUE(WaitFor([p] { return !p->isVisible(); }));
                return p->result();
            }
            EXPECT_TRUE(WaitFor([p] { return p->Completed(); }));
            p->OkButton()->click();
            return p->result();
        };
    }

    // A progress dialog of a command (save, search) runs to its end.
    static Answer RunsToItsEnd()
    {
        return [](QDialog& p) {
            p.show();
            EXPECT_TRUE(WaitFor([&p] { return !p.isVisible(); }));
            return p.result();
        };
    }
    // The conditions dialog of a select: one statement on the field of `row`, confirmed.
    Answer Conditions(int row, int mode, const char* value)
    {
        return [this, row, mode, value](QDialog& d) {
            auto* c = dynamic_cast<CFilterConditionsDlg*>(&d);
            EXPECT_NE(c, nullptr);
            if (!c)
                return 0;
            c->FieldList()->selectRow(row);
            answers.push_front([mode, value](QDialog& s) { return AnswerStatement(s, kConditionModeNames[mode], value); });
            c->OnSetStatement();
            static_cast<QDialog*>(c)->accept();
            return c->result();
        };
    }

    int Rows(QAbstractItemView* list) { return list->model()->rowCount(); }
    LogResultTabs& Tabs() { return LogResultTabs::Of(*view); }
    QPushButton* Button(int id) { return view->Button(id); }
    size_t RunFiles()
    {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(scratch.path() / "tmp"))
            n += e.path().filename().string().rfind("filter", 0) == 0;
        return n;
    }

    Scratch scratch;
    ScriptedPrompt prompt;
    ModalHook previous;
    std::deque<Answer> answers;
    OwnedFormat sshd;
    std::unique_ptr<CLogView> view;
};

TEST_F(ResultTabs, ApplyAddsAFilterResultTabWithItsLinesAndFields)
{
    answers = {Options(OBJ_DISPLAY | OBJ_GRAPH | OBJ_SUMMARY | OBJ_DATA_MAPPING), Progress()};
    view->ApplyFilter("(NoType)->sshd");
    ASSERT_TRUE(answers.empty());
    ASSERT_EQ(view->TabCount(), 3);
    EXPECT_EQ(view->TabBar()->tabText(2), "Filter Result - 0");
    EXPECT_EQ(view->TabBar()->currentIndex(), 2);
    EXPECT_EQ(Tabs().GetResultView(), RESULT_VIEW_ALL);
    EXPECT_EQ(Tabs().GetResultObjectives(), 0xF00);
    HitLineListCtrl* lines = view->HitLines();
    EXPECT_TRUE(lines->isVisible());
    EXPECT_EQ(Rows(lines), 25);
    EXPECT_TRUE(Button(CLogView::IDC_ALL_LINES)->isChecked());
    EXPECT_FALSE(Button(CLogView::IDC_ALL_LINES)->isEnabled());

    Button(CLogView::IDC_MATCHED)->click();
    EXPECT_EQ(Rows(lines), 15);
    Button(CLogView::IDC_UNMATCHED)->click();
    EXPECT_EQ(Rows(lines), 10);

    Button(CLogView::IDC_DATA_MAPPING)->click();
    FieldResultListCtrl* fields = Tabs().FieldResults();
    EXPECT_TRUE(fields->isVisible());
    EXPECT_FALSE(lines->isVisible());
    ASSERT_EQ(Rows(fields), 15);
    EXPECT_EQ(fields->model()->headerData(6, Qt::Horizontal).toString(), "User");
    EXPECT_EQ(fields->model()->index(0, 0).data().toString(), "1");
    EXPECT_EQ(fields->model()->index(0, 3).data().toString(), "web01");
    EXPECT_EQ(fields->model()->index(0, 7).data().toString(), "10.1.2.3");

    // The tab for a person to look at: the matched lines with their field marks.
    Button(CLogView::IDC_MATCHED)->click();
    QTest::qWait(50);
    const QString picture = QString::fromUtf8(TESS_BINARY_DIR) + QStringLiteral("/apply_result_tab.png");
    EXPECT_TRUE(view->grab().save(picture));
}

TEST_F(ResultTabs, SelectResultNarrowsTheTabIntoANewOne)
{
    answers = {Options(OBJ_DISPLAY | OBJ_SUMMARY), Progress()};
    view->ApplyFilter("(NoType)->sshd");
    ASSERT_EQ(view->TabCount(), 3);
    answers = {[this](QDialog& d) {
                   auto* c = dynamic_cast<CFilterConditionsDlg*>(&d);
                   EXPECT_NE(c, nullptr);
                   if (!c)
                       return 0;
                   c->FieldList()->selectRow(6);   // User
                   answers.push_front([](QDialog& s) { return AnswerStatement(s, "=", "root"); });
                   c->OnSetStatement();
                   static_cast<QDialog*>(c)->accept();
                   return c->result();
               },
               Progress()};
    EXPECT_TRUE(Tabs().ResultCommand(LogResultTabs::ID_SELECT));
    ASSERT_TRUE(answers.empty());
    ASSERT_EQ(view->TabCount(), 4);
    EXPECT_EQ(view->TabBar()->tabText(3), "Select Result - 1");
    EXPECT_EQ(Tabs().GetResultView(), RESULT_VIEW_MATCHED);
    EXPECT_EQ(Rows(view->HitLines()), 3);   // the lines of root among the matched ones
    view->HitLines()->List().FillCache(0, 2);
    EXPECT_TRUE(view->HitLines()->List().GetCellText(0, 1).value_or("").find("for root from") != std::string::npos);

    // Back on the first tab its own lines show again: the matched ones, which the select showed.
    view->TabBar()->setCurrentIndex(2);
    EXPECT_EQ(Tabs().GetResultView(), RESULT_VIEW_MATCHED);
    EXPECT_EQ(Rows(view->HitLines()), 15);

    // Copy: the selected line's text.
    view->HitLines()->selectRow(1);
    EXPECT_TRUE(Tabs().ResultCommand(LogResultTabs::ID_COPY));
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("Dec  1 00:00:02 db-02 sshd[6807]: Failed password"));

    // Closing the last tab makes the one before it current and removes the run's files.
    const size_t before = RunFiles();
    view->TabBar()->setCurrentIndex(3);
    EXPECT_TRUE(Tabs().ResultCommand(LogResultTabs::ID_CLOSE));
    EXPECT_EQ(view->TabCount(), 3);
    EXPECT_EQ(view->TabBar()->currentIndex(), 2);
    EXPECT_EQ(RunFiles(), before - 6);
    EXPECT_EQ(Tabs().SetOfRun(1), nullptr);
}

// A new Select Result tab opens at its first line and column, wherever the list of the tab it
// was selected from stood.
TEST_F(ResultTabs, NewSelectTabOpensAtItsFirstLineAndColumn)
{
    // The fixture twenty times over: enough lines of root to scroll.
    std::ifstream in(kAuthLog, std::ios::binary);
    const std::string once((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto log = scratch.path() / "auth20.log";
    {
        std::ofstream out(log, std::ios::binary);
        for (int i = 0; i < 20; ++i)
            out << once;
    }
    answers = {Options(OBJ_DISPLAY | OBJ_SUMMARY, log), Progress()};
    view->ApplyFilter("(NoType)->sshd");
    ASSERT_EQ(view->TabCount(), 3);
    HitLineListCtrl* lines = view->HitLines();
    QApplication::processEvents();
    ASSERT_GT(lines->verticalScrollBar()->maximum(), 0);
    // The user scrolls the result to its middle and to the right.
    lines->verticalScrollBar()->setValue(lines->verticalScrollBar()->maximum() / 2);
    lines->horizontalScrollBar()->setValue(lines->horizontalScrollBar()->maximum() / 2);
    QApplication::processEvents();
    ASSERT_GT(lines->verticalScrollBar()->value(), 0);
    answers = {Conditions(6, COND_EQUAL, "root"), Progress()};
    EXPECT_TRUE(Tabs().ResultCommand(LogResultTabs::ID_SELECT));
    ASSERT_EQ(view->TabCount(), 4);
    QApplication::processEvents();
    ASSERT_GT(lines->verticalScrollBar()->maximum(), 0);   // the new tab can scroll too
    EXPECT_EQ(lines->verticalScrollBar()->value(), 0);
    EXPECT_EQ(lines->horizontalScrollBar()->value(), 0);
}

// An nginx format whose date field cannot read the log's dates: the
// Unmatched tab marks, on each line, where the date field failed it (hatched
// and framed, unlike any field's colour) beside the address it did read, and
// hovering there names the field and its format.
TEST_F(ResultTabs, UnmatchedTabMarksAndNamesTheFieldThatFailedEachLine)
{
    const std::vector<std::string> text = {
        "203.0.113.9 - - [13/Dec/2026:13:14:47 +0000] \"GET / HTTP/1.1\" 200 17",
        "192.0.2.1 - - [13 Dec 2026 +0000] \"GET /b HTTP/1.1\" 200 9",
        "203.0.113.9 - - [13/Dec/2026:13:14:50 +0000] \"GET /c HTTP/1.1\" 404 9",
    };
    const auto log = scratch.path() / "access.log";
    {
        std::ofstream out(log, std::ios::binary);
        for (const auto& l : text)
            out << l << "\n";
    }
    OwnedFormat nginx;
    std::snprintf(nginx.format.Name, sizeof nginx.format.Name, "(NoType)->access");
    std::snprintf(nginx.format.WordSeparators, sizeof nginx.format.WordSeparators, " ");
    nginx.Add("Client", FF_IPV4);
    // As the field dialog proposes it for the span `13/Dec/2026:13:14:47`.
    FieldDef& date = nginx.Add("Date", FF_DATE_DMONY);
    std::strcpy(date.Prefix, "[");
    std::strcpy(date.Suffix, "+");
    saveFilter(&nginx.format);

    answers = {Options(OBJ_DISPLAY, log), Progress()};
    view->ApplyFilter("(NoType)->access");
    ASSERT_TRUE(answers.empty());
    HitLineListCtrl* lines = view->HitLines();
    Button(CLogView::IDC_UNMATCHED)->click();
    ASSERT_EQ(Rows(lines), 2);
    lines->scrollTo(lines->model()->index(0, 0), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();

    const QImage image = lines->viewport()->grab().toImage();
    const qreal w = QFontMetricsF(lines->font()).horizontalAdvance(QLatin1Char('0'));
    const QColor failed(kFailedFieldColour.r, kFailedFieldColour.g, kFailedFieldColour.b);
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const QRect cell = lines->visualRect(lines->model()->index(row, 1));
        const int textLeft = cell.left() + 4;
        // The address: columns 0-10; the date after "[": columns 17-36.
        auto count = [&](int fromColumn, int toColumn, const QColor& colour) {
            int n = 0;
            for (int x = textLeft + static_cast<int>(w * fromColumn) + 1;
                 x < std::min(textLeft + static_cast<int>(w * toColumn) - 1, image.width()); ++x)
                for (int y = cell.top() + 1; y < cell.bottom(); ++y)
                    n += image.pixelColor(x, y) == colour;
            return n;
        };
        EXPECT_GT(count(0, 11, QColor(255, 255, 0)), 0) << "the address in field 1's colour";
        EXPECT_EQ(count(0, 11, failed), 0);
        EXPECT_GT(count(17, 37, failed), 0) << "the date marked as failed";
        EXPECT_EQ(count(17, 37, QColor(128, 255, 128)), 0) << "not in field 2's colour";
        EXPECT_EQ(count(40, 60, failed), 0);

        // Hovering over the date names the field; over the address, nothing.
        const QPoint overDate(textLeft + static_cast<int>(w * 25), cell.center().y());
        QHelpEvent help(QEvent::ToolTip, overDate, lines->viewport()->mapToGlobal(overDate));
        QApplication::sendEvent(lines->viewport(), &help);
        EXPECT_EQ(QToolTip::text(), QStringLiteral("Field 2 \"Date\" (dd MMM yyyy) failed to read this line"));
        QToolTip::hideText();
    }
    // The matched line, on the All tab, tells of no failed field.
    Button(CLogView::IDC_ALL_LINES)->click();
    ASSERT_EQ(Rows(lines), 3);
    EXPECT_FALSE(lines->model()->index(1, 1).data(Qt::ToolTipRole).isValid());
    EXPECT_TRUE(lines->model()->index(2, 1).data(Qt::ToolTipRole).isValid());
}

TEST_F(ResultTabs, CancelledOrObjectiveLessAppliesLeaveNoTab)
{
    answers = {Options(OBJ_DISPLAY), Progress(true)};
    view->ApplyFilter("(NoType)->sshd");
    EXPECT_EQ(view->TabCount(), 2);
    EXPECT_EQ(RunFiles(), 0u);
    answers = {Options(0), Progress()};
    view->ApplyFilter("(NoType)->sshd");
    EXPECT_EQ(view->TabCount(), 2);
    EXPECT_EQ(RunFiles(), 0u);
}

TEST_F(ResultTabs, MessagesOfTheCommands)
{
    answers = {Options(OBJ_DISPLAY), Progress()};
    view->ApplyFilter("(NoType)->sshd");
    ASSERT_EQ(view->TabCount(), 3);
    prompt.asked.clear();
    Tabs().FindNext();
    Tabs().FindText();
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[0].text, "No previous search");
    EXPECT_EQ(prompt.asked[1].text, "No search");

    // A text search from the find dialog selects the hit.
    answers = {[this](QDialog& d) {
        auto* f = dynamic_cast<CFindDlg*>(&d);
        EXPECT_NE(f, nullptr);
        if (!f)
            return 0;
        f->show();
        f->TextRadio()->click();
        f->TextBox()->setEditText("carol");
        answers.push_front([](QDialog& p) {   // the search's progress dialog
            p.show();
            EXPECT_TRUE(WaitFor([&p] { return !p.isVisible(); }));
            return p.result();
        });
        f->OkButton()->click();
        return f->result();
    }};
    Tabs().ResultCommand(LogResultTabs::ID_FIND);
    EXPECT_EQ(Tabs().SearchedTexts(), std::vector<std::string>{"carol"});
    EXPECT_EQ(view->HitLines()->List().SelectedRow(), 11);   // line 12, the first of carol
}

// The lines of the fixture log that the sshd format matches, as a save
// writes them: each line end becomes CR LF; a last line without one stays so.
// The matched lines of the fixture as saved: each with its own line end (the
// fixture mixes LF and CR LF), its last line, which has none, with the LF of
// its first line.
std::string SshdLinesByRegex()
{
    const std::regex matches(" for [^ ]+ .*from [0-9.]+ port [0-9]+");
    const std::string log = ReadAll(kAuthLog);
    std::string out;
    for (size_t start = 0; start < log.size();) {
        const size_t end = log.find('\n', start);
        std::string line = log.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
        start = end == std::string::npos ? log.size() : end + 1;
        if (!std::regex_search(line, matches))
            continue;
        if (end == std::string::npos)
            line += "\n";
        out += line;
    }
    return out;
}

TEST_F(ResultTabs, SummaryAndSaveOfFieldValuesOpenTheSummaryDialogs)
{
    answers = {Options(OBJ_DISPLAY | OBJ_SUMMARY | OBJ_DATA_MAPPING), Progress()};
    view->ApplyFilter("(NoType)->sshd");
    ASSERT_EQ(view->TabCount(), 3);
    int fieldRows = 0;
    answers = {[&](QDialog& dlg) {
        auto* summary = qobject_cast<CSummaryDlg*>(&dlg);
        EXPECT_NE(summary, nullptr);
        if (summary != nullptr)
            fieldRows = summary->FieldList()->topLevelItemCount();
        return static_cast<int>(QDialog::Rejected);
    }};
    EXPECT_TRUE(Tabs().ResultCommand(CLogView::IDC_SUMMARY));
    EXPECT_TRUE(answers.empty());
    EXPECT_GT(fieldRows, 1);

    // Save in the field-value view opens Save Fields to File over the tab's capture.
    Button(CLogView::IDC_DATA_MAPPING)->click();
    QString caption;
    answers = {[&](QDialog& dlg) {
        caption = dlg.windowTitle();
        EXPECT_NE(qobject_cast<CSaveFieldsDlg*>(&dlg), nullptr);
        return static_cast<int>(QDialog::Rejected);
    }};
    EXPECT_TRUE(Tabs().ResultCommand(LogResultTabs::ID_SAVE));
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(caption, "Save Fields to File");
}

// The editor's definition of a stored format, applied: its result, and a summary made of it, name
// that format rather than "[Current Filter]"; a definition that was never stored keeps that name.
TEST_F(ResultTabs, TheEditedFormatsResultNamesTheFormat)
{
    view->FillFilterList(0);
    view->FilterListCtrl()->setFocus();
    view->OnFilterCommand(CLogView::ID_FILTER_EDIT);
    ASSERT_EQ(view->Editor().Name(), "(NoType)->sshd");
    answers = {Options(OBJ_DISPLAY | OBJ_SUMMARY), Progress()};
    view->ApplyFilter("");
    ASSERT_TRUE(answers.empty());
    ASSERT_EQ(view->TabCount(), 3);
    CaptureSet* set = Tabs().SetOfRun(Tabs().ToolsCurrentRun());
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->Stream(0), nullptr);
    EXPECT_STREQ(set->Stream(0)->FieldList()->Name, "(NoType)->sshd");
    std::string shown;
    answers = {[&](QDialog& dlg) {
        if (auto* summary = qobject_cast<CSummaryDlg*>(&dlg))
            shown = summary->FilterText()->text().toStdString();
        return static_cast<int>(QDialog::Rejected);
    }};
    QTest::mouseClick(Button(CLogView::IDC_SUMMARY), Qt::LeftButton);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(shown, "(NoType)->sshd");

    // A new definition without a name is still the current filter.
    view->Editor().SetName("");
    answers = {Options(OBJ_DISPLAY | OBJ_SUMMARY), Progress()};
    view->ApplyFilter("");
    ASSERT_EQ(view->TabCount(), 4);
    set = Tabs().SetOfRun(Tabs().ToolsCurrentRun());
    ASSERT_NE(set, nullptr);
    EXPECT_STREQ(set->Stream(0)->FieldList()->Name, "[Current Filter]");
}

TEST_F(ResultTabs, SaveWritesTheMatchedLinesAndRefusesAnEmptyMatchedSet)
{
    answers = {Options(OBJ_DISPLAY | OBJ_SUMMARY), Progress()};
    view->ApplyFilter("(NoType)->sshd");
    ASSERT_EQ(view->TabCount(), 3);
    const auto saved = scratch.path() / "saved.log";
    std::vector<FileDialogRequest> requests;
    const FileDialogHook before = InstallFileDialogHook([&](const FileDialogRequest& r) -> std::optional<QString> {
        requests.push_back(r);
        return QString::fromStdString(saved.string());
    });

    // Shown on all lines, Save writes the matched ones and shows them.
    EXPECT_EQ(Tabs().GetResultView(), RESULT_VIEW_ALL);
    // The written file is then offered as a reference log (cancelled here).
    answers = {RunsToItsEnd(), [&saved](QDialog& d) {
                   auto* offer = dynamic_cast<CLogNewDlg*>(&d);
                   EXPECT_NE(offer, nullptr);
                   if (!offer)
                       return 0;
                   EXPECT_EQ(offer->windowTitle(), "Add file to the current configuration ?");
                   EXPECT_EQ(offer->NameEdit()->text(), "saved");
                   EXPECT_EQ(offer->FileEdit()->text().toStdString(), saved.string());
                   EXPECT_FALSE(offer->BrowseButton()->isEnabled());
                   return 0;
               }};
    std::vector<std::string> status;
    const MainStatusSink sink = InstallMainStatusSink([&](const std::string& text, int pane, int) {
        if (pane == 0) status.push_back(text);
    });
    EXPECT_TRUE(Tabs().ResultCommand(LogResultTabs::ID_SAVE));
    InstallMainStatusSink(sink);
    EXPECT_TRUE(answers.empty());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].save);
    EXPECT_EQ(requests[0].caption, "Save log file to");
    EXPECT_EQ(ReadAll(saved), SshdLinesByRegex());
    // The status bar names the file written and the number of lines.
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), "15 line(s) saved in " + saved.string());
    EXPECT_EQ(Tabs().GetResultView(), RESULT_VIEW_MATCHED);

    // A select that keeps none of the lines: its tab has lines, but none matched.
    answers = {Conditions(6, COND_EQUAL, "nobody"), Progress()};
    EXPECT_TRUE(Tabs().ResultCommand(LogResultTabs::ID_SELECT));
    ASSERT_EQ(view->TabCount(), 4);
    EXPECT_EQ(view->HitLines()->GetLineCount(kAllSet, view->RunIds().back()), 15);
    EXPECT_EQ(view->HitLines()->GetLineCount(kMatchedSet, view->RunIds().back()), 0);
    prompt.asked.clear();
    EXPECT_TRUE(Tabs().ResultCommand(LogResultTabs::ID_SAVE));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "No matched results to save");
    EXPECT_EQ(requests.size(), 1u);   // no file was asked for
    InstallFileDialogHook(before);
}

// Save to a name that is a link: the refusal is said once, the "Save Results" dialog ends at
// once by itself (nobody has to press Cancel), and the link is never offered as a reference log
// (no "Add file to the current configuration ?" dialog); what the link points to stays.
TEST_F(ResultTabs, ARefusedSaveEndsAtOnceAndOffersNothing)
{
    answers = {Options(OBJ_DISPLAY), Progress()};
    view->ApplyFilter("(NoType)->sshd");
    ASSERT_EQ(view->TabCount(), 3);
    const auto victim = scratch.path() / "victim.log";
    std::ofstream(victim) << "keep me\n";
    const auto link = scratch.path() / "link.log";
    std::filesystem::create_symlink(victim, link);
    const FileDialogHook before = InstallFileDialogHook(
        [&](const FileDialogRequest&) -> std::optional<QString> { return QString::fromStdString(link.string()); });
    bool endedByItself = false;
    answers = {[&endedByItself](QDialog& d) {
        auto* p = dynamic_cast<ProgressDlgBase*>(&d);
        EXPECT_NE(p, nullptr);
        if (!p)
            return 0;
        EXPECT_EQ(p->windowTitle(), "Save Results");
        p->show();
        endedByItself = WaitFor([p] { return !p->isVisible(); }, 5000);
        if (!endedByItself)
            p->CancelButton()->click();   // as the person had to
        return p->result();
    }};
    prompt.asked.clear();
    EXPECT_TRUE(Tabs().ResultCommand(LogResultTabs::ID_SAVE));
    InstallFileDialogHook(before);
    EXPECT_TRUE(endedByItself);
    EXPECT_TRUE(answers.empty());   // no other dialog, no offer of the link
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text,
              "Cannot save results in file " + link.string() + " (a link, which is never followed)");
    EXPECT_EQ(ReadAll(victim), "keep me\n");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// Save onto the log being shown, by its own name and by a link to it, answered Yes to "replace?":
// refused with the path and why, the log keeps every byte, no "Add file" offer follows, nothing
// is said saved, and the tab still shows the log's lines. Saved elsewhere, the lines are written.
TEST_F(ResultTabs, SaveOntoTheLogBeingShownIsRefusedAndTheLogKept)
{
    const auto log = scratch.path() / "work.log";
    std::filesystem::copy_file(kAuthLog, log);
    const std::string logBytes = ReadAll(log);
    const auto link = scratch.path() / "same-log.log";
    std::filesystem::create_symlink(log, link);
    answers = {Options(OBJ_DISPLAY, log), Progress()};
    view->ApplyFilter("(NoType)->sshd");
    ASSERT_EQ(view->TabCount(), 3);
    const std::string shownBefore = view->HitLines()->model()->index(0, 1).data().toString().toStdString();
    const std::pair<std::filesystem::path, std::string> targets[] = {
        {log, log.string() + " (the same file as the log being shown, an input of this run, which is never "
                             "written over)"},
        {link, link.string() + " (a link, which is never followed)"},
    };
    for (const auto& [target, why] : targets) {
        SCOPED_TRACE(target.string());
        const FileDialogHook before = InstallFileDialogHook(
            [&](const FileDialogRequest&) -> std::optional<QString> { return QString::fromStdString(target.string()); });
        answers = {RunsToItsEnd()};
        std::vector<std::string> status;
        const MainStatusSink sink = InstallMainStatusSink([&](const std::string& text, int pane, int) {
            if (pane == 0) status.push_back(text);
        });
        prompt.asked.clear();
        EXPECT_TRUE(Tabs().ResultCommand(LogResultTabs::ID_SAVE));
        InstallMainStatusSink(sink);
        InstallFileDialogHook(before);
        EXPECT_TRUE(answers.empty());   // no offer of the log as a new reference log
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, "Cannot save results in file " + why);
        EXPECT_EQ(prompt.asked[0].icon, PromptIcon::Error);
        for (const std::string& text : status)
            EXPECT_EQ(text.find("saved"), std::string::npos) << text;
        EXPECT_EQ(ReadAll(log), logBytes);
        EXPECT_EQ(view->HitLines()->model()->index(0, 1).data().toString().toStdString(), shownBefore);
    }
    // Another name: written whole.
    const auto saved = scratch.path() / "saved.log";
    const FileDialogHook before = InstallFileDialogHook(
        [&](const FileDialogRequest&) -> std::optional<QString> { return QString::fromStdString(saved.string()); });
    answers = {RunsToItsEnd(), [](QDialog&) { return 0; }};
    EXPECT_TRUE(Tabs().ResultCommand(LogResultTabs::ID_SAVE));
    InstallFileDialogHook(before);
    EXPECT_EQ(ReadAll(saved), SshdLinesByRegex());
}

// Save after the log shown changed between the apply and the Save. Cut by a copy-and-truncate
// rotation (half of it kept, a new line after), or written over in place (also with every line
// of the same length): refused with the file
// and why, nothing written at the name, nothing said saved, no "Add file" offer. Replaced by a
// rename (the result still reads the file it was made from) or grown by new lines: the matched
// lines are saved whole, each with its own line end.
TEST_F(ResultTabs, SaveAfterTheLogChangedIsRefusedOrSavedWhole)
{
    const auto log = scratch.path() / "rotating.log";
    const std::string original = ReadAll(kAuthLog);
    const auto saved = scratch.path() / "saved.log";
    auto writeLog = [&log](const std::string& bytes) {
        std::ofstream out(log, std::ios::binary | std::ios::trunc);   // the same file, written over
        out << bytes;
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        bool refused;
    };
    const Case cases[] = {
        {"shrank by copy-and-truncate", [&] { writeLog(original.substr(0, original.size() / 2) + "\nrotated in\n"); },
         true},
        {"written over in place", [&] {
             std::string other;
             for (size_t start = 0; start < original.size();) {
                 const size_t end = original.find('\n', start);
                 other += "rewritten: " + original.substr(start, end == std::string::npos ? end : end - start + 1);
                 start = end == std::string::npos ? original.size() : end + 1;
             }
             writeLog(other);
         },
         true},
        // Every line at its place with its length, its bytes other: only the bytes tell.
        {"written over in place with the same line lengths", [&] {
             std::string other = original;
             for (char& ch : other)
                 if (ch != '\n' && ch != '\r')
                     ch = ch == 'x' ? 'y' : 'x';
             writeLog(other);
         },
         true},
        {"replaced by a rename", [&] {
             const auto fresh = scratch.path() / "fresh.log";
             std::ofstream(fresh, std::ios::binary) << "a new log\n";
             std::filesystem::rename(fresh, log);
         },
         false},
        {"grew", [&] { std::ofstream(log, std::ios::binary | std::ios::app) << "\nsshd[1]: one more line\n"; },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(log);
        writeLog(original);
        std::filesystem::remove(saved);
        answers = {Options(OBJ_DISPLAY, log), Progress()};
        view->ApplyFilter("(NoType)->sshd");
        ASSERT_TRUE(answers.empty());
        c.change();
        const FileDialogHook before = InstallFileDialogHook(
            [&](const FileDialogRequest&) -> std::optional<QString> { return QString::fromStdString(saved.string()); });
        answers = {RunsToItsEnd()};
        if (!c.refused)
            answers.push_back([](QDialog&) { return 0; });   // the offer of the file as a reference log
        std::vector<std::string> status;
        const MainStatusSink sink = InstallMainStatusSink([&](const std::string& text, int pane, int) {
            if (pane == 0) status.push_back(text);
        });
        prompt.asked.clear();
        EXPECT_TRUE(Tabs().ResultCommand(LogResultTabs::ID_SAVE));
        InstallMainStatusSink(sink);
        InstallFileDialogHook(before);
        EXPECT_TRUE(answers.empty());
        if (c.refused) {
            ASSERT_EQ(prompt.asked.size(), 1u);
            const std::string& text = prompt.asked[0].text;
            EXPECT_EQ(text.rfind("Cannot save results in file " + saved.string() + ": the log ", 0), 0u) << text;
            EXPECT_NE(text.find(" changed since the results were read from it ("), std::string::npos) << text;
            EXPECT_NE(text.find("Nothing was saved"), std::string::npos) << text;
            EXPECT_EQ(prompt.asked[0].icon, PromptIcon::Error);
            EXPECT_FALSE(std::filesystem::exists(saved));
            for (const std::string& line : status)
                EXPECT_EQ(line.find("saved"), std::string::npos) << line;
        } else {
            EXPECT_TRUE(prompt.asked.empty());
            EXPECT_EQ(ReadAll(saved), SshdLinesByRegex());
            ASSERT_FALSE(status.empty());
            EXPECT_EQ(status.back().rfind("15 line(s) saved in ", 0), 0u) << status.back();
        }
        for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))   // no temporary file is left
            EXPECT_EQ(entry.path().filename().string().rfind(".saved.log", 0), std::string::npos) << entry.path();
    }
}

// A log under 1 MiB (one block of the run's digests) changed in place near its line 1,400, the
// lines keeping their lengths: the refusal names every saved line of the changed bytes, never
// the first line saved alone, which did not change.
TEST_F(ResultTabs, SaveAfterALineChangedNamesTheLinesOfTheChangedBytes)
{
    const auto log = scratch.path() / "lines.log";
    const auto saved = scratch.path() / "saved.log";
    std::string original;
    for (int i = 1; i <= 2000; ++i)
        original += "Dec 13 10:00:00 gate sshd[" + std::to_string(1000 + i) + "]: Failed password for root from 10.0.0.1 port " +
                    std::to_string(50000 + i) + " ssh2\n";
    ASSERT_LT(original.size(), size_t(1) << 20);
    std::ofstream(log, std::ios::binary | std::ios::trunc) << original;
    answers = {Options(OBJ_DISPLAY, log), Progress()};
    view->ApplyFilter("(NoType)->sshd");
    ASSERT_TRUE(answers.empty());
    // Line 1,400 written over in place with another text of its length.
    std::string changed = original;
    const size_t at = changed.find("port 51400 ");
    ASSERT_NE(at, std::string::npos);
    changed.replace(at, 10, "port 59999");
    {
        std::fstream out(log, std::ios::binary | std::ios::in | std::ios::out);
        out << changed;
    }
    const FileDialogHook before = InstallFileDialogHook(
        [&](const FileDialogRequest&) -> std::optional<QString> { return QString::fromStdString(saved.string()); });
    answers = {RunsToItsEnd()};
    prompt.asked.clear();
    EXPECT_TRUE(Tabs().ResultCommand(LogResultTabs::ID_SAVE));
    InstallFileDialogHook(before);
    ASSERT_EQ(prompt.asked.size(), 1u);
    const std::string& text = prompt.asked[0].text;
    EXPECT_NE(text.find("(lines 1 to 2000 lie in its bytes 0 to " + std::to_string(original.size()) +
                        ", which are no longer the bytes the results were read from)"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("line 1 "), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(saved));
}

TEST_F(ResultTabs, FindByLineNumberSelectsThatLine)
{
    answers = {Options(OBJ_DISPLAY), Progress()};
    view->ApplyFilter("(NoType)->sshd");
    ASSERT_EQ(view->TabCount(), 3);
    struct Case {
        const char* text;
        int row;
    };
    // Line 0 counts as line 1.
    for (const Case& c : {Case{"7", 6}, Case{"0", 0}, Case{"25", 24}}) {
        answers = {[this, c](QDialog& d) {
            auto* f = dynamic_cast<CFindDlg*>(&d);
            EXPECT_NE(f, nullptr);
            if (!f)
                return 0;
            f->show();
            f->LineRadio()->click();
            f->LineEdit()->setText(c.text);
            answers.push_front(RunsToItsEnd());
            f->OkButton()->click();
            return f->result();
        }};
        EXPECT_TRUE(Tabs().ResultCommand(LogResultTabs::ID_FIND));
        EXPECT_TRUE(answers.empty()) << c.text;
        EXPECT_EQ(view->HitLines()->List().SelectedRow(), c.row) << c.text;
    }
}

// Line numbers gone to are no searches: after Go to line, the Find dialog's text box shows the
// last text searched (not the digits) and its list of searched texts takes no line number.
TEST_F(ResultTabs, LineNumbersStayOutOfTheSearchedTexts)
{
    answers = {Options(OBJ_DISPLAY), Progress()};
    view->ApplyFilter("(NoType)->sshd");
    ASSERT_EQ(view->TabCount(), 3);
    // The Find dialog: Text, then `typed` (none: what the box shows, which must be `shown`), Next.
    auto search = [this](const char* typed, const char* shown) {
        return [this, typed, shown](QDialog& d) {
            auto* f = dynamic_cast<CFindDlg*>(&d);
            EXPECT_NE(f, nullptr);
            if (!f)
                return 0;
            f->show();
            f->TextRadio()->click();
            if (typed)
                f->TextBox()->setEditText(typed);
            else
                EXPECT_EQ(f->TextBox()->currentText().toStdString(), shown);
            answers.push_front(RunsToItsEnd());
            QTest::mouseClick(f->NextButton(), Qt::LeftButton);
            // The list the dialog opened with: the texts searched before, no line number.
            QStringList listed;
            for (int i = 0; i < f->TextBox()->count(); ++i)
                listed << f->TextBox()->itemText(i);
            EXPECT_EQ(listed, typed ? QStringList{} : QStringList{QStringLiteral("carol")});
            f->CancelButton()->click();
            return f->result();
        };
    };
    answers = {search("carol", nullptr)};
    EXPECT_TRUE(Tabs().ResultCommand(LogResultTabs::ID_FIND));
    ASSERT_TRUE(answers.empty());
    // Ctrl+G to line 12.
    answers = {[this](QDialog& d) {
        auto* f = dynamic_cast<CFindDlg*>(&d);
        EXPECT_NE(f, nullptr);
        if (!f)
            return 0;
        f->show();
        EXPECT_TRUE(f->LineRadio()->isChecked());
        f->LineEdit()->setText(QStringLiteral("12"));
        answers.push_front(RunsToItsEnd());
        f->OkButton()->click();
        return f->result();
    }};
    EXPECT_TRUE(Tabs().ResultCommand(cmd::ID_GOTO_LINE));
    ASSERT_TRUE(answers.empty());
    EXPECT_EQ(view->HitLines()->List().SelectedRow(), 11);
    // Find again, Text, Next with what the box shows: the last text, not "12".
    answers = {search(nullptr, "carol")};
    EXPECT_TRUE(Tabs().ResultCommand(LogResultTabs::ID_FIND));
    EXPECT_EQ(Tabs().SearchedTexts(), std::vector<std::string>{"carol"});
}

// Ctrl+G in the console's window, with the focus where a click on a line
// leaves it: on a result tab it opens the Find dialog on a line number; on the
// Define tab it runs the goto bar's choice, Goto Line when "Line" is chosen.
TEST_F(ResultTabs, CtrlGGoesToALineWhereverTheFocusIsInTheTab)
{
    CMainFrame frame;
    auto* framed = new CLogView(frame.RightPane());
    framed->OnInitialUpdate();
    frame.Document().SwapView(framed);
    frame.resize(1200, 800);
    frame.show();
    answers = {Options(OBJ_DISPLAY), Progress()};
    framed->ApplyFilter("(NoType)->sshd");
    ASSERT_TRUE(answers.empty());
    ASSERT_EQ(framed->TabCount(), 3);
    // The window is active again once the progress dialog has closed, as on a desktop.
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    HitLineListCtrl* lines = framed->HitLines();
    ASSERT_TRUE(lines->isVisible());
    const QRect row = lines->visualRect(lines->model()->index(2, 0));
    QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_EQ(QApplication::focusWidget(), lines);
    bool asked = false;
    answers = {[&](QDialog& d) {
        auto* f = dynamic_cast<CFindDlg*>(&d);
        EXPECT_NE(f, nullptr) << d.windowTitle().toStdString();
        if (!f)
            return 0;
        asked = true;
        f->show();
        EXPECT_TRUE(f->LineRadio()->isChecked());
        f->LineEdit()->setText(QStringLiteral("5"));
        answers.push_front(RunsToItsEnd());
        f->OkButton()->click();
        return f->result();
    }};
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(lines->List().SelectedRow(), 4);

    // The Define tab: the log list takes the focus; "Line" in the goto box asks for a line.
    ASSERT_TRUE(framed->OpenLogFile(kAuthLog.string()));
    QTabBar* tabs = framed->TabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_NE(frame.LogGotoBox(), nullptr);
    frame.LogGotoBox()->setCurrentText(QStringLiteral("Line"));
    answers.clear();
    frame.activateWindow();  // after the open's wait dialog, as above
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    const QRect first = framed->LogList()->visualRect(framed->LogList()->model()->index(0, 1));
    QTest::mouseClick(framed->LogList()->viewport(), Qt::LeftButton, {}, first.center());
    ASSERT_EQ(QApplication::focusWidget(), framed->LogList());
    bool gotoAsked = false;
    answers = {[&](QDialog& d) {
        auto* g = dynamic_cast<CGotoLineDlg*>(&d);
        EXPECT_NE(g, nullptr) << d.windowTitle().toStdString();
        gotoAsked = g != nullptr;
        if (g) g->Edit()->setText(QStringLiteral("3"));
        return g ? 1 : 0;
    }};
    QTest::keyClick(framed->LogList(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(gotoAsked);
    EXPECT_TRUE(answers.empty());
}

// Ctrl+G on a result tab and the line number typed at once, as a person does:
// the digits go into the box over what it held, Enter goes there. An empty box,
// or one that still holds the text of an earlier text search, is said and
// moves nothing; the dialog stays until Escape.
TEST_F(ResultTabs, CtrlGTakesTheDigitsTypedAtOnce)
{
    CMainFrame frame;
    auto* framed = new CLogView(frame.RightPane());
    framed->OnInitialUpdate();
    frame.Document().SwapView(framed);
    frame.resize(1200, 800);
    frame.show();
    answers = {Options(OBJ_DISPLAY), Progress()};
    framed->ApplyFilter("(NoType)->sshd");
    ASSERT_TRUE(answers.empty());
    ASSERT_EQ(framed->TabCount(), 3);
    HitLineListCtrl* lines = framed->HitLines();
    auto clickRow = [&](int row) {
        frame.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        const QRect rect = lines->visualRect(lines->model()->index(row, 1));
        QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, rect.center());
        ASSERT_EQ(QApplication::focusWidget(), lines);
    };
    // Ctrl+G, then the keys typed into whatever has the focus in the dialog.
    struct Case {
        const char* typed;     // typed at once ("\b" erases)
        int clicked;           // the row clicked before Ctrl+G
        bool goes;             // Enter goes to a line
        int row;               // the row selected afterwards
        const char* said;      // the message, when one
    };
    const Case cases[] = {
        {"5", 2, true, 4, nullptr},
        {"12", 2, true, 11, nullptr},   // over the "5" kept from the last time
        {"\b", 8, false, 8, "Please enter the line number to go to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        clickRow(c.clicked);
        prompt.asked.clear();
        bool asked = false;
        answers = {[&](QDialog& d) {
            auto* f = dynamic_cast<CFindDlg*>(&d);
            EXPECT_NE(f, nullptr) << d.windowTitle().toStdString();
            if (!f)
                return 0;
            asked = true;
            // Shown modally it is the active window, as on a desktop.
            f->show();
            f->activateWindow();
            EXPECT_TRUE(QTest::qWaitFor([f] { return QApplication::activeWindow() == f; }, 20000));
            EXPECT_TRUE(f->LineRadio()->isChecked());
            EXPECT_EQ(QApplication::focusWidget(), f->LineEdit());
            for (const char* k = c.typed; *k; ++k) {
                if (*k == '\b')
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
                else
                    QTest::keyClick(QApplication::focusWidget(), *k);
            }
            if (c.goes)
                answers.push_front(RunsToItsEnd());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            if (f->isVisible()) {
                EXPECT_FALSE(c.goes);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            }
            return f->result();
        }};
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_G, Qt::ControlModifier);
        EXPECT_TRUE(asked);
        EXPECT_TRUE(answers.empty());
        EXPECT_EQ(lines->List().SelectedRow(), c.row);
        if (c.said) {
            ASSERT_EQ(prompt.asked.size(), 1u);
            EXPECT_EQ(prompt.asked[0].text, c.said);
        } else {
            EXPECT_TRUE(prompt.asked.empty());
        }
    }

    // A text search first: its text is what the line box holds at the next Ctrl+G.
    answers = {[&](QDialog& d) {
        auto* f = dynamic_cast<CFindDlg*>(&d);
        EXPECT_NE(f, nullptr);
        if (!f)
            return 0;
        f->show();
        f->TextRadio()->click();
        f->TextBox()->setEditText(QStringLiteral("zzzz_nothing"));
        f->CancelButton()->click();
        return f->result();
    }};
    QAction* find = frame.ToolbarAction(2, LogResultTabs::ID_FIND);   // the result toolbar's "Find"
    ASSERT_NE(find, nullptr);
    find->trigger();
    ASSERT_TRUE(answers.empty());
    clickRow(6);
    prompt.asked.clear();
    answers = {[&](QDialog& d) {
        auto* f = dynamic_cast<CFindDlg*>(&d);
        EXPECT_NE(f, nullptr);
        if (!f)
            return 0;
        f->show();
        f->activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([f] { return QApplication::activeWindow() == f; }, 20000));
        EXPECT_EQ(f->LineEdit()->text(), QStringLiteral("zzzz_nothing"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(f->isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        return f->result();
    }};
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(lines->List().SelectedRow(), 6);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "\"zzzz_nothing\" is not a line number: please enter the line number to go to");
}

// The lines of a result tab read to their far end: a click on a line, Ctrl+End,
// the scroll bar pulled to the right. "Line #" stays at the left edge all the
// while, its numbers drawn there in green and its header above them.
TEST_F(ResultTabs, LineNumbersStayInViewWhileTheLinesScroll)
{
    answers = {Options(OBJ_DISPLAY), Progress()};
    view->ApplyFilter("(NoType)->sshd");
    ASSERT_EQ(view->TabCount(), 3);
    HitLineListCtrl* lines = view->HitLines();
    ASSERT_TRUE(lines->isVisible());
    QHeaderView* pinned = lines->findChild<QHeaderView*>(QStringLiteral("pinnedHeader"));
    // Whether row `row` shows its number at the left edge: the cell there is
    // column 0, and the pixels there are the number's green.
    auto numberShown = [&](int row) {
        const QRect cell = lines->visualRect(lines->model()->index(row, 0));
        EXPECT_EQ(cell.left(), 0);
        EXPECT_EQ(lines->indexAt(QPoint(10, cell.center().y())).column(), 0);
        const QImage shot = lines->viewport()->grab().toImage();
        int green = 0;
        for (int x = 0; x < cell.width() && x < shot.width(); ++x)
            for (int y = cell.top(); y <= cell.bottom() && y < shot.height(); ++y)
                green += shot.pixelColor(x, y) == QColor(0, 128, 0);
        return green > 0;
    };
    auto headerShown = [&] {
        return pinned != nullptr && pinned->isVisible() && pinned->geometry().left() == lines->viewport()->geometry().left() &&
               pinned->model()->headerData(0, Qt::Horizontal).toString() == QStringLiteral("Line #") &&
               pinned->sectionViewportPosition(0) == 0;
    };
    const QRect third = lines->visualRect(lines->model()->index(2, 1));
    QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, QPoint(300, third.center().y()));
    // The list scrolls the clicked cell into view once a double click can no longer come.
    QTest::qWait(QApplication::doubleClickInterval() + 300);
    EXPECT_TRUE(numberShown(0)) << "after a click on a line";
    EXPECT_TRUE(headerShown());
    QTest::keyClick(lines, Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(lines->List().SelectedRow(), 24);
    EXPECT_TRUE(numberShown(20)) << "after Ctrl+End";
    EXPECT_TRUE(headerShown());
    QScrollBar* bar = lines->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    EXPECT_TRUE(numberShown(20)) << "with the lines scrolled to their end";
    EXPECT_TRUE(headerShown());
    QTest::keyClick(lines, Qt::Key_Home, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_TRUE(numberShown(5)) << "after Ctrl+Home";
}

// The field values of a result tab (Data Mapping), wider than the tab: a click
// on a cell at the right edge and Ctrl+End scroll the columns, "Line #" stays
// at the left edge with the numbers of the rows shown, and a click there
// selects that row.
TEST_F(ResultTabs, FieldValuesKeepTheirLineNumbersInView)
{
    answers = {Options(OBJ_DISPLAY | OBJ_SUMMARY | OBJ_DATA_MAPPING), Progress()};
    view->ApplyFilter("(NoType)->sshd");
    ASSERT_EQ(view->TabCount(), 3);
    view->resize(560, 520);
    Button(CLogView::IDC_DATA_MAPPING)->click();
    FieldResultListCtrl* fields = Tabs().FieldResults();
    ASSERT_TRUE(fields->isVisible());
    QApplication::processEvents();
    ASSERT_GT(fields->horizontalHeader()->length(), fields->viewport()->width());
    QTableView* pinned = fields->findChild<QTableView*>(QStringLiteral("pinnedLineNumbers"));
    // "Line #" at the left edge, with the numbers of the rows the list shows.
    auto numbersShown = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_NE(pinned, nullptr);
        EXPECT_TRUE(pinned->isVisible());
        EXPECT_EQ(pinned->geometry().left(), fields->viewport()->geometry().left());
        EXPECT_EQ(pinned->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Line #"));
        EXPECT_FALSE(pinned->isColumnHidden(0));
        const int top = fields->rowAt(0);
        EXPECT_EQ(pinned->rowAt(0), top);
        EXPECT_EQ(pinned->visualRect(pinned->model()->index(top, 0)).left(), 0);
    };
    const int last = fields->model()->columnCount() - 1;
    const int y = fields->visualRect(fields->model()->index(1, 0)).center().y();
    const int right = fields->viewport()->width() - 3;   // a cell cut by the right edge
    QTest::mouseClick(fields->viewport(), Qt::LeftButton, {}, QPoint(right, y));
    // The list scrolls the clicked cell into view once a double click can no longer come.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fields->horizontalScrollBar()->value() > 0; }, 10000));
    numbersShown("a click on a cell at the right edge");
    QTest::keyClick(fields, Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(fields->currentIndex().column(), last);
    EXPECT_EQ(fields->horizontalScrollBar()->value(), fields->horizontalScrollBar()->maximum());
    numbersShown("Ctrl+End");
    // A click on a number selects its row.
    const int row = fields->currentIndex().row() - 2;
    ASSERT_TRUE(pinned != nullptr);
    QTest::mouseClick(pinned->viewport(), Qt::LeftButton, {},
                      pinned->visualRect(pinned->model()->index(row, 0)).center());
    EXPECT_EQ(fields->SelectedRow(), row);
    EXPECT_EQ(fields->horizontalScrollBar()->value(), fields->horizontalScrollBar()->maximum());
    numbersShown("a click on a number");
}

TEST_F(ResultTabs, CopyOfAFieldRowJoinsItsCellsWithTabs)
{
    answers = {Options(OBJ_DISPLAY | OBJ_SUMMARY | OBJ_DATA_MAPPING), Progress()};
    view->ApplyFilter("(NoType)->sshd");
    ASSERT_EQ(view->TabCount(), 3);
    Button(CLogView::IDC_DATA_MAPPING)->click();
    ASSERT_EQ(Tabs().GetResultView(), RESULT_VIEW_MAPPED);
    FieldResultListCtrl* fields = Tabs().FieldResults();
    QApplication::clipboard()->setText("before");

    // No row selected: the clipboard keeps what it had.
    fields->clearSelection();
    EXPECT_TRUE(Tabs().ResultCommand(LogResultTabs::ID_COPY));
    EXPECT_EQ(QApplication::clipboard()->text(), "before");

    // The second matched line: line 2 of the log, each cell after a tab.
    ListCtrlShowRow(fields, 1);
    EXPECT_TRUE(Tabs().ResultCommand(LogResultTabs::ID_COPY));
    const QStringList cells = QApplication::clipboard()->text().split('\t');
    ASSERT_EQ(cells.size(), 9) << QApplication::clipboard()->text().toStdString();
    EXPECT_EQ(cells[0], "2");
    EXPECT_EQ(cells.mid(3), (QStringList{"db-02", "sshd", " 6807", "invalid", "192.168.7.44", " 40022"}));
}

TEST_F(ResultTabs, SelectsOfOneKindKeepTheirConditionsTheOtherKindClearsThem)
{
    answers = {Options(OBJ_DISPLAY | OBJ_SUMMARY | OBJ_DATA_MAPPING), Progress()};
    view->ApplyFilter("(NoType)->sshd");
    ASSERT_EQ(view->TabCount(), 3);
    answers = {Conditions(6, COND_EQUAL, "root"), Progress()};
    EXPECT_TRUE(Tabs().ResultCommand(LogResultTabs::ID_SELECT));
    ASSERT_EQ(view->TabCount(), 4);
    view->TabBar()->setCurrentIndex(2);

    // Each select below is cancelled once its conditions dialog showed what it holds.
    struct Step {
        const char* what;
        int button;       // the view of the first tab before the select
        int mode;         // the select the dialog is opened for
        int statements;   // the statements it opens with
    };
    const Step steps[] = {
        {"a second Select Result keeps the first one's statement", CLogView::IDC_MATCHED, APPLY_SELECT_RESULT, 1},
        {"a Select Mapping in between clears them", CLogView::IDC_DATA_MAPPING, APPLY_SELECT_MAPPING, 0},
        {"the next Select Result starts without any", CLogView::IDC_MATCHED, APPLY_SELECT_RESULT, 0},
    };
    for (const Step& step : steps) {
        Button(step.button)->click();
        int mode = -1, statements = -1;
        answers = {[&](QDialog& d) {
            auto* c = dynamic_cast<CFilterConditionsDlg*>(&d);
            EXPECT_NE(c, nullptr);
            if (!c)
                return 0;
            mode = c->Mode();
            statements = c->Conditions().CountStatements();
            d.reject();
            return d.result();
        }};
        EXPECT_TRUE(Tabs().ResultCommand(LogResultTabs::ID_SELECT)) << step.what;
        EXPECT_TRUE(answers.empty()) << step.what;
        EXPECT_EQ(mode, step.mode) << step.what;
        EXPECT_EQ(statements, step.statements) << step.what;
    }
    EXPECT_EQ(view->TabCount(), 4);   // a cancelled select adds no tab
}

// A Select Mapping compares the mapped texts: the Port values that a rule maps
// to "test ports" are selected by that text, and the mapped Decimal column is
// laid out as text.
TEST_F(ResultTabs, SelectMappingComparesTheMappedTexts)
{
    GodNode& rule = g_god["process"]["Rule_List"]["ports"];
    rule["header"].set_str("ANY");
    rule["source"].set_str("");
    rule["filter"].set_str("(NoType)->sshd");
    rule["field"].set_str("Port");
    rule["type"].set_int(FF_DECIMAL);
    rule["status"].set_int(1);
    GodNode& cond = rule["conds"].push_back();
    cond["op"].set_str("BETWEEN");
    cond["val1"].set_str("40000");
    cond["val2"].set_str("49999");
    cond["level 0"].set_str("test ports");
    GrantAll(g_god, "superusers");
    const auto previousHook = Modules().isFieldMapped;
    Modules().isFieldMapped = [](const std::string& filter, const std::string& field, const std::string&) {
        return filter == "(NoType)->sshd" && field == "Port";
    };

    answers = {Options(OBJ_DISPLAY | OBJ_SUMMARY | OBJ_DATA_MAPPING), Progress()};
    view->ApplyFilter("(NoType)->sshd");
    ASSERT_EQ(view->TabCount(), 3);
    Button(CLogView::IDC_DATA_MAPPING)->click();
    FieldResultListCtrl* fields = Tabs().FieldResults();
    ASSERT_EQ(fields->model()->headerData(8, Qt::Horizontal).toString(), "Port (mapped)");
    // Mapped: a text column, wide enough for a value out of range all the same.
    EXPECT_EQ(fields->columnWidth(8), std::max(100, FieldColumnWidth(fields->fontMetrics())));
    EXPECT_GE(fields->columnWidth(8), fields->fontMetrics().horizontalAdvance(QStringLiteral(" (out of range)")) + 8);
    // Pid stays a number: wide enough for every 32-bit number, address and "(out of range)".
    EXPECT_EQ(fields->columnWidth(5), std::max(70, FieldColumnWidth(fields->fontMetrics())));
    EXPECT_GE(fields->columnWidth(5), fields->fontMetrics().horizontalAdvance(QStringLiteral(" (out of range)")));
    EXPECT_GE(fields->columnWidth(5), fields->fontMetrics().horizontalAdvance(QStringLiteral(" 255.255.255.255")) + 8);
    int mapped = 0;
    for (int r = 0; r < Rows(fields); ++r)
        mapped += fields->model()->index(r, 8).data().toString() == "test ports";
    ASSERT_GT(mapped, 0);
    ASSERT_LT(mapped, Rows(fields));

    answers = {Conditions(8, COND_EQUAL, "test ports"), Progress()};
    EXPECT_TRUE(Tabs().ResultCommand(LogResultTabs::ID_SELECT));
    EXPECT_TRUE(answers.empty());
    ASSERT_EQ(view->TabCount(), 4);
    EXPECT_TRUE(view->TabBar()->tabText(3).startsWith("Select Data Mapping"));
    EXPECT_EQ(Rows(Tabs().FieldResults()), mapped);
    Modules().isFieldMapped = previousHook;
}

} // namespace
