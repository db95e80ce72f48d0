// What a person composes is never dropped unasked, every form's Edit keeps the name rules of its
// New, a change that cannot be written leaves nothing changed, and every picker shows only what
// the profile may view: walked by clicks from a fresh installation.

#include "tests/console/EntryMakers.h"

#include "common/config/ConfRights.h"
#include "console/logs/LogsConfig.h"
#include "console/logs/ui/CFilterGroup.h"
#include "console/reports/ui/CDiagramItemDlg.h"
#include "console/reports/ui/CMainReportView.h"
#include "console/reports/ui/CNoteItemDlg.h"
#include "console/reports/ui/CReportDefineView.h"
#include "console/reports/ui/CTableItemDlg.h"
#include "console/results/ui/CSummary.h"
#include "console/Environment/ui/CEquipListView.h"
#include "console/Environment/ui/CEquipmentDlg.h"
#include "console/charts/ui/CGraphEditDlg.h"
#include "console/charts/ui/CGraphLV.h"
#include "console/collectors/ui/CCollectorDlg.h"
#include "console/collectors/ui/CCollectorView.h"
#include "console/alerts/ui/CAlertAction.h"
#include "console/alerts/ui/CAlertFunction.h"
#include "console/admin/ui/CServices.h"

#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <cctype>

using namespace fresh_install;

namespace {

constexpr int kReportsSlot = 33;

// The action, item and module columns of history lines ("<date>\t<who>\t<action>\t<item>\t<module>\t<text>").
std::vector<std::string> WhatLinesSay(const std::vector<std::string>& lines)
{
    std::vector<std::string> said;
    for (const std::string& line : lines) {
        size_t at = 0;
        for (int tab = 0; tab < 2 && at != std::string::npos; ++tab)
            at = line.find('\t', at + (tab ? 1 : 0));
        std::string text = at == std::string::npos ? line : line.substr(at + 1);
        if (!text.empty() && text.back() == '\t')
            text.pop_back();
        said.push_back(text);
    }
    return said;
}

// Answers No to the questions that hold `keep` (the person keeps what they compose) and, after
// each, every other question as the fixture's prompt does; records all as the fixture does.
class KeepingPrompt : public Prompt {
public:
    explicit KeepingPrompt(AnsweringPrompt& inner) : m_inner(inner) {}
    int ask(const PromptRequest& request) override
    {
        if (!keep.empty() && request.buttons != PromptButtons::Ok && request.text.find(keep) != std::string::npos) {
            m_inner.texts.push_back(request.text);
            m_inner.questions.push_back(request.text);
            return PROMPT_NO;
        }
        return m_inner.ask(request);
    }
    void notice(const PromptRequest& request) override { m_inner.notice(request); }
    std::optional<std::string> chooseFile(const std::string& c, const std::string& f, const std::string& s) override
    {
        return m_inner.chooseFile(c, f, s);
    }
    std::string keep;

private:
    AnsweringPrompt& m_inner;
};

} // namespace

class ComposedWork : public EntryMakers {
protected:
    fs::path History() const { return fs::path(m_app->ResultPath) / "history.log"; }
    std::vector<std::string> Said(size_t from) const
    {
        return WhatLinesSay(HistoryLinesOf(History(), "superusers:admin", from));
    }

    CMainReportView* Reports()
    {
        auto* view = qobject_cast<CMainReportView*>(Select(kReportsSlot));
        EXPECT_NE(view, nullptr);
        return view;
    }

    // The tab `page` of the Reports view clicked.
    void ShowReportPage(CMainReportView& view, int page)
    {
        QTabBar* tabs = view.TabControl()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
        Settle();
        ASSERT_EQ(view.GetCurPage(), page);
    }

    // Reports > New (on the list's tab), then `notes` notes added with Add Note.
    CReportDefineView* NewReportWithNotes(int notes)
    {
        CMainReportView* view = Reports();
        if (!view)
            return nullptr;
        ShowReportPage(*view, CMainReportView::PageList);
        ToolbarCommand(CMainReportView::ID_REPORT_NEW);
        CReportDefineView* define = view->DefineView();
        for (int i = 0; i < notes; ++i) {
            Then<CNoteItemDlg>([i](CNoteItemDlg& d) {
                Type(d.TitleEdit(), QStringLiteral("Note %1").arg(i + 1));
                d.NoteEdit()->setFocus();
                QTest::keyClicks(d.NoteEdit(), QStringLiteral("body"));
                Press(d, QStringLiteral("OK"));
            });
            Press(*define, QStringLiteral("Add Note"));
        }
        EXPECT_TRUE(m_script.empty()) << Texts();
        return define;
    }

    // A report of one note saved under `name` from the Define page.
    void SaveReport(const QString& name)
    {
        CReportDefineView* define = NewReportWithNotes(1);
        ASSERT_NE(define, nullptr);
        Type(define->NameBox(), name);
        ToolbarCommand(CMainReportView::ID_REPORT_SAVE);
        ASSERT_NE(Path(g_god, {"process", "Report_List", name.toUtf8().constData()}), nullptr) << Texts();
    }

    // Replaces the configuration file `name` by a folder, so that it cannot be written.
    void BlockFile(const char* name)
    {
        const fs::path file = ConfigFolder() / name;
        fs::remove(file);
        fs::create_directories(file / "blocked");
    }
    void UnblockFile(const char* name) { fs::remove_all(ConfigFolder() / name); }

    // The texts said since `from` that hold `part`.
    std::vector<std::string> SaidTexts(size_t from, const std::string& part) const
    {
        std::vector<std::string> out;
        for (size_t t = from; t < m_prompt.texts.size(); ++t)
            if (m_prompt.texts[t].find(part) != std::string::npos)
                out.push_back(m_prompt.texts[t]);
        return out;
    }
};

