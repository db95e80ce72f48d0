// The Requester view, offscreen: the query list, the Define page with its
// statements, save and its refusals, deletes, a run from the form to its
// result tab, and a screenshot of the Define page.
#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "console/filters/ui/ApplyUiTestSupport.h"
#include "console/filters/ui/CApplyFilterDlg.h"
#include "console/filters/ui/CFilterConditionsDlg.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/ui/CFindDlg.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/logs/HitLineList.h"
#include "console/logs/ui/HitLineListCtrl.h"
#include "console/results/CaptureSet.h"
#include "console/results/ui/CSaveFieldsDlg.h"
#include "console/results/ui/CSummaryDlg.h"
#include "console/results/ui/CViewGraphDlg.h"
#include "console/results/ui/FieldResultListCtrl.h"
#include "console/queries/ui/CQueryRunDlg.h"
#include "console/queries/ui/CQueryView.h"
#include "tests/console/queries/QueryTestSupport.h"
#include "tests/support/TestPaths.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <sstream>
#include <thread>

using namespace query_test;

namespace {

class QueryViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        apply_test::SetUpApplyConfiguration(m_prompt, m_folder.path());
        // The queries saved are written to the configuration folder's tree file.
        m_configSet = std::make_unique<ConfigSet>(m_folder.path());
        m_previousSet = installConfigSet(m_configSet.get());
        GodNode& filters = g_god.get("Logs")["Filters"];
        GodNode& kv = filters.push_back();
        kv["Name"].set_str("(NoType)->kv");
        for (auto [name, format] : {std::pair{"A", 1}, {"B", 1}, {"Msg", 0}, {"Ip", 3}}) {
            GodNode& d = kv["Data"].push_back();
            d["Name"].set_str(name);
            d["Format"].set_int(format);
        }
        m_log = (m_folder.path() / "v.log").string();
        std::ofstream out(m_log, std::ios::binary);
        for (int i = 0; i < 30; ++i)
            out << "x a=" << (i % 3 == 0) << " b=1 c=" << i << " msg=hello" << i << "\n";
        out.close();
        m_view = std::make_unique<CQueryView>();
        m_view->loadFormat = m_formats.Loader();
        m_view->statementAnswer = [this](const std::string&, int32_t, QueryStatement& s) {
            if (m_next.empty())
                return false;
            s = m_next.front();
            m_next.erase(m_next.begin());
            return true;
        };
        m_view->applyAnswer = [](bool& display, bool& graph) {
            display = graph = true;
            return true;
        };
        m_view->resize(900, 650);
        m_view->OnInitialUpdate();
        m_view->show();
    }
    void TearDown() override
    {
        m_view.reset();
        installConfigSet(m_previousSet);
        installPrompt(nullptr);
        g_god.clear();
    }
    // Picks field `field` of the first filter, the statement dialog answering `s`.
    void AddField(const char* field, QueryStatement s)
    {
        m_next.push_back(std::move(s));
        QListWidget* fields = nullptr;
        for (QListWidget* l : m_view->findChildren<QListWidget*>())
            if (!l->findItems(field, Qt::MatchExactly).isEmpty())
                fields = l;
        ASSERT_TRUE(fields) << field;
        QListWidgetItem* item = fields->findItems(field, Qt::MatchExactly).front();
        emit fields->itemClicked(item);
    }
    void FillDefine(const std::string& name)
    {
        m_view->OnRoutedCommand(CQueryView::ID_QUERY_NEW, {});
        m_view->NameEdit()->setText(QString::fromStdString(name));
        m_view->SourceTypeCombo()->setCurrentIndex(QSRC_FILE);
        m_view->SourceCombo()->addItem(QString::fromStdString(m_log));
        m_view->SourceCombo()->setCurrentIndex(0);
        AddField("A", Stmt(0, "", 1, QOP_EQUAL, "1"));
        AddField("Msg", Stmt(0, "", 0, QOP_CONTAINS, "ELL"));
    }
    // Ticks the progress dialog of the first run until its button reads "OK" (the query has
    // ended); returns that button, not pressed.
    QPushButton* WaitForTheRun()
    {
        CQueryRunDlg* run = m_view->Runs().At(0);
        QPushButton* ok = run->findChild<QPushButton*>("2");
        for (int i = 0; i < 2000 && ok->text() != "OK"; ++i) {
            run->OnTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return ok;
    }
    int Row(const std::string& name) const
    {
        for (int r = 0; r < m_view->QueryList()->rowCount(); ++r)
            if (m_view->QueryList()->item(r, 0)->text().toStdString() == name)
                return r;
        return -1;
    }

    ScriptedPrompt m_prompt;
    apply_test::Scratch m_folder;
    Formats m_formats;
    std::string m_log;
    std::vector<QueryStatement> m_next;
    std::unique_ptr<CQueryView> m_view;
    std::unique_ptr<ConfigSet> m_configSet;
    ConfigSet* m_previousSet = nullptr;
};