// Reports > Define: three notes and a comment composed, "weekly" typed in the Name box while
// "Weekly" is stored, Enter: the person is asked, naming both, and No keeps the form as it was
// composed (the typed name too); Yes then shows the stored definition.
TEST_F(ComposedWork, EnterInTheReportNameBoxAsksBeforeTheStoredReportReplacesTheForm)
{
    SaveReport(QStringLiteral("Weekly"));
    CReportDefineView* define = NewReportWithNotes(3);
    ASSERT_NE(define, nullptr);
    const QString proposed = define->NameBox()->currentText();
    define->CommentEdit()->setFocus();
    QTest::keyClicks(define->CommentEdit(), QStringLiteral("for the night shift"));
    Type(define->NameBox(), QStringLiteral("weekly"));

    KeepingPrompt keeping(m_prompt);
    keeping.keep = "being defined is not saved";
    Prompt* previous = installPrompt(&keeping);
    const size_t asked = m_prompt.questions.size();
    QTest::keyClick(define->NameBox()->lineEdit(), Qt::Key_Return);
    Settle();
    ASSERT_EQ(m_prompt.questions.size(), asked + 1) << Texts();
    const std::string question = m_prompt.questions.back();
    EXPECT_NE(question.find("\"weekly\" being defined is not saved"), std::string::npos) << question;
    EXPECT_NE(question.find("the stored report \"Weekly\""), std::string::npos) << question;
    EXPECT_EQ(define->ItemList()->rowCount(), 3);
    EXPECT_EQ(define->CommentEdit()->toPlainText(), QStringLiteral("for the night shift"));
    EXPECT_EQ(define->NameBox()->currentText(), QStringLiteral("weekly"));

    // New on the list's toolbar asks the same, and No keeps the form too.
    CMainReportView* view = Reports();
    ASSERT_NE(view, nullptr);
    ShowReportPage(*view, CMainReportView::PageList);
    ToolbarCommand(CMainReportView::ID_REPORT_NEW);
    ASSERT_EQ(m_prompt.questions.size(), asked + 2) << Texts();
    EXPECT_NE(m_prompt.questions.back().find("Replace it by a new report"), std::string::npos);
    ShowReportPage(*view, CMainReportView::PageDefine);
    EXPECT_EQ(define->ItemList()->rowCount(), 3);
    EXPECT_EQ(define->CommentEdit()->toPlainText(), QStringLiteral("for the night shift"));
    installPrompt(previous);

    // Yes: the stored definition is shown.
    QTest::keyClick(define->NameBox()->lineEdit(), Qt::Key_Return);
    Settle();
    EXPECT_EQ(define->ItemList()->rowCount(), 1);
    EXPECT_EQ(define->NameBox()->currentText(), QStringLiteral("Weekly"));
    (void)proposed;
    // Nothing composed since: Enter on a listed name loads it without a question.
    const size_t before = m_prompt.questions.size();
    Type(define->NameBox(), QStringLiteral("Weekly"));
    QTest::keyClick(define->NameBox()->lineEdit(), Qt::Key_Return);
    Settle();
    EXPECT_EQ(m_prompt.questions.size(), before) << Texts();
}

// Log off with a format edited on the Filters Define page, a Filter Result tab and a report being
// composed: one question names each of them, and No keeps the session and all of it.
TEST_F(ComposedWork, LogOffNamesEveryUnsavedDefinitionAndResult)
{
    NewLogFormat(QStringLiteral("ssh"));
    ApplyTheFormat();
    auto* logs = qobject_cast<CLogView*>(Select(kFilters));
    ASSERT_NE(logs, nullptr);
    const int tabs = logs->TabCount();
    ASSERT_GT(tabs, 2);
    // The stored format loaded in the Define page and one of its fields removed.
    logs->EditFilter("(NoType)->ssh");
    ASSERT_FALSE(logs->IsComposingFormat());
    const int fields = logs->Editor().FieldCount();
    ASSERT_GT(fields, 1);
    logs->FieldList()->selectRow(0);
    Click(logs->Button(CLogView::IDC_REMOVE_FIELD));
    ASSERT_EQ(logs->Editor().FieldCount(), fields - 1) << Texts();
    ASSERT_TRUE(logs->IsComposingFormat());
    CReportDefineView* define = NewReportWithNotes(2);
    ASSERT_NE(define, nullptr);
    Type(define->NameBox(), QStringLiteral("monthly"));

    KeepingPrompt keeping(m_prompt);
    keeping.keep = "not saved and will be lost";
    Prompt* previous = installPrompt(&keeping);
    const size_t asked = m_prompt.questions.size();
    FrameCommand(cmd::ID_CONF_LOGOFF);
    installPrompt(previous);
    ASSERT_EQ(m_prompt.questions.size(), asked + 1) << Texts();
    const std::string question = m_prompt.questions.back();
    for (const char* named : {"the log format \"(NoType)->ssh\" being defined (Filters, Define)",
                              "the result tab \"Filter Result", "the report \"monthly\" being defined (Reports, Define)"})
        EXPECT_NE(question.find(named), std::string::npos) << named << "\n" << question;
    // No: still logged in, everything where it was.
    EXPECT_EQ(m_app->m_profile, "superusers");
    EXPECT_EQ(logs->TabCount(), tabs);
    EXPECT_EQ(logs->Editor().FieldCount(), fields - 1);
    EXPECT_EQ(define->ItemList()->rowCount(), 2);

    // The format saved as it stands: no longer named.
    SaveDefinedFormat(*logs, QStringLiteral("ssh"));
    const std::vector<std::string> work = PilotdeskShell::UnsavedWorkLines();
    EXPECT_EQ(std::count_if(work.begin(), work.end(),
                            [](const std::string& l) { return l.find("(Filters, Define)") != std::string::npos; }),
              0)
        << ::testing::PrintToString(work);
}

// The summary and the mapping rule composed on their Define pages as a person does, not saved.
class ComposedDefinitions : public ComposedWork {
protected:
    // Summaries > New, the format's fields all added, `name` typed.
    CSummary* ComposeSummary(const QString& name)
    {
        auto* view = qobject_cast<CSummary*>(Select(kSummary));
        if (!view)
            return nullptr;
        ShowTab(view->TabBar(), CSummary::kListTab);
        Toolbar(QStringLiteral("New"));
        QWidget* page = view->DefinePage();
        ClickItem(page->findChild<QListWidget*>(QStringLiteral("list1997")), QStringLiteral("(NoType)->ssh"));
        Click(page->findChild<QPushButton*>(QStringLiteral("button1991")));   // Add All
        Type(page->findChild<QLineEdit*>(QStringLiteral("edit1981")), name);
        return view;
    }

    // Data Mapping > New, a format chosen, one condition added, `name` and a comment typed.
    CRules* ComposeRule(const QString& name)
    {
        auto* view = qobject_cast<CRules*>(Select(kMapping));
        if (!view)
            return nullptr;
        ShowTab(view->findChild<QTabBar*>(), 0);
        Toolbar(QStringLiteral("New"));
        CRulesDefine* page = view->Define();
        page->runConditionDialog = [this](CDataMapConditionDlg& d) { return Drive(d) == QDialog::Accepted; };
        // Typed as a person does who paused since the last rule: a search begun then is over.
        for (QComboBox* box : {page->FromCombo(), page->FilterCombo()})
            box->view()->keyboardSearch(QString());
        Choose(page->FromCombo(), QStringLiteral("ANY"));
        Choose(page->FilterCombo(), QStringLiteral("(NoType)->ssh"));
        Then<CDataMapConditionDlg>([](CDataMapConditionDlg& d) {
            TypeSampleOperand(d);
            Type(d.OutputEdit(), QStringLiteral("admin"));
            Press(d, QStringLiteral("Add"));
            Press(d, QStringLiteral("OK"));
        });
        Press(*page, QStringLiteral("Add Data Condition"));
        page->runConditionDialog = nullptr;
        Type(page->NameEdit(), name);
        Type(page->CommentEdit(), QStringLiteral("early shift"));
        return view;
    }

    static void ShowTab(QTabBar* tabs, int tab)
    {
        ASSERT_NE(tabs, nullptr);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
        Settle();
        ASSERT_EQ(tabs->currentIndex(), tab);
    }

    // Clicks the cell that reads `text` (a rule's name, not its On/Off box).
    static void ClickName(QAbstractItemView* view, const QString& text)
    {
        const int row = RowOf(view, text);
        ASSERT_GE(row, 0) << text.toStdString() << " is not listed";
        QAbstractItemModel* model = view->model();
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->data(model->index(row, c)).toString().trimmed() == text) {
                const QModelIndex at = model->index(row, c);
                view->scrollTo(at);
                view->setFocus();
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(at).center());
                Settle();
                return;
            }
    }

    static QString SummaryName(CSummary& view)
    {
        return view.DefinePage()->findChild<QLineEdit*>(QStringLiteral("edit1981"))->text();
    }

    static bool Names(const std::vector<std::string>& lines, const std::string& part)
    {
        return std::any_of(lines.begin(), lines.end(),
                           [&part](const std::string& l) { return l.find(part) != std::string::npos; });
    }
};

// Log off with a summary and a mapping rule being defined: the one question names each, and No
// keeps the session and both forms as composed. Saved as they stand, neither is named again.
TEST_F(ComposedDefinitions, LogOffNamesTheSummaryAndTheRuleBeingDefined)
{
    NewLogFormat(QStringLiteral("ssh"));
    CSummary* summaries = ComposeSummary(QStringLiteral("weekly"));
    ASSERT_NE(summaries, nullptr);
    const size_t tuples = summaries->DefinitionPage().Tuples().size();
    ASSERT_GT(tuples, 0u) << Texts();
    CRules* rules = ComposeRule(QStringLiteral("morning"));
    ASSERT_NE(rules, nullptr);
    ASSERT_EQ(rules->Define()->ConditionCount(), 1) << Texts();
    ASSERT_TRUE(m_script.empty()) << Texts();

    KeepingPrompt keeping(m_prompt);
    keeping.keep = "not saved and will be lost";
    Prompt* previous = installPrompt(&keeping);
    const size_t asked = m_prompt.questions.size();
    FrameCommand(cmd::ID_CONF_LOGOFF);
    installPrompt(previous);
    ASSERT_EQ(m_prompt.questions.size(), asked + 1) << Texts();
    const std::string question = m_prompt.questions.back();
    for (const char* named : {"the summary \"weekly\" being defined (Summaries, Define)",
                              "the mapping rule \"morning\" being defined (Data Mapping, Define)"})
        EXPECT_NE(question.find(named), std::string::npos) << named << "\n" << question;
    EXPECT_EQ(m_app->m_profile, "superusers");
    EXPECT_EQ(SummaryName(*summaries), QStringLiteral("weekly"));
    EXPECT_EQ(summaries->DefinitionPage().Tuples().size(), tuples);
    EXPECT_EQ(rules->Define()->NameEdit()->text(), QStringLiteral("morning"));
    EXPECT_EQ(rules->Define()->CommentEdit()->text(), QStringLiteral("early shift"));
    EXPECT_EQ(rules->Define()->ConditionCount(), 1);

    // Each saved from its own page: no longer named.
    Select(kSummary);
    Toolbar(QStringLiteral("Save"));
    ASSERT_NE(Path(g_god, {"process", "Summary_List", "weekly"}), nullptr) << Texts();
    Select(kMapping);
    Toolbar(QStringLiteral("Save"));
    ASSERT_NE(Path(g_god, {"process", "Rule_List", "morning"}), nullptr) << Texts();
    const std::vector<std::string> work = PilotdeskShell::UnsavedWorkLines();
    EXPECT_FALSE(Names(work, "(Summaries, Define)")) << ::testing::PrintToString(work);
    EXPECT_FALSE(Names(work, "(Data Mapping, Define)")) << ::testing::PrintToString(work);
}

// The list's Edit (a stored entry) and New, while a summary or a rule is being defined: each asks,
// naming the composed definition and what would take its place; No keeps the form as composed,
// Yes shows the stored one, and nothing is asked once nothing is composed.
TEST_F(ComposedDefinitions, EditAndNewAskBeforeTheyReplaceTheDefinitionBeingComposed)
{
    NewLogFormat(QStringLiteral("ssh"));
    NewSummary(QStringLiteral("daily"));
    NewMappingRule(QStringLiteral("night"));
    ASSERT_TRUE(m_script.empty()) << Texts();

    struct Form {
        const char* what;
        std::function<void()> compose;     // composes "weekly" on the Define page
        std::function<void()> toList;      // back to the list's tab
        QAbstractItemView* list;
        std::function<QString()> shownName;
        std::string composedWords;          // how the question names the composed definition
        std::string storedWords;            // and the stored one
        std::string newWords;               // and a new one
    };
    CSummary* summaries = qobject_cast<CSummary*>(Select(kSummary));
    CRules* rules = qobject_cast<CRules*>(Select(kMapping));
    ASSERT_NE(summaries, nullptr);
    ASSERT_NE(rules, nullptr);
    const std::vector<Form> forms = {
        {"summary", [&] { ComposeSummary(QStringLiteral("weekly")); },
         [&] {
             Select(kSummary);
             ShowTab(summaries->TabBar(), CSummary::kListTab);
         },
         summaries->SummaryList(), [&] { return SummaryName(*summaries); },
         "The summary \"weekly\" being defined is not saved.", "Replace it by the stored summary \"daily\" ?",
         "Replace it by a new summary ?"},
        {"mapping rule", [&] { ComposeRule(QStringLiteral("weekly")); },
         [&] {
             Select(kMapping);
             ShowTab(rules->findChild<QTabBar*>(), 0);
         },
         rules->List(), [&] { return rules->Define()->NameEdit()->text(); },
         "The mapping rule \"weekly\" being defined is not saved.", "Replace it by the stored rule \"daily\" ?",
         "Replace it by a new rule ?"},
    };
    const QString stored[] = {QStringLiteral("daily"), QStringLiteral("night")};
    for (size_t f = 0; f < forms.size(); ++f) {
        const Form& form = forms[f];
        SCOPED_TRACE(form.what);
        std::string storedWords = form.storedWords;
        storedWords.replace(storedWords.find("daily"), 5, stored[f].toStdString());
        form.compose();
        ASSERT_TRUE(m_script.empty()) << Texts();

        KeepingPrompt keeping(m_prompt);
        keeping.keep = "being defined is not saved";
        Prompt* previous = installPrompt(&keeping);
        const size_t asked = m_prompt.questions.size();
        form.toList();
        ClickName(form.list, stored[f]);
        Toolbar(QStringLiteral("Edit"));
        ASSERT_EQ(m_prompt.questions.size(), asked + 1) << Texts();
        EXPECT_NE(m_prompt.questions.back().find(form.composedWords), std::string::npos) << m_prompt.questions.back();
        EXPECT_NE(m_prompt.questions.back().find(storedWords), std::string::npos) << m_prompt.questions.back();
        EXPECT_EQ(form.shownName(), QStringLiteral("weekly"));

        form.toList();
        Toolbar(QStringLiteral("New"));
        ASSERT_EQ(m_prompt.questions.size(), asked + 2) << Texts();
        EXPECT_NE(m_prompt.questions.back().find(form.composedWords), std::string::npos) << m_prompt.questions.back();
        EXPECT_NE(m_prompt.questions.back().find(form.newWords), std::string::npos) << m_prompt.questions.back();
        EXPECT_EQ(form.shownName(), QStringLiteral("weekly"));
        installPrompt(previous);

        // Yes: the stored definition is shown; then, nothing composed, Edit asks nothing.
        form.toList();
        ClickName(form.list, stored[f]);
        Toolbar(QStringLiteral("Edit"));
        EXPECT_EQ(form.shownName(), stored[f]) << Texts();
        const size_t before = m_prompt.questions.size();
        form.toList();
        ClickName(form.list, stored[f]);
        Toolbar(QStringLiteral("Edit"));
        EXPECT_EQ(m_prompt.questions.size(), before) << Texts();
        EXPECT_EQ(form.shownName(), stored[f]);
    }
}