TEST_F(QueryViewTest, DefineSaveAndList)
{
    FillDefine("  Logins \xc3\xa9t\xc3\xa9 ");
    ASSERT_EQ(m_view->StatementList()->rowCount(), 2);
    EXPECT_EQ(m_view->StatementList()->item(0, 0)->text(), "WHERE");
    EXPECT_EQ(m_view->StatementList()->item(1, 0)->text(), "AND");
    EXPECT_EQ(m_view->StatementList()->item(1, 2)->text(), "(NoType)->kv->Msg");
    EXPECT_EQ(m_view->StatementList()->item(1, 3)->text(), "CONTAINS");

    const QImage shot = m_view->grab().toImage();
    shot.save(QString::fromUtf8(TESS_BINARY_DIR) + "/query_define_page.png");

    m_view->OnRoutedCommand(CQueryView::ID_FORM_SAVE, {});
    EXPECT_EQ(m_view->CurrentTab(), 0);
    const std::string name = "Logins \xc3\xa9t\xc3\xa9";
    ASSERT_GE(Row(name), 0);
    // The saved query is the selected row: Apply acts on it at once.
    {
        const QModelIndexList selected = m_view->QueryList()->selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected.front().row(), Row(name));
    }
    const GodNode* stored = g_god.find_child("requester")->find_child(name);
    ASSERT_TRUE(stored);
    const QueryDefinition q = ReadQueryDefinition(*stored);
    EXPECT_EQ(q.statements.size(), 2u);
    EXPECT_EQ(q.statements[1].operand1, "ELL");
    EXPECT_EQ(m_view->QueryList()->item(Row(name), 2)->text(), "");
    EXPECT_EQ(m_view->QueryList()->item(Row(name), 3)->text().toStdString(), m_log);

    // Refusals leave the tree as it is.
    FillDefine("LOGINS \xc3\xa9t\xc3\xa9");
    m_view->OnRoutedCommand(CQueryView::ID_FORM_SAVE, {});
    EXPECT_EQ(m_prompt.asked.back().text, "Query \"LOGINS \xc3\xa9t\xc3\xa9\" already exists, please choose another name");
    m_view->NameEdit()->setText("a.b");
    m_view->OnRoutedCommand(CQueryView::ID_FORM_SAVE, {});
    EXPECT_EQ(m_prompt.asked.back().text, "Invalid character in Query name");
    m_view->NameEdit()->setText("  ");
    m_view->OnRoutedCommand(CQueryView::ID_FORM_SAVE, {});
    EXPECT_EQ(m_prompt.asked.back().text, "Please enter a Query name");
    EXPECT_EQ(g_god.find_child("requester")->size(), 1u);

    // Edit loads it back; saving again replaces it.
    m_view->QueryList()->selectRow(Row(name));
    m_view->OnRoutedCommand(CQueryView::ID_QUERY_EDIT, {});
    EXPECT_EQ(m_view->CurrentTab(), 1);
    EXPECT_EQ(m_view->NameEdit()->text().toStdString(), name);
    EXPECT_EQ(m_view->StatementList()->rowCount(), 2);
    m_view->OnRoutedCommand(CQueryView::ID_FORM_SAVE, {});
    EXPECT_EQ(g_god.find_child("requester")->size(), 1u);
}

// A path typed into the From box of the source type FILE, as a person types it, is the query's
// source: the form runs over it, and the saved query keeps it.
TEST_F(QueryViewTest, APathTypedAsTheFileSourceIsTheQuerysSource)
{
    m_view->OnRoutedCommand(CQueryView::ID_QUERY_NEW, {});
    m_view->NameEdit()->setText("Typed");
    m_view->SourceTypeCombo()->setCurrentIndex(QSRC_FILE);
    QComboBox* source = m_view->SourceCombo();
    ASSERT_TRUE(source->isEditable());
    ASSERT_NE(source->lineEdit(), nullptr);
    QTest::mouseClick(source->lineEdit(), Qt::LeftButton);
    QTest::keyClicks(source->lineEdit(), QString::fromStdString(m_log));
    AddField("A", Stmt(0, "", 1, QOP_EQUAL, "1"));
    m_view->OnRoutedCommand(CQueryView::ID_FORM_APPLY, {});
    ASSERT_EQ(m_view->Runs().Count(), 1u) << (m_prompt.asked.empty() ? "" : m_prompt.asked.back().text);
    QPushButton* ok = WaitForTheRun();
    ok->click();
    ASSERT_EQ(m_view->ResultRuns().size(), 1u);
    EXPECT_EQ(m_view->HitLines()->List().GetLineCount(1, m_view->ResultRuns()[0]), 10);
    m_view->OnRoutedCommand(CQueryView::ID_RESULT_CLOSE, {});

    m_view->OnRoutedCommand(CQueryView::ID_FORM_SAVE, {});
    ASSERT_GE(Row("Typed"), 0) << (m_prompt.asked.empty() ? "" : m_prompt.asked.back().text);
    EXPECT_EQ(m_view->QueryList()->item(Row("Typed"), 3)->text().toStdString(), m_log);
    // The other source types pick from their lists.
    m_view->SourceTypeCombo()->setCurrentIndex(QSRC_LOG);
    EXPECT_FALSE(m_view->SourceCombo()->isEditable());
}