// A stored rule opened with Edit, another view visited and the rule's page shown again: Save
// keeps the rule under its own name, its comment emptied.
TEST_F(ComposedDefinitions, ARuleEditedAfterAnotherViewSavesUnderItsOwnName)
{
    NewLogFormat(QStringLiteral("ssh"));
    NewMappingRule(QStringLiteral("night"));
    ASSERT_NE(Path(g_god, {"process", "Rule_List", "night"}), nullptr) << Texts();
    auto* rules = qobject_cast<CRules*>(Select(kMapping));
    ASSERT_NE(rules, nullptr);
    ShowTab(rules->findChild<QTabBar*>(), 0);
    ClickName(rules->List(), QStringLiteral("night"));
    Toolbar(QStringLiteral("Edit"));
    ASSERT_EQ(rules->CurrentTab(), 1);
    Type(rules->Define()->CommentEdit(), QStringLiteral("late shift"));
    Select(kSummary);
    Select(kMapping);
    ASSERT_EQ(rules->CurrentTab(), 1);
    const size_t textsBefore = m_prompt.texts.size();
    const size_t historyBefore = Lines(History()).size();
    Toolbar(QStringLiteral("Save"));
    EXPECT_EQ(SaidTexts(textsBefore, ""), std::vector<std::string>{});
    EXPECT_EQ(TextAt(g_god, {"process", "Rule_List", "night", "desc"}), "late shift");
    EXPECT_EQ(Said(historyBefore), std::vector<std::string>{"Modify\tnight\tData Mapping"});
}

// Save Filter on a format named "semi": the name box holds "semi" selected, so "semix" typed is
// the name, not "semisemix".
TEST_F(ComposedWork, FilterSaveTypedNameReplacesTheProposedOne)
{
    NewLogFormat(QStringLiteral("semi"));
    auto* view = qobject_cast<CLogView*>(Select(kFilters));
    ASSERT_NE(view, nullptr);
    QString typed;
    Then<CFilterSaveDlg>([&typed](CFilterSaveDlg& d) {
        EXPECT_EQ(d.NameEdit()->text(), QStringLiteral("semi"));
        QTest::keyClicks(d.NameEdit(), QStringLiteral("semix"));
        typed = d.NameEdit()->text();
        Press(d, QStringLiteral("Cancel"));
    });
    Click(view->Button(CLogView::IDC_SAVE_FILTER));
    EXPECT_EQ(typed, QStringLiteral("semix"));
}

// The installation's results folder holds one temporary folder, "tmp", never "Tmp" beside it.
TEST_F(ComposedWork, TheResultsHoldOneTemporaryFolder)
{
    const fs::path res = m_app->ResultPath;
    EXPECT_TRUE(fs::is_directory(res / "tmp"));
    EXPECT_FALSE(fs::exists(res / "Tmp"));
    EXPECT_EQ(fs::path(m_app->RealConfigPath).filename(), "tmp");
}

// Signatures: New and Edit refuse the same names (another's in any case, empty, a leading blank, a
// separator), with the same words, and change nothing; an emptied comment is saved empty.
TEST_F(ComposedWork, ASignaturesEditKeepsTheNameRulesOfItsNew)
{
    NewLogFormat(QStringLiteral("ssh"));
    NewSignature(QStringLiteral("Web"));
    NewSignature(QStringLiteral("Mail"));
    // A comment to clear later.
    auto* list = qobject_cast<CFilterGroup*>(Select(kSignatures));
    ASSERT_NE(list, nullptr);
    Then<CSignatureDlg>([](CSignatureDlg& d) {
        Type(d.CommentEdit(), QStringLiteral("web servers"));
        Press(d, QStringLiteral("OK"));
    });
    ClickRow(list->List(), QStringLiteral("Web"));
    Toolbar(QStringLiteral("Edit"));
    ASSERT_EQ(logsconf::SignatureValue("Web", "Comment"), "web servers") << Texts();

    struct Case {
        const char* typed;
        const char* words;
    };
    const std::vector<Case> cases = {
        {"web", "Signature \"web\" already exists. Please choose another name."},
        {"MAIL", "Signature \"MAIL\" already exists. Please choose another name."},
        {"", "Please enter a Signature name"},
        {" lead", "First character in Signature name should not be a blank"},
        {"a;b", "Character ',' or ';' in Signature name should not be used"},
    };
    const std::vector<std::string> namesBefore = logsconf::SignatureNames();
    for (const Case& c : cases) {
        for (const bool edit : {false, true}) {
            SCOPED_TRACE(std::string(c.typed) + (edit ? " (Edit of Web)" : " (New)"));
            const size_t textsBefore = m_prompt.texts.size();
            const size_t historyBefore = Lines(History()).size();
            Select(kSignatures);
            Then<CSignatureDlg>([&c, edit](CSignatureDlg& d) {
                Type(d.NameEdit(), QString::fromUtf8(c.typed));
                if (!edit) {
                    QListWidget* available = d.findChildren<QListWidget*>().front();
                    ClickItem(available, available->item(0)->text());
                    Press(d, QStringLiteral("Add  >>"));
                }
                Press(d, QStringLiteral("OK"));
                EXPECT_TRUE(d.isVisible());   // refused: the dialog stays open
                Press(d, QStringLiteral("Cancel"));
            });
            if (edit) {
                ClickRow(list->List(), QStringLiteral("Web"));
                Toolbar(QStringLiteral("Edit"));
            } else {
                Toolbar(QStringLiteral("New"));
            }
            ASSERT_TRUE(m_script.empty()) << Texts();
            EXPECT_EQ(SaidTexts(textsBefore, ""), std::vector<std::string>{c.words});
            EXPECT_EQ(logsconf::SignatureNames(), namesBefore);
            EXPECT_EQ(Lines(History()).size(), historyBefore);
        }
    }

    // The comment emptied and OK: saved empty.
    Then<CSignatureDlg>([](CSignatureDlg& d) {
        Type(d.CommentEdit(), QString());
        Press(d, QStringLiteral("OK"));
    });
    ClickRow(list->List(), QStringLiteral("Web"));
    Toolbar(QStringLiteral("Edit"));
    EXPECT_EQ(logsconf::SignatureValue("Web", "Comment"), "");
    EXPECT_EQ(logsconf::SignatureNames(), namesBefore);
}