TEST_F(QueryViewTest, DeletesByExactName)
{
    FillDefine("a");
    m_view->OnRoutedCommand(CQueryView::ID_FORM_SAVE, {});
    FillDefine("ab");
    m_view->OnRoutedCommand(CQueryView::ID_FORM_SAVE, {});
    ASSERT_EQ(m_view->QueryList()->rowCount(), 2);
    m_view->QueryList()->clearSelection();
    m_view->OnRoutedCommand(CQueryView::ID_QUERY_DELETE, {});
    EXPECT_EQ(m_prompt.asked.back().text, "No selected item");
    m_view->QueryList()->selectRow(Row("a"));
    m_prompt.answers = {PROMPT_YES};
    m_view->OnRoutedCommand(CQueryView::ID_QUERY_DELETE, {});
    EXPECT_EQ(m_prompt.asked.back().text, "Are you sure you want to delete the query \"a\" ?");
    EXPECT_EQ(Row("a"), -1);
    EXPECT_GE(Row("ab"), 0);
    m_prompt.answers = {PROMPT_YES};
    m_view->OnDeleteAllQueries();
    EXPECT_EQ(m_view->QueryList()->rowCount(), 0);
    EXPECT_EQ(g_god.find_child("requester")->size(), 0u);
}

TEST_F(QueryViewTest, RunFromTheFormToItsResultTab)
{
    FillDefine("Run me");
    m_view->OnRoutedCommand(CQueryView::ID_FORM_APPLY, {});
    ASSERT_EQ(m_view->Runs().Count(), 1u);
    EXPECT_TRUE(IsQueryRunning("Run me"));
    QPushButton* ok = WaitForTheRun();
    EXPECT_FALSE(IsQueryRunning("Run me"));
    ok->click();
    ASSERT_EQ(m_view->TabCount(), 3);
    EXPECT_EQ(m_view->CurrentTab(), 2);
    ASSERT_EQ(m_view->ResultRuns().size(), 1u);
    const int32_t id = m_view->ResultRuns()[0];
    EXPECT_EQ(m_view->HitLines()->List().GetLineCount(1, id), 10);
    EXPECT_TRUE(m_view->SetOfRun(id));
    QPushButton* matched = nullptr;
    for (QPushButton* b : m_view->findChildren<QPushButton*>())
        if (b->text() == "Matched Lines")
            matched = b;
    ASSERT_TRUE(matched);
    matched->click();
    EXPECT_EQ(m_view->HitLines()->List().GetLineSet(), 1);
    EXPECT_FALSE(matched->isEnabled());
    m_view->OnRoutedCommand(CQueryView::ID_RESULT_CLOSE, {});
    EXPECT_EQ(m_view->TabCount(), 2);
    EXPECT_EQ(m_view->CurrentTab(), 1);
    EXPECT_FALSE(m_view->SetOfRun(id));
    EXPECT_EQ(m_view->Runs().Count(), 0u);   // the finished run is pruned

    // A form that does not validate runs nothing.
    m_view->Form().RemoveAll();
    m_view->OnRoutedCommand(CQueryView::ID_QUERY_NEW, {});
    m_view->OnRoutedCommand(CQueryView::ID_FORM_APPLY, {});
    // The source is examined after the statements and its failure is the one told.
    EXPECT_EQ(m_prompt.asked.back().text, "A query must have a source selected");
    EXPECT_EQ(m_view->Runs().Count(), 0u);
}

// Runs without "Display Result" have no hit lines, and all share the run id -1:
// each result tab keeps its own capture set all the same, so closing one leaves
// the other's field values to show.
TEST_F(QueryViewTest, ResultsWithoutDisplayKeepTheirOwnCaptureSets)
{
    m_view->applyAnswer = [](bool& display, bool& graph) {
        display = false;
        graph = true;
        return true;
    };
    for (int run = 0; run < 2; ++run) {
        FillDefine("Values only");
        m_view->OnRoutedCommand(CQueryView::ID_FORM_APPLY, {});
        ASSERT_EQ(m_view->Runs().Count(), 1u);
        WaitForTheRun()->click();
    }
    ASSERT_EQ(m_view->TabCount(), 4);
    EXPECT_EQ(m_view->ResultRuns(), (std::vector<int32_t>{-1, -1}));
    CaptureSet* first = m_view->SetOfTab(2);
    CaptureSet* second = m_view->SetOfTab(3);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    const std::filesystem::path firstCapture = first->Stream(0)->CapturePath();

    // The second tab is current: Close it; the first becomes current and keeps its values.
    ASSERT_EQ(m_view->CurrentTab(), 3);
    m_view->OnRoutedCommand(CQueryView::ID_RESULT_CLOSE, {});
    ASSERT_EQ(m_view->CurrentTab(), 2);
    EXPECT_TRUE(std::filesystem::exists(firstCapture));
    EXPECT_TRUE(m_view->SummaryButton()->isEnabled());
    EXPECT_TRUE(m_view->ViewGraphButton()->isEnabled());
    EXPECT_EQ(m_view->ShownKind(), 4);
    EXPECT_TRUE(m_view->FieldResults()->isVisible());
    EXPECT_EQ(m_view->FieldResults()->GetRowCount(), 10);   // A = 1 and "ell": lines 1, 4, ... 28
}

TEST_F(QueryViewTest, RunChecksTheAlertRulesOfTheConsole)
{
    struct Counting : AlertCheck {
        std::atomic<int>* lines;
        explicit Counting(std::atomic<int>* l) : lines(l) {}
        void CheckEvent(const LogFormat*, const char*, int, int, const ParsedLine*) override { ++*lines; }
    };
    std::atomic<int> checked{0};
    int made = 0;
    Modules().alertChecks = [&]() -> std::function<std::unique_ptr<AlertCheck>()> {
        return [&] {
            ++made;
            return std::make_unique<Counting>(&checked);
        };
    };
    FillDefine("Alerted");
    m_view->OnRoutedCommand(CQueryView::ID_FORM_APPLY, {});
    ASSERT_EQ(m_view->Runs().Count(), 1u);
    QPushButton* ok = WaitForTheRun();
    Modules().alertChecks = nullptr;
    ok->click();
    EXPECT_EQ(made, 1);
    EXPECT_GT(checked.load(), 0);
}

// ---- the result tools on a query's result ----------------------------------------------------

using Answer = std::function<int(QDialog&)>;

class QueryResultTools : public QueryViewTest {
protected:
    void SetUp() override
    {
        QueryViewTest::SetUp();
        m_previous = InstallModalHook([this](QDialog& d) {
            if (m_answers.empty()) {
                ADD_FAILURE() << "unexpected dialog " << d.windowTitle().toStdString();
                return 0;
            }
            Answer a = std::move(m_answers.front());
            m_answers.pop_front();
            return a(d);
        });
    }
    void TearDown() override
    {
        InstallModalHook(m_previous);
        Modules().isFieldMapped = nullptr;
        QueryViewTest::TearDown();
    }
    // Runs the form's query (A = 1 AND Msg CONTAINS "ELL": lines 1, 4, ... 28) to its result tab.
    void RunToResult()
    {
        FillDefine("Run me");
        m_view->OnRoutedCommand(CQueryView::ID_FORM_APPLY, {});
        ASSERT_EQ(m_view->Runs().Count(), 1u);
        QPushButton* ok = WaitForTheRun();
        ok->click();
        ASSERT_EQ(m_view->TabCount(), 3);
        ASSERT_EQ(m_view->CurrentTab(), 2);
    }
    // A progress dialog of a command (search, save, select) runs to its end.
    static Answer RunsToItsEnd()
    {
        return [](QDialog& p) {
            p.show();
            EXPECT_TRUE(apply_test::WaitFor([&p] { return !p.isVisible(); }));
            return p.result();
        };
    }
    static Answer ApplyRunsToItsEnd()
    {
        return [](QDialog& d) {
            auto* p = dynamic_cast<CApplyFilterDlg*>(&d);
            EXPECT_NE(p, nullptr);
            if (!p)
                return 0;
            p->show();
            EXPECT_TRUE(apply_test::WaitFor([p] { return p->Completed(); }));
            p->OkButton()->click();
            return p->result();
        };
    }
    // The Find dialog searches `text` forward from its start; the search's progress dialog
    // runs to its end (`searches`), or no progress dialog is expected.
    Answer FindAnswer(const char* text, bool searches = true)
    {
        return [this, text, searches](QDialog& d) {
            auto* f = dynamic_cast<CFindDlg*>(&d);
            EXPECT_NE(f, nullptr);
            if (!f)
                return 0;
            f->show();
            f->TextRadio()->click();
            f->TextBox()->setEditText(text);
            if (searches)
                m_answers.push_front(RunsToItsEnd());
            f->OkButton()->click();
            return f->result();
        };
    }
    // The select's conditions dialog: field row `row` `op` `value` (the filters it offers go to
    // `offered` when given).
    Answer SelectAnswer(int row, const char* op, const char* value, QStringList* offered = nullptr)
    {
        return [this, row, op, value, offered](QDialog& d) {
            auto* c = dynamic_cast<CFilterConditionsDlg*>(&d);
            EXPECT_NE(c, nullptr);
            if (!c)
                return 0;
            for (int k = 0; offered && k < c->FilterBox()->count(); ++k)
                *offered << c->FilterBox()->itemText(k);
            c->FieldList()->selectRow(row);
            m_answers.push_front([op, value](QDialog& s) { return apply_test::AnswerStatement(s, op, value); });
            c->OnSetStatement();
            static_cast<QDialog*>(c)->accept();
            return c->result();
        };
    }
    std::string LastMessage() const { return m_prompt.asked.empty() ? std::string() : m_prompt.asked.back().text; }

    std::deque<Answer> m_answers;
    ModalHook m_previous;
};