// Every form with a New and an Edit: each Edit refuses the names its New refuses with the same
// words (empty, a leading blank, a list separator, and where New refuses it another entry's name
// in another case), the form staying open and nothing stored or recorded; an emptied comment is
// saved empty. (Signatures have their own walk above.)
TEST_F(ComposedDefinitions, EveryFormsEditRefusesTheNamesItsNewRefuses)
{
    NewLogFormat(QStringLiteral("ssh"));
    auto keys = [](std::initializer_list<const char*> at) {
        std::set<std::string> names;
        if (const GodNode* list = Path(g_god, at); list && list->smp_map())
            for (const auto& entry : *list->smp_map())
                names.insert(entry.first);
        return names;
    };
    auto equipment = [this] { return qobject_cast<CEquipListView*>(Select(kEquipment)); };
    auto typesTab = [&](int tab) {
        QTabBar* tabs = equipment()->findChild<QTabBar*>();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
        Settle();
    };
    const fs::path root = m_root;
    auto graphFile = [root](int n) { return QString::fromStdString((root / ("g" + std::to_string(n) + ".grf")).string()); };

    struct Form {
        const char* what;
        // New with `name` typed (`n` makes its other fields unique); `ok` says whether the dialog closed.
        std::function<void(const QString& name, int n, bool& closed)> add;
        // Edit of "Web" with `name` typed and the comment set to `comment` (null: left as it is).
        std::function<void(const QString& name, const QString* comment, bool& closed)> edit;
        std::function<std::set<std::string>()> names;
        std::function<std::string()> webComment;   // null: the form has no comment
        std::vector<const char*> refused;           // the names its New refuses
    };
    // Presses OK; Cancel when the dialog stayed open.
    auto finish = [](QDialog& d, bool& closed) {
        Press(d, QStringLiteral("OK"));
        closed = !d.isVisible();
        if (!closed)
            Press(d, QStringLiteral("Cancel"));
    };
    const std::vector<Form> forms = {
        {"graph",
         [&](const QString& name, int n, bool& closed) {
             Select(kGraphs);
             m_nextFile = graphFile(n).toStdString();
             std::ofstream(m_nextFile) << "";
             Then<CGraphEditDlg>([&, name](CGraphEditDlg& d) {
                 Type(d.NameEdit(), name);
                 Press(d, QStringLiteral("Browse"));
                 Type(d.CommentEdit(), QStringLiteral("graph ") + name);
                 finish(d, closed);
             });
             Toolbar(QStringLiteral("New"));
         },
         [&](const QString& name, const QString* comment, bool& closed) {
             auto* graphs = qobject_cast<CGraphLV*>(Select(kGraphs));
             ClickRow(graphs->List(), QStringLiteral("Web"));
             Then<CGraphEditDlg>([&, name, comment](CGraphEditDlg& d) {
                 Type(d.NameEdit(), name);
                 if (comment)
                     Type(d.CommentEdit(), *comment);
                 finish(d, closed);
             });
             Toolbar(QStringLiteral("Edit"));
         },
         [&] { return keys({"graph", "Graph_List"}); },
         [] { return TextAt(g_god, {"graph", "Graph_List", "Web", "Comment"}); },
         {"", " lead", "a;b", "MAIL", "web"}},
        {"equipment",
         [&](const QString& name, int n, bool& closed) {
             Select(kEquipment);
             Then<CEquipmentDlg>([&, name, n](CEquipmentDlg& d) {
                 Type(d.NameEdit(), name);
                 Type(d.AddressEdit(), QStringLiteral("127.0.1.%1").arg(n));
                 Type(d.PortEdit(), QStringLiteral("514"));
                 Type(d.CommentEdit(), QStringLiteral("equipment ") + name);
                 finish(d, closed);
             });
             Toolbar(QStringLiteral("New"));
         },
         [&](const QString& name, const QString* comment, bool& closed) {
             ClickRow(equipment()->EquipmentList(), QStringLiteral("Web"));
             Then<CEquipmentDlg>([&, name, comment](CEquipmentDlg& d) {
                 Type(d.NameEdit(), name);
                 if (comment)
                     Type(d.CommentEdit(), *comment);
                 finish(d, closed);
             });
             Toolbar(QStringLiteral("Edit"));
         },
         [&] { return keys({"environment", "Equip_List"}); },
         [] { return TextAt(g_god, {"environment", "Equip_List", "Web", "Comment"}); },
         {"", " lead", "a;b", "MAIL"}},
        {"equipment type",
         [&](const QString& name, int n, bool& closed) {
             Select(kEquipment);
             typesTab(1);
             Then<CEquipmentTypeDlg>([&, name, n](CEquipmentTypeDlg& d) {
                 Type(d.NameEdit(), name);
                 Type(d.AliasEdit(), QStringLiteral("alias%1").arg(n));
                 finish(d, closed);
             });
             Toolbar(QStringLiteral("New"));
             typesTab(0);
         },
         [&](const QString& name, const QString*, bool& closed) {
             Select(kEquipment);
             typesTab(1);
             ClickRow(equipment()->TypeList(), QStringLiteral("Web"));
             Then<CEquipmentTypeDlg>([&, name](CEquipmentTypeDlg& d) {
                 Type(d.NameEdit(), name);
                 finish(d, closed);
             });
             Toolbar(QStringLiteral("Edit"));
             typesTab(0);
         },
         [&] { return keys({"environment", "Admin_List"}); },
         nullptr,
         {"", " lead", "a;b", "MAIL"}},
        {"collector",
         [&](const QString& name, int n, bool& closed) {
             Select(kCollectors);
             Then<CCollectorDlg>([&, name, n](CCollectorDlg& d) {
                 Type(d.NameEdit(), name);
                 Type(d.AddressEdit(), QStringLiteral("127.0.2.%1").arg(n));
                 Type(d.CommentEdit(), QStringLiteral("collector ") + name);
                 finish(d, closed);
             });
             Toolbar(QStringLiteral("New"));
         },
         [&](const QString& name, const QString* comment, bool& closed) {
             auto* view = qobject_cast<CCollectorView*>(Select(kCollectors));
             ClickRow(view->List(), QStringLiteral("Web"));
             Then<CCollectorDlg>([&, name, comment](CCollectorDlg& d) {
                 Type(d.NameEdit(), name);
                 if (comment)
                     Type(d.CommentEdit(), *comment);
                 finish(d, closed);
             });
             Toolbar(QStringLiteral("Edit"));
         },
         [&] { return keys({"environment", "Collector_List"}); },
         [] { return TextAt(g_god, {"environment", "Collector_List", "Web", "Comment"}); },
         {"", " lead", "a;b"}},
        // The Define pages: Save, and the page goes back to the list once the definition is saved.
        {"summary definition",
         [&](const QString& name, int, bool& closed) {
             CSummary* view = ComposeSummary(name);
             ASSERT_NE(view, nullptr);
             Type(view->DefinePage()->findChild<QLineEdit*>(QStringLiteral("edit1983")), QStringLiteral("daily"));
             Toolbar(QStringLiteral("Save"));
             closed = view->TabBar()->currentIndex() == CSummary::kListTab;
         },
         [&](const QString& name, const QString* comment, bool& closed) {
             auto* view = qobject_cast<CSummary*>(Select(kSummary));
             ShowTab(view->TabBar(), CSummary::kListTab);
             ClickRow(view->SummaryList(), QStringLiteral("Web"));
             Toolbar(QStringLiteral("Edit"));
             Type(view->DefinePage()->findChild<QLineEdit*>(QStringLiteral("edit1981")), name);
             if (comment)
                 Type(view->DefinePage()->findChild<QLineEdit*>(QStringLiteral("edit1983")), *comment);
             Toolbar(QStringLiteral("Save"));
             closed = view->TabBar()->currentIndex() == CSummary::kListTab;
         },
         [&] { return keys({"process", "Summary_List"}); },
         [] { return TextAt(g_god, {"process", "Summary_List", "Web", "comment"}); },
         {"", " lead", "a;b"}},
        {"mapping rule",
         [&](const QString& name, int, bool& closed) {
             CRules* view = ComposeRule(name);
             ASSERT_NE(view, nullptr);
             Toolbar(QStringLiteral("Save"));
             closed = view->CurrentTab() == 0;
         },
         [&](const QString& name, const QString* comment, bool& closed) {
             auto* view = qobject_cast<CRules*>(Select(kMapping));
             ShowTab(view->findChild<QTabBar*>(), 0);
             ClickName(view->List(), QStringLiteral("Web"));
             Toolbar(QStringLiteral("Edit"));
             Type(view->Define()->NameEdit(), name);
             if (comment)
                 Type(view->Define()->CommentEdit(), *comment);
             Toolbar(QStringLiteral("Save"));
             closed = view->CurrentTab() == 0;
         },
         [&] { return keys({"process", "Rule_List"}); },
         [] { return TextAt(g_god, {"process", "Rule_List", "Web", "desc"}); },
         {"", " lead", "a;b"}},
        {"service",
         [&](const QString& name, int n, bool& closed) {
             Select(kServices);
             Then<CServiceDlg>([&, name, n](CServiceDlg& d) {
                 Type(d.NameEdit(), name);
                 Type(d.PortEdit(), QString::number(40000 + n));
                 finish(d, closed);
             });
             Toolbar(QStringLiteral("New"));
         },
         [&](const QString& name, const QString*, bool& closed) {
             auto* view = qobject_cast<CServices*>(Select(kServices));
             ClickName(view->List(), QStringLiteral("Web"));
             Then<CServiceDlg>([&, name](CServiceDlg& d) {
                 Type(d.NameEdit(), name);
                 finish(d, closed);
             });
             Toolbar(QStringLiteral("Edit"));
         },
         [&] {
             std::set<std::string> names;
             auto* view = qobject_cast<CServices*>(Select(kServices));
             for (int r = 0; r < view->List()->rowCount(); ++r)
                 if (const QTableWidgetItem* item = view->List()->item(r, 0))
                     names.insert(item->text().toStdString());
             return names;
         },
         nullptr,
         {"", " lead", "a;b"}},
        {"function",
         [&](const QString& name, int, bool& closed) {
             auto* view = qobject_cast<CAlertFunction*>(Select(kFunctions));
             ShowTab(view->Tabs(), 0);
             Toolbar(QStringLiteral("New"));
             Type(view->NameEdit(), name);
             Toolbar(QStringLiteral("Save"));
             closed = Path(g_god, {"alert", "functions", name.toUtf8().constData()}) != nullptr;
         },
         [&](const QString& name, const QString*, bool& closed) {
             auto* view = qobject_cast<CAlertFunction*>(Select(kFunctions));
             ShowTab(view->Tabs(), 0);
             ClickName(view->List(), QStringLiteral("Web"));
             Toolbar(QStringLiteral("Edit"));
             Type(view->NameEdit(), name);
             Toolbar(QStringLiteral("Save"));
             closed = Path(g_god, {"alert", "functions", name.toUtf8().constData()}) != nullptr;
         },
         [&] { return keys({"alert", "functions"}); },
         nullptr,
         {"", "a;b", "MAIL"}},
        {"action",
         [&](const QString& name, int, bool& closed) {
             auto* view = qobject_cast<CAlertAction*>(Select(kActions));
             ShowTab(view->Tabs(), 0);
             NewMailAction(name);
             closed = Path(g_god, {"alert", "actions", name.toUtf8().constData()}) != nullptr;
         },
         [&](const QString& name, const QString*, bool& closed) {
             auto* view = qobject_cast<CAlertAction*>(Select(kActions));
             ShowTab(view->Tabs(), 0);
             ClickName(view->List(), QStringLiteral("Web"));
             Toolbar(QStringLiteral("Edit"));
             Type(view->NameEdit(), name);
             Toolbar(QStringLiteral("Save"));
             closed = Path(g_god, {"alert", "actions", name.toUtf8().constData()}) != nullptr;
         },
         [&] { return keys({"alert", "actions"}); },
         nullptr,
         {"", "a;b", "MAIL"}},
        {"report",
         [&](const QString& name, int, bool& closed) {
             ShowReportPage(*Reports(), CMainReportView::PageList);
             NewReport(name);
             closed = !name.isEmpty() && Path(g_god, {"process", "Report_List", name.toUtf8().constData()}) != nullptr;
         },
         [&](const QString& name, const QString*, bool& closed) {
             CMainReportView* view = Reports();
             ShowReportPage(*view, CMainReportView::PageList);
             ClickRow(view->List()->List(), QStringLiteral("Web"));
             Toolbar(QStringLiteral("Edit"));
             Type(view->DefineView()->NameBox(), name);
             Toolbar(QStringLiteral("Save"));
             closed = !name.isEmpty() && Path(g_god, {"process", "Report_List", name.toUtf8().constData()}) != nullptr;
         },
         [&] { return keys({"process", "Report_List"}); },
         nullptr,
         {"", "a;b"}},
    };

    int unique = 10;
    for (const Form& form : forms) {
        SCOPED_TRACE(form.what);
        for (const char* stored : {"Web", "Mail"}) {
            bool closed = false;
            form.add(QString::fromUtf8(stored), unique++, closed);
            ASSERT_TRUE(closed) << Texts();
            ASSERT_TRUE(m_script.empty()) << Texts();
        }
        const std::set<std::string> namesBefore = form.names();
        ASSERT_EQ(namesBefore.count("Web"), 1u) << ::testing::PrintToString(namesBefore);
        for (const char* typed : form.refused) {
            SCOPED_TRACE(std::string("typed \"") + typed + "\"");
            std::vector<std::string> said[2];
            for (const bool edit : {false, true}) {
                const size_t textsBefore = m_prompt.texts.size();
                const size_t historyBefore = Lines(History()).size();
                bool closed = true;
                if (edit)
                    form.edit(QString::fromUtf8(typed), nullptr, closed);
                else
                    form.add(QString::fromUtf8(typed), unique++, closed);
                ASSERT_TRUE(m_script.empty()) << Texts();
                EXPECT_FALSE(closed) << (edit ? "Edit" : "New") << " closed its dialog";
                // The question before a page's New or Edit replaces the refused definition aside.
                for (std::string& text : SaidTexts(textsBefore, ""))
                    if (text.find("being defined is not saved") == std::string::npos)
                        said[edit].push_back(std::move(text));
                EXPECT_EQ(said[edit].size(), 1u) << (edit ? "Edit" : "New") << ": " << ::testing::PrintToString(said[edit]);
                EXPECT_EQ(form.names(), namesBefore) << (edit ? "Edit" : "New");
                EXPECT_EQ(Lines(History()).size(), historyBefore)
                    << (edit ? "Edit" : "New") << ::testing::PrintToString(Said(historyBefore));
            }
            // The same words, but for a capital letter: each form keeps its own texts (equipment's
            // Edit asks for "an Equipment name" where its New asks for "an equipment name").
            for (std::vector<std::string>& words : said)
                for (std::string& text : words)
                    std::transform(text.begin(), text.end(), text.begin(),
                                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            EXPECT_EQ(said[1], said[0]) << "Edit says other words than New";
        }
        if (form.webComment) {
            ASSERT_FALSE(form.webComment().empty());
            const QString empty;
            bool closed = false;
            form.edit(QStringLiteral("Web"), &empty, closed);
            EXPECT_TRUE(closed) << Texts();
            EXPECT_EQ(form.webComment(), "") << "an emptied comment is kept";
            EXPECT_EQ(form.names(), namesBefore);
        }
    }
}

// While the process file cannot be written: a report saved, a summary definition deleted. Each is
// said once with the file, recorded once as its attempt, and leaves the memory, the list and the
// files as they were.
TEST_F(ComposedWork, ASaveOrDeleteThatCannotBeWrittenChangesNothing)
{
    NewLogFormat(QStringLiteral("ssh"));
    NewSummary(QStringLiteral("daily"));
    SaveReport(QStringLiteral("Weekly"));
    BlockFile("tsr_job.gcf");
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* words;
        const char* attempt;
    };
    const std::vector<Case> cases = {
        {"a new report saved",
         [&] {
             CReportDefineView* define = NewReportWithNotes(1);
             Type(define->NameBox(), QStringLiteral("Monthly"));
             ToolbarCommand(CMainReportView::ID_REPORT_SAVE);
         },
         "is not saved.", "Create Attempt"},
        {"a stored report saved again",
         [&] {
             CReportDefineView* define = NewReportWithNotes(2);
             Type(define->NameBox(), QStringLiteral("Weekly"));
             ToolbarCommand(CMainReportView::ID_REPORT_SAVE);
         },
         "is not saved.", "Modify Attempt"},
        {"a summary definition deleted",
         [&] {
             auto* view = qobject_cast<CSummary*>(Select(kSummary));
             ASSERT_NE(view, nullptr);
             ClickRow(view->SummaryList(), QStringLiteral("daily"));
             Toolbar(QStringLiteral("Delete"));
         },
         "is not deleted.", "Delete Attempt"},
    };
    const std::string file = (ConfigFolder() / "tsr_job.gcf").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string processBefore = ValuesOf(*Path(g_god, {"process"}));
        const auto filesBefore = InstallBytes(m_install);
        const size_t historyBefore = Lines(History()).size();
        const size_t textsBefore = m_prompt.texts.size();
        c.act();
        m_script.clear();
        const std::vector<std::string> failures = SaidTexts(textsBefore, "could not be written");
        ASSERT_EQ(failures.size(), 1u) << Texts();
        EXPECT_EQ(failures[0].rfind("The configuration file could not be written: " + file + "\n", 0), 0u) << failures[0];
        EXPECT_NE(failures[0].find(c.words), std::string::npos) << failures[0];
        const std::vector<std::string> said = Said(historyBefore);
        ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
        EXPECT_EQ(said[0].rfind(std::string(c.attempt) + "\t", 0), 0u) << said[0];
        EXPECT_EQ(ValuesOf(*Path(g_god, {"process"})), processBefore);
        const auto filesAfter = InstallBytes(m_install);
        EXPECT_EQ(filesAfter.at("cfg/TessaronConfiguration.gcf"), filesBefore.at("cfg/TessaronConfiguration.gcf"));
    }
    // The lists show what is stored.
    auto* summaries = qobject_cast<CSummary*>(Select(kSummary));
    ASSERT_NE(summaries, nullptr);
    EXPECT_GE(RowOf(summaries->SummaryList(), QStringLiteral("daily")), 0);
    EXPECT_EQ(Path(g_god, {"process", "Report_List", "Monthly"}), nullptr);
    UnblockFile("tsr_job.gcf");
}

// A saved summary whose folder holds what the delete does not expect (a folder of its own) is
// deleted whole: gone from the list and the disk, recorded once as deleted, never listed with
// its results gone.
TEST_F(ComposedWork, ASavedSummaryIsDeletedWholeOrNotAtAll)
{
    NewLogFormat(QStringLiteral("ssh"));
    ApplyTheFormat();
    SaveResultAsSummary(QStringLiteral("daily"));
    const fs::path folder = fs::path(m_app->ResultPath) / "Summaries" / "daily";
    ASSERT_TRUE(fs::exists(folder / "sum.gcf"));
    fs::create_directories(folder / "notes");
    std::ofstream(folder / "notes" / "kept.txt") << "x";
    auto* view = qobject_cast<CSummary*>(Select(kSummary));
    ASSERT_NE(view, nullptr);
    const size_t historyBefore = Lines(History()).size();
    const size_t textsBefore = m_prompt.texts.size();
    ClickRow(view->SummaryList(), QStringLiteral("daily"));
    Toolbar(QStringLiteral("Delete"));
    EXPECT_EQ(SaidTexts(textsBefore, "Cannot delete"), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_LT(RowOf(view->SummaryList(), QStringLiteral("daily")), 0);
    const std::vector<std::string> said = Said(historyBefore);
    ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
    EXPECT_EQ(said[0].rfind("Delete\tdaily", 0), 0u) << said[0];
    // Nothing hidden is listed in its place.
    for (const auto& e : fs::directory_iterator(folder.parent_path()))
        EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
}

// Entries made first, then a profile that may change everything but "Secret", "SecretSum" and
// their likes (level 0 on them): logged in as that profile, the pickers offer none of them.
TEST_F(ComposedWork, EveryPickerOffersOnlyWhatTheProfileMayView)
{
    NewLogFormat(QStringLiteral("ssh"));
    NewSummary(QStringLiteral("OpenSum"));
    NewSummary(QStringLiteral("SecretSum"));
    SaveReport(QStringLiteral("Open"));
    SaveReport(QStringLiteral("Secret"));
    MakeProfileBy(QStringLiteral("partial"), [](const QString&, const QString&) { return 2; });
    MakeMember(QStringLiteral("part1"), QStringLiteral("partial"));
    LogInAs("part1");
    ASSERT_EQ(m_app->m_profile, "partial") << Texts();
    // The rights list has no boxes for reports and summaries, and a start drops a level 0 there
    // (conf_DropStrayZeroLevels): Modify on their lists and level 0 on "Secret" and "SecretSum"
    // are given in the session's configuration, as a configuration imported with them holds them.
    ASSERT_NE(Path(g_god, {"process", "Report_List", "Secret"}), nullptr);
    ASSERT_NE(Path(g_god, {"process", "Summary_List", "SecretSum"}), nullptr);
    g_god["process"]["Report_List"].set_right("partial", 2);
    g_god["process"]["Summary_List"].set_right("partial", 2);
    g_god["process"]["Report_List"]["Secret"].set_right("partial", 0);
    g_god["process"]["Summary_List"]["SecretSum"].set_right("partial", 0);

    CMainReportView* view = Reports();
    ASSERT_NE(view, nullptr);
    // The list hides them: the pickers follow it.
    EXPECT_LT(RowOf(view->List()->List(), QStringLiteral("Secret")), 0);
    EXPECT_GE(RowOf(view->List()->List(), QStringLiteral("Open")), 0);
    ShowReportPage(*view, CMainReportView::PageList);
    ToolbarCommand(CMainReportView::ID_REPORT_NEW);
    CReportDefineView* define = view->DefineView();
    QStringList names;
    for (int i = 0; i < define->NameBox()->count(); ++i)
        names << define->NameBox()->itemText(i);
    EXPECT_TRUE(names.contains(QStringLiteral("Open"))) << names.join(',').toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("Secret"))) << names.join(',').toStdString();
    // Typed and Enter: not loaded.
    Type(define->NameBox(), QStringLiteral("Secret"));
    QTest::keyClick(define->NameBox()->lineEdit(), Qt::Key_Return);
    Settle();
    EXPECT_EQ(define->ItemList()->rowCount(), 0);

    const auto summariesOffered = [](SummaryItemDlg& d) {
        // Definitions are offered under "Definition".
        for (QRadioButton* radio : d.findChildren<QRadioButton*>())
                if (radio->text() == QStringLiteral("Definition") && radio->isEnabled() && !radio->isChecked())
                    Click(radio);
        QStringList offered;
        for (int i = 0; i < d.SummaryBox()->count(); ++i)
            offered << d.SummaryBox()->itemText(i);
        return offered;
    };
    QStringList diagram, table;
    Then<CDiagramItemDlg>([&](CDiagramItemDlg& d) {
        diagram = summariesOffered(d);
        Press(d, QStringLiteral("Cancel"));
    });
    Press(*define, QStringLiteral("Add Diagram"));
    Then<CTableItemDlg>([&](CTableItemDlg& d) {
        table = summariesOffered(d);
        Press(d, QStringLiteral("Cancel"));
    });
    Press(*define, QStringLiteral("Add Table"));
    for (const QStringList* offered : {&diagram, &table}) {
        EXPECT_TRUE(offered->contains(QStringLiteral("OpenSum"))) << offered->join(',').toStdString();
        EXPECT_FALSE(offered->contains(QStringLiteral("SecretSum"))) << offered->join(',').toStdString();
    }
}