TEST_F(QueryResultTools, FindSaveAndCopyActOnTheResultsLines)
{
    RunToResult();
    EXPECT_EQ(m_view->ShownKind(), 1);   // a new tab opens on the matched lines
    // All Lines clicked: every line of the source.
    QPushButton* all = nullptr;
    for (QPushButton* b : m_view->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("All Lines"))
            all = b;
    ASSERT_NE(all, nullptr);
    all->click();
    EXPECT_EQ(m_view->ShownKind(), 3);
    m_prompt.asked.clear();
    m_view->OnRoutedCommand(CQueryView::ID_RESULT_FIND_NEXT, {});
    EXPECT_EQ(LastMessage(), "No previous search");

    m_answers = {FindAnswer("HELLO27")};
    m_view->OnRoutedCommand(CQueryView::ID_RESULT_FIND, {});
    EXPECT_TRUE(m_answers.empty());
    EXPECT_EQ(m_view->HitLines()->List().SelectedRow(), 27);
    EXPECT_EQ(m_view->Tools().SearchedTexts(), std::vector<std::string>{"HELLO27"});
    m_answers = {RunsToItsEnd()};
    m_view->OnRoutedCommand(CQueryView::ID_RESULT_FIND_NEXT, {});
    EXPECT_EQ(LastMessage(), "Not Found");

    // A tab change forgets the last search.
    m_view->SelectTab(1);
    m_view->SelectTab(2);
    m_prompt.asked.clear();
    m_view->OnRoutedCommand(CQueryView::ID_RESULT_FIND_NEXT, {});
    EXPECT_EQ(LastMessage(), "No previous search");

    // Copy: the selected line's text; without a selection the clipboard stays.
    QApplication::clipboard()->setText("before");
    m_view->HitLines()->clearSelection();
    m_view->OnRoutedCommand(CQueryView::ID_RESULT_COPY, {});
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    m_view->HitLines()->selectRow(3);
    m_view->OnRoutedCommand(CQueryView::ID_RESULT_COPY, {});
    EXPECT_EQ(QApplication::clipboard()->text().trimmed(), "x a=1 b=1 c=3 msg=hello3");

    // Save: the matched lines, behind a progress dialog.
    const std::string saved = (m_folder.path() / "saved.log").string();
    const FileDialogHook before = InstallFileDialogHook([&](const FileDialogRequest& r) -> std::optional<QString> {
        EXPECT_EQ(r.caption, "Save log file to");
        return QString::fromStdString(saved);
    });
    m_answers = {RunsToItsEnd(), [&](QDialog& d) {
                     // The written file is offered as a reference log; Cancel.
                     EXPECT_EQ(d.windowTitle(), "Add file to the current configuration ?");
                     return 0;
                 }};
    m_view->OnRoutedCommand(CQueryView::ID_RESULT_SAVE, {});
    InstallFileDialogHook(before);
    EXPECT_TRUE(m_answers.empty());
    EXPECT_EQ(m_view->ShownKind(), 1);   // the save shows what it writes
    std::ostringstream expected;
    for (int i = 0; i < 30; i += 3)
        expected << "x a=1 b=1 c=" << i << " msg=hello" << i << "\n";
    std::ifstream in(saved, std::ios::binary);
    std::ostringstream written;
    written << in.rdbuf();
    EXPECT_EQ(written.str(), expected.str());
}