// Graph Edit under the same name: the comment typed and a new data file browsed are what the graph
// list, its entry and the graph file hold after OK (the graph then reads the new file), said
// nothing against, recorded once as a Modify.
TEST_F(ComposedWork, GraphEditUnderTheSameNameAppliesWhatItSays)
{
    NewLogFormat(QStringLiteral("ssh"));
    ApplyTheFormat();
    NewChart(QStringLiteral("fwchart"));
    const fs::path grf = fs::path(m_app->ResultPath) / "Charts" / "fwchart" / "[Filter Event].grf";
    ASSERT_TRUE(fs::exists(grf));
    const fs::path other = fs::path(m_root) / "other.grf";
    fs::copy_file(grf, other);
    // The graph reads a file of its own: the chart copy's side files name the chart's graph.
    const fs::path first = fs::path(m_root) / "first.grf";
    fs::copy_file(grf, first);
    auto* graphs = qobject_cast<CGraphLV*>(Select(kGraphs));
    ASSERT_NE(graphs, nullptr);
    m_nextFile = first.string();
    Then<CGraphEditDlg>([](CGraphEditDlg& d) {
        Type(d.NameEdit(), QStringLiteral("g1"));
        Press(d, QStringLiteral("Browse"));
        Type(d.CommentEdit(), QStringLiteral("first"));
        Choose(d.TypeBox(), QStringLiteral("Event graph"));
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("New"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    ASSERT_EQ(TextAt(g_god, {"graph", "Graph_List", "g1", "Comment"}), "first") << Texts();

    const size_t historyBefore = Lines(History()).size();
    const size_t textsBefore = m_prompt.texts.size();
    m_nextFile = other.string();
    bool closed = false;
    Then<CGraphEditDlg>([&closed](CGraphEditDlg& d) {
        Type(d.CommentEdit(), QStringLiteral("second"));
        Press(d, QStringLiteral("Browse"));
        Press(d, QStringLiteral("OK"));
        closed = !d.isVisible();
    });
    ClickRow(graphs->List(), QStringLiteral("g1"));
    Toolbar(QStringLiteral("Edit"));
    EXPECT_TRUE(closed) << Texts();
    EXPECT_EQ(std::vector<std::string>(m_prompt.texts.begin() + long(textsBefore), m_prompt.texts.end()),
              std::vector<std::string>{});
    EXPECT_EQ(TextAt(g_god, {"graph", "Graph_List", "g1", "Comment"}), "second");
    EXPECT_EQ(TextAt(g_god, {"graph", "Graph_List", "g1", "File"}), other.string());
    EXPECT_GE(RowOf(graphs->List(), QStringLiteral("second")), 0);
    EXPECT_LT(RowOf(graphs->List(), QStringLiteral("first")), 0);
    // Written where the next start reads it.
    const std::string graphFile = InstallBytes(m_install).at("cfg/tsr_graph.gcf");
    EXPECT_NE(graphFile.find("second"), std::string::npos);
    EXPECT_NE(graphFile.find("other.grf"), std::string::npos);
    const std::vector<std::string> said = Said(historyBefore);
    ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
    EXPECT_EQ(said[0].rfind("Modify\tg1", 0), 0u) << said[0];
}