TEST_F(QueryResultTools, SelectResultFiltersTheMatchedLinesIntoANewTab)
{
    // Messages wider than the list: its lines scroll to the right.
    {
        std::ofstream out(m_log, std::ios::binary);
        for (int i = 0; i < 30; ++i)
            out << "x a=" << (i % 3 == 0) << " b=1 c=" << i << " msg=hello" << i << std::string(200, 'o') << "\n";
    }
    RunToResult();
    // The user scrolled the result's lines to the right.
    QScrollBar* across = m_view->HitLines()->horizontalScrollBar();
    QApplication::processEvents();
    ASSERT_GT(across->maximum(), 0);
    across->setValue(across->maximum() / 2);
    QStringList offered;
    m_answers = {SelectAnswer(3, ">=", "15", &offered), ApplyRunsToItsEnd()};   // C >= 15
    m_view->OnRoutedCommand(CQueryView::ID_RESULT_SELECT, {});
    EXPECT_TRUE(m_answers.empty());
    // The new tab opens at its first line and column.
    QApplication::processEvents();
    EXPECT_EQ(across->value(), 0);
    EXPECT_EQ(m_view->HitLines()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(offered, QStringList{"(NoType)->kv"});
    ASSERT_EQ(m_view->TabCount(), 4);
    EXPECT_EQ(m_view->CurrentTab(), 3);
    ASSERT_EQ(m_view->ResultRuns().size(), 2u);
    const int32_t run = m_view->ResultRuns()[1];
    EXPECT_TRUE(m_view->SetOfRun(run));
    EXPECT_EQ(m_view->HitLines()->List().GetLineCount(1, run), 5);   // c = 15, 18, 21, 24, 27

    // A cancelled select adds nothing; the statement is offered again.
    int marks = -1;
    m_view->SelectTab(2);
    m_view->ShowLineSet(1);
    m_answers = {[&marks](QDialog& d) {
        auto* c = dynamic_cast<CFilterConditionsDlg*>(&d);
        marks = c ? c->Conditions().CountStatements() : -1;
        d.reject();
        return d.result();
    }};
    m_view->OnRoutedCommand(CQueryView::ID_RESULT_SELECT, {});
    EXPECT_EQ(marks, 1);
    EXPECT_EQ(m_view->TabCount(), 4);
}

TEST_F(QueryResultTools, DataMappingShowsTheCapturedValuesAndSelectsOverThem)
{
    RunToResult();
    Modules().isFieldMapped = [](const std::string&, const std::string& field, const std::string&) {
        return field == "C";
    };
    // After a tab change, before any button acted, Select does nothing.
    m_view->SelectTab(1);
    m_view->SelectTab(2);
    m_prompt.asked.clear();
    m_view->OnRoutedCommand(CQueryView::ID_RESULT_SELECT, {});
    EXPECT_TRUE(m_prompt.asked.empty());

    ASSERT_TRUE(m_view->DataMappingButton()->isEnabled());
    m_view->DataMappingButton()->click();
    EXPECT_EQ(m_view->ShownKind(), 4);
    EXPECT_TRUE(m_view->FieldResults()->isVisible());
    EXPECT_FALSE(m_view->HitLines()->isVisible());
    EXPECT_EQ(m_view->FieldResults()->GetRowCount(), 10);
    EXPECT_EQ(m_view->FieldResults()->model()->headerData(3, Qt::Horizontal).toString(), "C (mapped)");

    // Text searches do not reach field values.
    m_answers = {FindAnswer("x", false)};
    m_view->OnRoutedCommand(CQueryView::ID_RESULT_FIND, {});
    EXPECT_EQ(LastMessage(), "This functionality is not available on input data");
    // Field values are not saved as lines: Save Fields to File opens over the result.
    QString saveCaption;
    m_answers = {[&saveCaption](QDialog& d) {
        EXPECT_NE(qobject_cast<CSaveFieldsDlg*>(&d), nullptr);
        saveCaption = d.windowTitle();
        return static_cast<int>(QDialog::Rejected);
    }};
    m_view->OnRoutedCommand(CQueryView::ID_RESULT_SAVE, {});
    EXPECT_TRUE(m_answers.empty());
    EXPECT_EQ(saveCaption, "Save Fields to File");

    // Select Mapping lists the mapped field as text.
    QString cFormat;
    int mode = 0;
    m_answers = {[&](QDialog& d) {
        auto* c = dynamic_cast<CFilterConditionsDlg*>(&d);
        EXPECT_NE(c, nullptr);
        if (!c)
            return 0;
        mode = c->Mode();
        cFormat = c->FieldList()->item(3, 1)->text();
        d.reject();
        return d.result();
    }};
    m_view->OnRoutedCommand(CQueryView::ID_RESULT_SELECT, {});
    EXPECT_EQ(mode, APPLY_SELECT_MAPPING);
    EXPECT_EQ(cFormat, "String");
    EXPECT_EQ(m_view->TabCount(), 3);

    // A select over the values: C, a text now, containing "2" (c = 12, 21, 24, 27).
    m_answers = {SelectAnswer(3, "CONTAINS", "2"), ApplyRunsToItsEnd()};
    m_view->OnRoutedCommand(CQueryView::ID_RESULT_SELECT, {});
    EXPECT_TRUE(m_answers.empty());
    ASSERT_EQ(m_view->TabCount(), 4);
    EXPECT_TRUE(m_view->TabText(3).startsWith("Select Data Mapping - "));
    EXPECT_EQ(m_view->ShownKind(), 4);
    EXPECT_EQ(m_view->FieldResults()->GetRowCount(), 4);
    m_view->SelectTab(2);

    // Back to the lines.
    m_view->ShowLineSet(2);
    EXPECT_FALSE(m_view->FieldResults()->isVisible());
    EXPECT_EQ(m_view->HitLines()->List().GetLineSet(), 2);
}

TEST_F(QueryResultTools, ViewGraphAndSummaryOpenTheirDialogsOverTheResult)
{
    RunToResult();
    ASSERT_TRUE(m_view->ViewGraphButton()->isEnabled());
    ASSERT_TRUE(m_view->SummaryButton()->isEnabled());
    bool graph = false;
    m_answers = {[&graph](QDialog& d) {
        graph = qobject_cast<CViewGraphDlg*>(&d) != nullptr;
        return static_cast<int>(QDialog::Rejected);
    }};
    m_view->ViewGraphButton()->click();
    EXPECT_TRUE(m_answers.empty());
    EXPECT_TRUE(graph);

    int stream = -1;
    m_answers = {[&stream](QDialog& d) {
        auto* summary = qobject_cast<CSummaryDlg*>(&d);
        EXPECT_NE(summary, nullptr);
        if (summary)
            stream = summary->GetStreamIndex();
        return static_cast<int>(QDialog::Rejected);
    }};
    m_view->SummaryButton()->click();
    EXPECT_TRUE(m_answers.empty());
    EXPECT_EQ(stream, 0);
}

TEST_F(QueryResultTools, SummaryOfTwoStreamsAsksForTheStreamUnlessFieldValuesAreShown)
{
    // A over kv OR B over kv2: both formats read every line, so the result has two streams.
    QueryDefinition q;
    q.source = kSourceFileTag + m_log;
    q.statements = {Stmt(QREL_WHERE, "A", 1, QOP_EQUAL, "1"), Stmt(QREL_OR, "B", 1, QOP_EQUAL, "1", "", 0, 0, "kv2")};
    m_view->ApplyQuery(q, "Two formats");
    ASSERT_EQ(m_view->Runs().Count(), 1u);
    QPushButton* ok = WaitForTheRun();
    ok->click();
    ASSERT_EQ(m_view->CurrentTab(), 2);
    ASSERT_EQ(m_view->SetOfRun(m_view->ResultRuns()[0])->StreamCount(), 2);

    int asked = 0;
    Modules().chooseResultStream = [&asked](const CaptureSet&) {
        ++asked;
        return 1;
    };
    int stream = -1;
    const auto summaryAnswer = [&stream](QDialog& d) {
        auto* summary = qobject_cast<CSummaryDlg*>(&d);
        EXPECT_NE(summary, nullptr);
        if (summary)
            stream = summary->GetStreamIndex();
        return static_cast<int>(QDialog::Rejected);
    };
    m_answers = {summaryAnswer};
    m_view->SummaryButton()->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(stream, 1);

    // The field values show the stream chosen for them; the summary takes it without asking.
    m_view->DataMappingButton()->click();
    EXPECT_EQ(asked, 2);
    stream = -1;
    m_answers = {summaryAnswer};
    m_view->SummaryButton()->click();
    EXPECT_TRUE(m_answers.empty());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(stream, 1);

    // A cancelled choice opens nothing.
    m_view->ShowLineSet(1);
    Modules().chooseResultStream = [](const CaptureSet&) { return -1; };
    m_view->SummaryButton()->click();
    Modules().chooseResultStream = nullptr;
}

TEST_F(QueryViewTest, AnySourceIsNamedThroughTheSourceChooser)
{
    QueryDefinition q;
    q.source = kSourceAnyTag;
    q.statements = {Stmt(QREL_WHERE, "A", 1, QOP_EQUAL, "1")};
    std::string chosenType = "FILE";
    int asked = 0;
    CQueryView::SetSourceChooser([&](QWidget*, std::string& type, std::string& name) {
        ++asked;
        if (chosenType.empty())
            return false;   // Cancel
        type = chosenType;
        name = m_log;
        return true;
    });
    m_view->ApplyQuery(q, "Any");
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(m_view->Runs().Count(), 1u);
    QPushButton* ok = WaitForTheRun();
    ok->click();
    ASSERT_EQ(m_view->ResultRuns().size(), 1u);
    EXPECT_EQ(m_view->HitLines()->List().GetLineCount(1, m_view->ResultRuns()[0]), 10);

    // Cancel starts nothing and says nothing; a type the console does not know is refused.
    m_prompt.asked.clear();
    chosenType.clear();
    m_view->ApplyQuery(q, "Any");
    EXPECT_TRUE(m_prompt.asked.empty());
    chosenType = "SOCKET";
    m_view->ApplyQuery(q, "Any");
    ASSERT_FALSE(m_prompt.asked.empty());
    EXPECT_EQ(m_prompt.asked.back().text, "Unknown source type");
    EXPECT_EQ(asked, 3);
    CQueryView::SetSourceChooser(nullptr);
    EXPECT_EQ(m_view->Runs().Count(), 1u);
}

// Stored queries opened from the list by a double click: the form shows the
// source, the filter type and the first statement's log format they were made
// with, a method LAST stays LAST, and a source the configuration does not hold
// is said and left out of the source list.
TEST_F(QueryViewTest, DoubleClickedQueryShowsWhatItWasMadeWith)
{
    for (const char* name : {"(NoType)->aa", "web->access"})
        g_god.get("Logs")["Filters"].push_back()["Name"].set_str(name);
    struct Stored {
        const char* name;
        std::string source;
        int32_t method;
    };
    const Stored stored[] = {
        {"last_file", std::string(kSourceFileTag) + m_log, QMETHOD_LAST},
        {"unknown_tag", "[XYZ] something", QMETHOD_FIRST},
        {"gone_collect", std::string(kSourceCollectTag) + "no_such_collect", QMETHOD_ALL},
    };
    for (const Stored& q : stored) {
        QueryDefinition d;
        d.method = q.method;
        d.rcount = q.method == QMETHOD_ALL ? 0 : 4;
        d.source = q.source;
        QueryStatement s = Stmt(QREL_WHERE, "B", 1, QOP_EQUAL, "1");
        s.equiptype = "(NoType)";
        s.logs = "kv";
        d.statements = {s};
        WriteQueryDefinition(d, g_god.get("requester")[q.name]);
    }
    m_view->OnUpdate();
    auto open = [this](const char* name) {
        const int row = Row(name);
        ASSERT_GE(row, 0) << name;
        QTableWidget* list = m_view->QueryList();
        const QPoint at = list->visualItemRect(list->item(row, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        ASSERT_EQ(m_view->CurrentTab(), 1) << name;
    };

    m_prompt.asked.clear();
    open("last_file");
    EXPECT_TRUE(m_prompt.asked.empty());
    EXPECT_EQ(m_view->SourceTypeCombo()->currentIndex(), QSRC_FILE);
    EXPECT_EQ(m_view->SourceCombo()->currentText().toStdString(), m_log);
    // The first statement's alias (NoType) selects the second filter type.
    EXPECT_EQ(m_view->FilterTypeCombo()->currentIndex(), 1);
    EXPECT_EQ(m_view->FilterTypeCombo()->currentText(), "(NO TYPE)");
    ASSERT_TRUE(m_view->FilterList()->currentItem());
    EXPECT_EQ(m_view->FilterList()->currentItem()->text(), "(NoType)->kv");
    EXPECT_EQ(m_view->FilterList()->count(), 2);
    EXPECT_EQ(m_view->MethodCombo()->currentText(), "LAST");
    EXPECT_EQ(m_view->OccurrencesEdit()->text(), "4");
    EXPECT_TRUE(m_view->OccurrencesEdit()->isEnabled());
    m_view->OnRoutedCommand(CQueryView::ID_FORM_SAVE, {});
    EXPECT_EQ(ReadQueryDefinition(*g_god.find_child("requester")->find_child("last_file")).method, QMETHOD_LAST);
    EXPECT_EQ(ReadQueryDefinition(*g_god.find_child("requester")->find_child("last_file")).rcount, 4);
    EXPECT_EQ(m_view->QueryList()->item(Row("last_file"), 1)->text(), "LAST");

    // A new query offers ALL and FIRST again.
    m_view->OnRoutedCommand(CQueryView::ID_QUERY_NEW, {});
    EXPECT_EQ(m_view->MethodCombo()->count(), 2);
    EXPECT_EQ(m_view->FilterTypeCombo()->currentIndex(), 0);

    for (const char* name : {"unknown_tag", "gone_collect"}) {
        m_prompt.asked.clear();
        m_view->OnRoutedCommand(CQueryView::ID_QUERY_NEW, {});
        m_view->SelectTab(0);
        open(name);
        ASSERT_EQ(m_prompt.asked.size(), 1u) << name;
        EXPECT_EQ(m_prompt.asked.back().text, "Source not found in current configuration");
        EXPECT_EQ(m_prompt.asked.back().caption, "Tessaron");
        EXPECT_EQ(m_view->SourceCombo()->findText("no_such_collect"), -1);
        EXPECT_EQ(m_view->SourceCombo()->findText("something"), -1);
        EXPECT_EQ(m_view->SourceCombo()->currentText(), "") << name;
        // The rest of the query is there.
        EXPECT_EQ(m_view->NameEdit()->text().toStdString(), name);
        EXPECT_EQ(m_view->StatementList()->rowCount(), 1);
        ASSERT_TRUE(m_view->FilterList()->currentItem());
        EXPECT_EQ(m_view->FilterList()->currentItem()->text(), "(NoType)->kv");
    }
}

// A stored query whose log file was removed says so, naming the file, when it
// is opened and when it is applied, from the form and from the list.
TEST_F(QueryViewTest, AQueryWhoseFileIsGoneNamesTheFileAtLoadAndApply)
{
    const std::string gone = (m_folder.path() / "gone.log").string();
    QueryDefinition d;
    d.source = std::string(kSourceFileTag) + gone;
    QueryStatement s = Stmt(QREL_WHERE, "B", 1, QOP_EQUAL, "1");
    s.equiptype = "(NoType)";
    s.logs = "kv";
    d.statements = {s};
    WriteQueryDefinition(d, g_god.get("requester")["gone_file"]);
    m_view->OnUpdate();
    const int row = Row("gone_file");
    ASSERT_GE(row, 0);
    QTableWidget* list = m_view->QueryList();
    const QPoint at = list->visualItemRect(list->item(row, 0)).center();
    const std::string named = "The file \"" + gone + "\" is not found on disk";

    m_prompt.asked.clear();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(m_view->CurrentTab(), 1);
    ASSERT_EQ(m_prompt.asked.size(), 1u);
    EXPECT_NE(m_prompt.asked[0].text.find(named), std::string::npos) << m_prompt.asked[0].text;

    m_prompt.asked.clear();
    m_view->OnRoutedCommand(CQueryView::ID_FORM_APPLY, {});
    ASSERT_EQ(m_prompt.asked.size(), 1u);
    EXPECT_NE(m_prompt.asked[0].text.find(named), std::string::npos) << m_prompt.asked[0].text;
    EXPECT_EQ(m_view->Runs().Count(), 0u);

    m_view->SelectTab(0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(Row("gone_file"), 0)).center());
    m_prompt.asked.clear();
    m_view->OnRoutedCommand(CQueryView::ID_QUERY_APPLY, {});
    ASSERT_EQ(m_prompt.asked.size(), 1u);
    // A file that is gone is no syntax error: the message says the source file is missing.
    EXPECT_EQ(m_prompt.asked[0].text, "The source file of the query \"gone_file\" is missing\n" + named);
    EXPECT_EQ(m_view->Runs().Count(), 0u);
}

TEST_F(QueryViewTest, QueryListSortsByTheClickedColumn)
{
    for (const char* name : {"beta", "alpha", "gamma"}) {
        FillDefine(name);
        if (std::string(name) == "alpha")
            AddField("B", Stmt(1, "", 1, QOP_EQUAL, "1"));
        m_view->OnRoutedCommand(CQueryView::ID_FORM_SAVE, {});
    }
    auto names = [this] {
        QStringList out;
        for (int r = 0; r < m_view->QueryList()->rowCount(); ++r)
            out << m_view->QueryList()->item(r, 0)->text();
        return out;
    };
    EXPECT_EQ(names(), (QStringList{"alpha", "beta", "gamma"}));
    QHeaderView* header = m_view->QueryList()->horizontalHeader();
    emit header->sectionClicked(0);   // the same column: reversed
    EXPECT_EQ(names(), (QStringList{"gamma", "beta", "alpha"}));
    emit header->sectionClicked(4);   // statements, ascending; equal rows keep their order
    EXPECT_EQ(names(), (QStringList{"gamma", "beta", "alpha"}));
    emit header->sectionClicked(4);
    EXPECT_EQ(names().front(), "alpha");
    m_view->FillQueryList();   // a refill keeps the order chosen
    EXPECT_EQ(names().front(), "alpha");
}

} // namespace
