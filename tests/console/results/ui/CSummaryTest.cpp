// The summaries view over a real capture: a temporary result in a new tab,
// Save As into a summary folder, the summary list, reopening, tuples, Copy,
// closing and deleting.
#include "common/config/GodGlobals.h"
#include "common/logformat/LogFormat.h"
#include "common/platform/Prompt.h"
#include "console/frame/MainStatus.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"
#include "console/results/SummaryFolder.h"
#include "console/results/SummaryRun.h"
#include "console/results/ui/CSummary.h"
#include "console/results/ui/CSaveFieldsDlg.h"
#include "console/results/ui/FieldResultListCtrl.h"
#include "console/results/ui/CSummaryDlg.h"
#include "console/results/ui/CSummarySaveAsDlg.h"
#include "console/results/ui/ResultGridCtrl.h"
#include "console/results/ui/ResultGridModel.h"
#include "tests/support/ScratchResultFolder.h"
#include "../SummaryTestFiles.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QPushButton>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QFontMetrics>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

namespace {

// The fixture builds one small capture of four lines and runs two COUNT tuples over it, Host first
// and Source second, before the view exists. The tests then drive the view or a dialog through its
// own commands and compare the lists, the prompts and the files on disk. Messages go to a scripted
// prompt and modal dialogs can go to a hook, so a test can read what was asked and answer it in
// advance. The configuration tree, the module hooks and the dialog hooks are shared by the
// process, so what a test changes there must be put back.
class CSummaryTest : public ::testing::Test {
protected:
    // The order matters here. The configuration and the result folder are set first, then the
    // capture is written and closed, then the tuples are run over it, and only then is the view
    // created. The tests that call ShowTemporaryResult rely on that run having ended as Done.
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        g_god.clear();
        // The definition holds nothing but a comment and a source type. That is enough for it to
        // be listed as a row, but opening it gives "Error reading configuration", which a later
        // test relies on. Adding keys here would change that test.
        g_god["process"]["Summary_List"]["weekly"]["comment"].set_str("a definition");
        g_god["process"]["Summary_List"]["weekly"]["src_type"].set_int(3);
        CaptureSet::SetDefaultResultFolder(scratch.path());
        std::snprintf(format.Name, sizeof format.Name, "(NoType)->web");
        AddField("Host", FF_VARIABLE_STRING);
        AddField("Source", FF_IPV4);
        set.SetResultFolder(scratch.path());
        set.Start("Filter Result - 0");
        stream = set.AddStream(&format, false);
        ASSERT_NE(stream, nullptr);
        stream->SetSourceName("/var/log/web.log");
        const char* hosts[] = {"b.example", "a.example", "b.example", "b.example"};
        for (int i = 0; i < 4; ++i)
            AddLine(i + 1, hosts[i], 0x0A000001u + static_cast<uint32_t>(i % 2));
        // The run below opens the capture by its path, so writing has to be finished before it
        // starts.
        set.CloseFiles();
        // Field numbers start at 1 for the format's first field. In the dialogs' field lists row 0
        // is "[Filter Event]", so a field's number there is also its row. The order of this loop
        // makes Host tuple 0 and Source tuple 1.
        for (int32_t field : {1, 2}) {
            TupleSpec t(1);
            t.SetFieldIndex(0, field);
            t.SetCaptureColumn(0, field);
            t.SetFieldName(0, field == 1 ? "Host" : "Source");
            t.SetFunctionName("COUNT");
            tuples.AddTuple(t);
        }
        SummaryRunRequest request;
        request.capturePath = stream->CapturePath().string();
        request.tuples = tuples;
        ThreadWorker worker(MakeSummaryRunBody(request));
        worker.Start();
        // Joining the worker makes the run complete before its state is read, so nothing later in
        // a test has to wait for results.
        worker.Join();
        ASSERT_EQ(worker.State(), WorkerState::Done) << worker.ErrorText();
        view = std::make_unique<CSummary>();
        view->resize(900, 400);
        view->OnInitialUpdate();
        view->show();
    }
    // The view and the field list go first, since both were opened on the stream or its files and
    // the set is cleared after them. The empty hook removes a lambda that a test may have
    // installed, so the next test starts with the ordinary handling of dialogs.
    void TearDown() override
    {
        view.reset();
        fieldValues.reset();
        set.Clear();
        g_god.clear();
        InstallModalHook({});
    }
    // The field-value list over the capture, as the Data Mapping view opens it.
    FieldResultListCtrl& FieldValues()
    {
        // Built on first use and kept for the rest of the test, so a later call returns the same
        // list and cache. Column 0 is the line number and belongs to no field, which is why the
        // fields start at column 1 and only they are passed to AddColumn.
        if (!fieldValues) {
            fieldValues = std::make_unique<FieldResultListCtrl>();
            fieldValues->InsertColumn(0, "Line #", 68, Qt::AlignRight);
            fieldValues->SetResultName(format.Name);
            int column = 1;
            for (const auto& f : defs) {
                fieldValues->InsertColumn(column++, f->Name, 100);
                fieldValues->AddColumn({f->num_id, f->Format, f->Name});
            }
            fieldValues->OpenResult(stream->CapturePath().string());
            fieldValues->SetItemCount(fieldValues->GetRowCount());
        }
        return *fieldValues;
    }
    // Appends a field to the format's linked list. The definitions are held by pointer, so their
    // addresses stay the same when the vector grows and the raw next and head links remain valid.
    // Calls must come before AddStream, which is given the finished format.
    void AddField(const char* name, int fmt)
    {
        defs.push_back(std::make_unique<FieldDef>());
        std::snprintf(defs.back()->Name, sizeof defs.back()->Name, "%s", name);
        defs.back()->Format = fmt;
        if (defs.size() > 1)
            defs[defs.size() - 2]->next = defs.back().get();
        format.head = defs.front().get();
    }
    void AddLine(int32_t number, const char* host, uint32_t source)
    {
        // The time is set on the event, yet the format has no date or time field. That is why the
        // copied row in the first test reads "(no time in the log)" in place of two times.
        auto line = std::make_unique<ParsedLine>();
        line->event.eventTime = 1700000000 + number;
        line->count = 2;
        const char* texts[2] = {host, "10.0.0.1"};
        const int32_t values[2] = {0, static_cast<int32_t>(source)};
        for (int i = 0; i < 2; ++i) {
            FieldValue& v = line->values[i];
            std::snprintf(v.Name, sizeof v.Name, "%s", defs[static_cast<size_t>(i)]->Name);
            v.format = defs[static_cast<size_t>(i)]->Format;
            v.text = texts[i];
            v.length = static_cast<int32_t>(std::strlen(texts[i]));
            v.value = values[i];
        }
        stream->AddEvent(line.get(), 2);
        stream->WriteRecord(number, line.get(), 2);
    }
    // Reads the displayed text of one column from the model, top to bottom, so the result reflects
    // the sorting and the tuple shown at that moment.
    QStringList Column(int c) const
    {
        QStringList out;
        ResultGridModel* model = view->Grid()->Model();
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->index(r, c).data().toString();
        return out;
    }
    // Joins the first two columns as "name/type", for example "weekly/Definition", so one
    // comparison checks the names, the types and the order of the rows.
    QStringList Rows() const
    {
        QStringList out;
        for (int r = 0; r < view->SummaryList()->topLevelItemCount(); ++r)
            out << view->SummaryList()->topLevelItem(r)->text(0) + "/" + view->SummaryList()->topLevelItem(r)->text(1);
        return out;
    }
    // Goes to the list tab before choosing the row, because the view's commands act on the tab
    // that is current. A name that is not listed leaves the current item as it was, so a misspelt
    // name shows up only in the checks that follow.
    void SelectRow(const QString& name)
    {
        view->SelectTab(CSummary::kListTab);
        for (int r = 0; r < view->SummaryList()->topLevelItemCount(); ++r)
            if (view->SummaryList()->topLevelItem(r)->text(0) == name)
                view->SummaryList()->setCurrentItem(view->SummaryList()->topLevelItem(r));
    }

    // Members are destroyed in reverse order, so the folder, declared first, outlasts the set and
    // the view that have files in it. The prompt likewise outlives the guard that refers to it.
    tess_test::ScratchResultFolder scratch{"summaryview"};
    ScriptedPrompt prompt;
    PromptGuard guard{prompt};
    LogFormat format;
    std::vector<std::unique_ptr<FieldDef>> defs;
    CaptureSet set;
    // Points into the capture set and is not owned here, so it must not be used after set.Clear().
    CaptureStream* stream = nullptr;
    TupleList tuples;
    std::unique_ptr<CSummary> view;
    std::unique_ptr<FieldResultListCtrl> fieldValues;
};

TEST_F(CSummaryTest, TemporaryResultSaveAsReopenAndDelete)
{
    view->ShowTemporaryResult(*stream, tuples);
    // The view starts with two fixed tabs, the list and the definition page. A result therefore
    // opens at index 2, and entry 0 of ResultTabs() is the tab at index 2.
    ASSERT_EQ(view->TabBar()->count(), 3);
    EXPECT_EQ(view->TabBar()->tabText(2), "[New Summary]");
    EXPECT_TRUE(view->Grid()->isVisible());
    // Rows in the order of the ids, first seen first.
    EXPECT_EQ(Column(1), (QStringList{"b.example", "a.example"}));
    EXPECT_EQ(Column(2), (QStringList{"3", "1"}));
    // The same capture again: still one result tab.
    view->ShowTemporaryResult(*stream, tuples);
    EXPECT_EQ(view->TabBar()->count(), 3);

    // Moves from the Host tuple to the Source tuple of the same result. The tab stays, only the
    // rows in the grid change.
    view->OnNextTuple();
    EXPECT_EQ(Column(1), (QStringList{"10.0.0.1", "10.0.0.2"}));
    view->OnNextTuple();   // the last tuple stays
    EXPECT_EQ(view->ResultTabs()[0].tuple, 1);
    view->Grid()->ShowRow(0);
    view->OnCopyToClipboard();
    // The format holds no date or time: the events say the log gives none.
    EXPECT_EQ(QApplication::clipboard()->text(), "1 10.0.0.1 2 50.00 (no time in the log) (no time in the log)");
    view->OnPreviousTuple();

    // Stands in for the user in the Save As dialog by filling in both texts and calling accept()
    // directly. A dialog of another type fails the cast and is run in the normal way.
    InstallModalHook([](QDialog& dlg) {
        auto* save = qobject_cast<CSummarySaveAsDlg*>(&dlg);
        if (save == nullptr)
            return dlg.exec();
        save->NameEdit()->setText("daily");
        save->CommentEdit()->setText("by host");
        save->accept();
        return static_cast<int>(QDialog::Accepted);
    });
    view->OnSaveResultAs();
    EXPECT_EQ(view->TabBar()->tabText(2), "daily");
    EXPECT_EQ(view->TabBar()->currentIndex(), CSummary::kListTab);
    // The definition comes before the saved result, so "daily" is row 1 in the two checks that
    // follow.
    EXPECT_EQ(Rows(), (QStringList{"weekly/Definition", "daily/Result"}));
    EXPECT_EQ(view->SummaryList()->topLevelItem(1)->text(2), "by host");
    EXPECT_EQ(view->SummaryList()->topLevelItem(1)->text(6), "2");

    // A definition's name is refused for a saved summary.
    view->SelectTab(2);
    // Saving has moved the view to the list tab, so the result tab was selected again for this
    // second save. The hook now gives a name that is already taken by a definition, although no
    // summary folder of that name exists.
    InstallModalHook([](QDialog& dlg) {
        auto* save = qobject_cast<CSummarySaveAsDlg*>(&dlg);
        save->NameEdit()->setText("weekly");
        save->accept();
        // Accepted is returned whatever accept() made of the name. The checks after the save are
        // thus on the message and on the disk, where no folder may appear, and not on the dialog's
        // return value.
        return static_cast<int>(QDialog::Accepted);
    });
    view->OnSaveResultAs();
    EXPECT_EQ(prompt.asked.back().text, "Summary weekly already exists");
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "Summaries" / "weekly"));

    // Closing the tab and opening the saved summary from the list.
    view->CloseResultTab(2);
    // Only the two fixed tabs are left. The saved files stay on disk, which is what lets the next
    // steps open the summary again from its row.
    EXPECT_EQ(view->TabBar()->count(), 2);
    SelectRow("daily");
    view->OnShowResult();
    ASSERT_EQ(view->TabBar()->count(), 3);
    EXPECT_EQ(view->TabBar()->tabText(2), "daily");
    EXPECT_EQ(Column(1), (QStringList{"b.example", "a.example"}));
    SelectRow("daily");
    view->OnShowResult();
    EXPECT_EQ(view->TabBar()->count(), 3) << "an open summary is selected, not opened twice";

    // Deleting it closes its tab and removes the folder.
    SelectRow("daily");
    // Answers are scripted before the call that asks, because OnDeleteSummary puts its question
    // while it runs and needs the reply at once.
    prompt.answers = {PROMPT_YES};
    view->OnDeleteSummary();
    EXPECT_EQ(prompt.asked.back().caption, "Confirm Summary Delete");
    EXPECT_EQ(view->TabBar()->count(), 2);
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "Summaries" / "daily"));
    EXPECT_EQ(Rows(), (QStringList{"weekly/Definition"}));
}

// Where a mapping rule rewrites a counted field, the result tab says whether
// its counts are of the mapped values or of the values as captured.
TEST_F(CSummaryTest, ResultTabSaysWhichValuesItCounted)
{
    // The hook is shared by the whole process, so the previous one is kept and put back on the
    // test's last line.
    const auto previous = Modules().isFieldMapped;
    // Claims a rule for one exact combination of filter, field and source. Host matches it and
    // Source does not, so the tooltip must name the first and leave out the second.
    Modules().isFieldMapped = [](const std::string& filter, const std::string& field, const std::string& source) {
        return filter == "(NoType)->web" && field == "Host" && source == "/var/log/web.log";
    };
    // The tuples made in SetUp carry no filter or source name, and the rule above is matched by
    // those names. They are set on a copy, so the fixture's list stays as the run used it.
    TupleList named = tuples;
    named.SetFilterName("(NoType)->web");
    named.SetSourceName("/var/log/web.log");
    view->ShowTemporaryResult(*stream, named);
    ASSERT_EQ(view->TabBar()->count(), 3);
    const QString said = view->TabBar()->tabToolTip(2);
    EXPECT_TRUE(said.contains("\"Host\" as captured")) << said.toStdString();
    EXPECT_TRUE(said.contains("Data Mapping")) << said.toStdString();
    EXPECT_FALSE(said.contains("Source")) << said.toStdString();
    // The rows are still the captured hosts, in line with the "as captured" in the tooltip.
    EXPECT_EQ(Column(1), (QStringList{"b.example", "a.example"}));

    // No rule on its fields: nothing to say.
    Modules().isFieldMapped = [](const std::string&, const std::string&, const std::string&) { return false; };
    view->ShowTemporaryResult(*stream, named);
    // Showing the same capture reuses the tab at index 2, so this also checks that the earlier
    // tooltip is cleared and does not linger from the first call.
    EXPECT_EQ(view->TabBar()->tabToolTip(2), "");
    Modules().isFieldMapped = previous;
}

// A result tab's header clicked twice sorts the rows one way then the other; Keep Sort then
// stores that order and says which order it kept.
TEST_F(CSummaryTest, KeepSortSaysWhichOrderItKept)
{
    view->ShowTemporaryResult(*stream, tuples);
    ASSERT_EQ(view->TabBar()->count(), 3);
    ResultGridCtrl* grid = view->Grid();
    grid->runModal = [](QDialog& dlg) { return dlg.exec(); };
    QHeaderView* header = grid->horizontalHeader();
    // Clicks the middle of a header section. The position is taken in viewport coordinates, as the
    // event is sent to the viewport, and the middle keeps clear of the section's edges, where a
    // press would start resizing the column.
    auto click = [&](int column) {
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, header->height() / 2));
    };
    // One step is the header clicks to make, the hosts expected afterwards and the message
    // expected from Keep Sort. The steps run on the same grid and build on each other. Clicking
    // column 1 once gives a, b. Clicking column 2 twice sorts the counts first as 1, 3 and then as
    // 3, 1, which puts b.example on top again.
    struct Step {
        std::vector<int> clicks;
        QStringList hosts;
        const char* said;
    } steps[] = {
        {{}, {"b.example", "a.example"}, "The result \"[New Summary]\" now keeps its rows in the order shown."},
        {{1}, {"a.example", "b.example"},
         "The result \"[New Summary]\" now keeps its rows by Host Values, ascending."},
        {{2, 2}, {"b.example", "a.example"},
         "The result \"[New Summary]\" now keeps its rows by COUNT Results, descending."},
    };
    // The result of tuple 0 lies beside the capture under the capture's stem with "_0.bin" added.
    // Host is tuple 0, so this is the file that Keep Sort has to rewrite.
    const std::string file =
        (stream->CapturePath().parent_path() / (stream->CapturePath().stem().string() + "_0.bin")).string();
    for (const Step& step : steps) {
        for (int column : step.clicks)
            click(column);
        EXPECT_EQ(Column(1), step.hosts);
        // Cleared in each step, so that exactly one message is expected and asked[0] belongs to
        // this step.
        prompt.asked.clear();
        EXPECT_TRUE(view->OnRoutedCommand(117, {}));   // the toolbar's Keep Sort
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, step.said);
        // Checked a second time, after the command, because storing the order must not move the
        // rows on screen.
        EXPECT_EQ(Column(1), step.hosts);
        // The file holds the rows in the order shown.
        const auto rows = summary_test::ResultFileRows(file, 1);
        ASSERT_EQ(rows.size(), 2u) << file;
        // The first row's count tells which host the file has on top: 3 stands for b.example and 1
        // for a.example.
        EXPECT_EQ(rows[0][1], step.hosts[0] == "b.example" ? 3 : 1);
    }
}

TEST_F(CSummaryTest, ListRowsAndMessages)
{
    // A folder without a description is listed as "Unknown", while one whose name begins with a
    // dot is left out of the list.
    std::filesystem::create_directories(scratch.path() / "Summaries" / "broken");
    std::filesystem::create_directories(scratch.path() / "Summaries" / ".hidden");
    view->RefreshSummaryList();
    EXPECT_EQ(Rows(), (QStringList{"weekly/Definition", "broken/Unknown"}));
    EXPECT_EQ(view->SummaryList()->topLevelItem(0)->text(3), "ANY");
    view->SummaryList()->clearSelection();
    view->OnShowResult();
    EXPECT_EQ(prompt.asked.back().text, "No selected item");
    SelectRow("broken");
    view->OnShowResult();
    EXPECT_EQ(view->TabBar()->count(), 2) << "an unknown row opens nothing";
    // Without Summary_List the list keeps its rows.
    g_god["process"].erase("Summary_List");
    view->RefreshSummaryList();
    // Only the number of rows is checked here. It is still two, as many as before the definitions
    // were erased.
    EXPECT_EQ(Rows().size(), 2);
}

// The fields list shows its Formats column whole and grows when the dialog does.
TEST_F(CSummaryTest, SummaryDialogFieldsListShowsItsFormats)
{
    CSummaryDlg dlg(set, false, 0);
    dlg.show();
    // The widths are set by layout and show events, so these are processed before anything is
    // measured. The same is needed after the resize below.
    QApplication::processEvents();
    QTreeWidget* fields = dlg.FieldList();
    // A column counts as whole when it is at least as wide as its header needs and at least as
    // wide as its widest content needs. It is run both before and after the resize, since a wider
    // list must not narrow a column.
    const auto fits = [fields] {
        for (int c = 0; c < 3; ++c) {
            EXPECT_GE(fields->columnWidth(c), fields->header()->sectionSizeHint(c)) << c;
            // QTreeView declares sizeHintForColumn protected, while QAbstractItemView has it
            // public. The cast to the base class makes the call possible and still reaches the
            // tree's own version, as the function is virtual.
            EXPECT_GE(fields->columnWidth(c), static_cast<QAbstractItemView*>(fields)->sizeHintForColumn(c)) << c;
        }
    };
    fits();
    const int before = fields->width();
    dlg.resize(dlg.width() + 300, dlg.height());
    QApplication::processEvents();
    EXPECT_GT(fields->width(), before);
    fits();
}

TEST_F(CSummaryTest, SummaryDialogGeneratesAndSaves)
{
    CSummaryDlg dlg(set, false, 0);
    QTreeWidget* fields = dlg.FieldList();
    // Two fields in the format give three rows, because "[Filter Event]" comes first. Row 1 is
    // Host and row 2 is Source.
    ASSERT_EQ(fields->topLevelItemCount(), 3);
    EXPECT_EQ(fields->topLevelItem(2)->text(2), "IP Addr");
    dlg.findChild<QPushButton*>("button2048")->click();   // Generate without tuples
    EXPECT_EQ(prompt.asked.back().text, "No tuples defined");
    fields->topLevelItem(1)->setCheckState(0, Qt::Checked);
    dlg.findChild<QPushButton*>("button2040")->click();   // Add
    ASSERT_EQ(dlg.TupleListCtrl()->topLevelItemCount(), 1);
    EXPECT_EQ(dlg.TupleListCtrl()->topLevelItem(0)->text(0), "COUNT(Host)");
    // Add clears the check marks it used, so the next tuple starts from an empty choice.
    EXPECT_EQ(fields->topLevelItem(1)->checkState(0), Qt::Unchecked);

    // Save under a definition's name (another letter case): refused.
    dlg.NameBox()->setEditText("WEEKLY");
    // The existing name is "weekly" and the one typed is "WEEKLY", so the comparison of names must
    // ignore letter case.
    dlg.findChild<QPushButton*>("button2047")->click();
    EXPECT_EQ(prompt.asked.back().text, "Summary WEEKLY already exists");
    // Save under a new name: the analysis runs and the folder is written.
    dlg.NameBox()->setEditText("hosts");
    dlg.CommentEdit()->setText("per host");
    dlg.findChild<QPushButton*>("button2047")->click();
    // Saving writes the summary but does not accept the dialog. Only Generate, at the end of this
    // test, ends it with Accepted.
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(std::filesystem::exists(scratch.path() / "Summaries" / "hosts" / "sum.gcf"));
    // The dialog made a single tuple, so its result is number 0.
    EXPECT_TRUE(std::filesystem::exists(scratch.path() / "Summaries" / "hosts" / "1_0.bin"));

    // Saving again over it asks first; No keeps the dialog and the folder.
    prompt.answers = {PROMPT_NO};
    dlg.findChild<QPushButton*>("button2047")->click();
    EXPECT_EQ(prompt.asked.back().text, "There is already a summary result with this name,\ndo you want to overwrite it ?");

    dlg.findChild<QPushButton*>("button2048")->click();   // Generate
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // After Generate the caller takes the tuples from the dialog. The saves in between have left
    // the one COUNT(Host) tuple in place, with field number 1.
    ASSERT_EQ(dlg.GetTuples().GetCount(), 1);
    EXPECT_EQ(dlg.GetTuples().GetTuple(0).GetFieldIndex(0), 1);
}

TEST_F(CSummaryTest, SaveFieldsWritesOneLinePerValue)
{
    CSaveFieldsDlg dlg(set, FieldValues().Cache());
    const auto* help = dlg.findChild<QLabel*>(QStringLiteral("static1429"));
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->text().contains(QStringLiteral("\nOptionally, you can select additional information like Line #")))
        << help->text().toStdString();
    QTreeWidget* fields = dlg.FieldList();
    ASSERT_EQ(fields->topLevelItemCount(), 3);
    EXPECT_EQ(fields->topLevelItem(0)->text(0), "[Filter Event]");
    EXPECT_EQ(fields->topLevelItem(2)->text(1), "IP Addr");
    dlg.OnSave();
    EXPECT_EQ(prompt.asked.back().text, "No field defined");

    // Each pass adds the three rows of the list. Ten passes reach the limit of 30, and the
    // eleventh is refused with the message while the 30 already chosen stay.
    for (int i = 0; i < 11; ++i)
        dlg.OnAddAll();
    EXPECT_EQ(dlg.SelectedList()->topLevelItemCount(), CSaveFieldsDlg::kMaxFields);
    EXPECT_EQ(prompt.asked.back().text, "You can't have more than 30 fields in a graph");
    dlg.OnRemoveAll();

    // Source is added before Host, the reverse of their order in the format, to show that the
    // file's columns follow the order of choosing.
    fields->setCurrentItem(fields->topLevelItem(2));
    dlg.OnAdd();
    fields->setCurrentItem(fields->topLevelItem(1));
    dlg.OnAdd();
    ASSERT_EQ(dlg.SelectedList()->topLevelItemCount(), 2);
    EXPECT_EQ(dlg.SelectedList()->topLevelItem(0)->text(1), "(NoType)->web");
    // With the count chosen, each line of the file ends with the number of log lines that have its
    // combination of values.
    dlg.Option(2)->setChecked(true);   // Count
    const std::string out = (scratch.path() / "fields.log").string();
    // Answers the file dialog with a fixed path and checks how it was asked for. The hook captures
    // locals by reference, so it is removed as soon as the click has been handled.
    InstallFileDialogHook([&](const FileDialogRequest& request) {
        // A dialog that writes a file says so in its title.
        EXPECT_TRUE(request.save);
        EXPECT_EQ(request.caption, "Save log file to");
        return std::optional<QString>(QString::fromStdString(out));
    });
    auto* save = dlg.findChild<QPushButton*>(QStringLiteral("button1"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text(), "Save");
    dlg.show();
    QTest::mouseClick(save, Qt::LeftButton);
    InstallFileDialogHook({});
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    std::ifstream in(out, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Source then Host, in the order chosen; one line per combination, in the order of the lines.
    EXPECT_EQ(text, "10.0.0.1\tb.example\t2\r\n10.0.0.2\ta.example\t1\r\n10.0.0.2\tb.example\t1\r\n");
}

// Save Fields to File to a name that is a link, to a path longer than 1023 characters, then to a
// plain name: the refused save says why, keeps the dialog and offers nothing; only the file
// written is offered as a reference log.
TEST_F(CSummaryTest, SaveFieldsOffersOnlyAWrittenFileAsAReferenceLog)
{
    const auto victim = scratch.path() / "victim.log";
    // The unnamed stream is destroyed at the end of the statement, so the text is on disk before
    // the link to it is tried.
    std::ofstream(victim) << "keep me\n";
    const auto link = scratch.path() / "link.log";
    std::filesystem::create_symlink(victim, link);
    std::vector<std::string> offered;
    auto previousOffer = Modules().offerReferenceLog;
    // Records the offered paths in place of the real offer. The lambda refers to the local vector,
    // so the previous hook has to be back before the test returns.
    Modules().offerReferenceLog = [&offered](const std::string& path, const std::string&) { offered.push_back(path); };
    struct Case {
        std::filesystem::path path;
        bool written;
        std::string said;   // the refusal of a save not written
    };
    // A path longer than the save takes: said, nothing written.
    const std::filesystem::path tooLong = scratch.path() / std::string(1100, 'x');
    // The name alone has 1100 characters, so the path is over the limit of 1023 wherever the
    // scratch folder lies. The expected message is built from the real length, as the folder's
    // part of the path can vary.
    const Case cases[] = {
        {link, false, "Cannot write " + link.string() + ": a link, which is never followed"},
        {tooLong, false,
         "The path chosen is " + std::to_string(tooLong.string().size()) +
             " characters long; a path of at most 1023 characters is taken. Nothing was written: choose a shorter "
             "path."},
        {scratch.path() / "values.log", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        offered.clear();
        prompt.asked.clear();
        // A new dialog for each case, so the fields picked and the result of one save cannot
        // affect the next.
        CSaveFieldsDlg dlg(set, FieldValues().Cache());
        dlg.FieldList()->setCurrentItem(dlg.FieldList()->topLevelItem(1));
        dlg.OnAdd();
        InstallFileDialogHook(
            [&c](const FileDialogRequest&) { return std::optional<QString>(QString::fromStdString(c.path.string())); });
        dlg.show();
        QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("button1")), Qt::LeftButton);
        InstallFileDialogHook({});
        if (c.written) {
            // The text after << is evaluated only when the check fails, that is when a message
            // exists, so back() is not called on an empty list.
            EXPECT_TRUE(prompt.asked.empty()) << prompt.asked.back().text;
            EXPECT_EQ(offered, std::vector<std::string>{c.path.string()});
        } else {
            ASSERT_EQ(prompt.asked.size(), 1u);
            EXPECT_EQ(prompt.asked[0].text, c.said);
            EXPECT_TRUE(offered.empty());
            // The dialog stays open with the fields picked, to be saved elsewhere.
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_NE(dlg.result(), QDialog::Accepted);
            EXPECT_EQ(dlg.SelectedList()->topLevelItemCount(), 1);
        }
    }
    Modules().offerReferenceLog = previousOffer;
    // A file name of this length makes the lookup itself fail, and exists() without an error code
    // would throw. With one it returns false, which is the answer wanted here.
    std::error_code ec;
    EXPECT_FALSE(std::filesystem::exists(tooLong, ec));
    // Reads the file the link points to. The original text shows that the refused save did not
    // write through the link.
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me\n");
}

TEST_F(CSummaryTest, DefinitionPageSavesAndLoadsDefinitions)
{
    GodNode& filters = g_god["Logs"]["Filters"];
    filters.make_vec();
    GodNode& filter = filters.push_back();
    filter["Name"].set_str("(NoType)->web");
    filter["Data"].make_vec();
    // Three fields with three different formats. Day is the date field: the page leaves it out of
    // its list, so with "[Filter Event]" in front the list again has three rows and Source is the
    // last.
    for (auto [name, format] : {std::pair{"Host", 0}, std::pair{"Day", 4}, std::pair{"Source", 3}}) {
        GodNode& f = filter["Data"].push_back();
        f["Name"].set_str(name);
        f["Format"].set_int(format);
    }
    // New from the list: the empty definition page, no question.
    EXPECT_TRUE(view->OnRoutedCommand(120, {}));
    EXPECT_EQ(view->TabBar()->currentIndex(), CSummary::kDefineTab);
    EXPECT_TRUE(prompt.asked.empty());
    // The page's controls are found by object name, so renaming one in the page breaks these
    // lookups.
    auto* filterList = view->DefinePage()->findChild<QListWidget*>("list1997");
    ASSERT_EQ(filterList->count(), 1);
    filterList->setCurrentRow(0);
    auto* fields = view->DefinePage()->findChild<QTreeWidget*>("list1995");
    ASSERT_EQ(fields->topLevelItemCount(), 3);
    EXPECT_EQ(fields->topLevelItem(2)->text(1), "Source");
    // Both fields are checked before a single Add, which makes one tuple over the pair and not two
    // tuples of one field each.
    fields->topLevelItem(1)->setCheckState(0, Qt::Checked);
    fields->topLevelItem(2)->setCheckState(0, Qt::Checked);
    view->OnAddTuple();
    // This local name hides the fixture's tuple list for the rest of the test. Here it is the tree
    // widget of the definition page.
    auto* tuples = view->DefinePage()->findChild<QTreeWidget*>("list1989");
    ASSERT_EQ(tuples->topLevelItemCount(), 1);
    EXPECT_EQ(tuples->topLevelItem(0)->text(0), "COUNT(Host, Source)");
    // Once a tuple exists the choice of filter is locked, since the tuple's fields belong to that
    // filter.
    EXPECT_FALSE(filterList->isEnabled());

    view->OnSaveDefinition();
    EXPECT_EQ(prompt.asked.back().text, "You must enter a name");
    view->DefinePage()->findChild<QLineEdit*>("edit1981")->setText("hosts");
    view->OnSaveDefinition();
    // The definition goes into the same configuration node that feeds the list, so "hosts" appears
    // as a row at once. It is listed before "weekly", although it was added later.
    const GodNode* saved = g_god["process"]["Summary_List"].find_child("hosts");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->find_child("src_type")->int_value(), 3);
    EXPECT_EQ(saved->find_child("field_param")->size(), 3u);
    EXPECT_EQ(view->TabBar()->currentIndex(), CSummary::kListTab);
    EXPECT_EQ(Rows(), (QStringList{"hosts/Definition", "weekly/Definition"}));

    // Reset asks on the definition page; No keeps it.
    view->SelectTab(CSummary::kDefineTab);
    prompt.answers = {PROMPT_NO};
    // Command 120 depends on the current tab. On the list it opened an empty page without asking,
    // and here it would discard the tuples, so it asks first.
    view->OnRoutedCommand(120, {});
    EXPECT_EQ(prompt.asked.back().text, "Are you sure you want to clear all ?");
    EXPECT_EQ(tuples->topLevelItemCount(), 1);
    prompt.answers = {PROMPT_YES};
    view->OnRoutedCommand(120, {});
    EXPECT_EQ(tuples->topLevelItemCount(), 0);

    // Edit on the definition row loads it back.
    SelectRow("hosts");
    // The page was emptied by the reset above, so the name and tuple found now can only come from
    // the saved definition. The filter is locked again too, just as after adding a tuple by hand.
    view->OnShowResult();
    EXPECT_EQ(view->TabBar()->currentIndex(), CSummary::kDefineTab);
    EXPECT_EQ(view->DefinitionName(), "hosts");
    ASSERT_EQ(tuples->topLevelItemCount(), 1);
    EXPECT_EQ(tuples->topLevelItem(0)->text(0), "COUNT(Host, Source)");
    EXPECT_FALSE(filterList->isEnabled());

    // A definition that lacks its keys cannot be read.
    SelectRow("weekly");
    view->OnShowResult();
    EXPECT_EQ(prompt.asked.back().text, "Error reading configuration");
}

// The definition page as a user builds a definition: a mouse click on a filter
// lists its fields, the arrow keys move to the next filter and list its own,
// Add All makes the tuples and Save lists the definition.
TEST_F(CSummaryTest, ClickedFilterListsItsFieldsAndTheDefinitionIsSaved)
{
    GodNode& filters = g_god["Logs"]["Filters"];
    filters.make_vec();
    // Two filters with different fields, so a list left over from the first filter would be
    // noticed. The second has a date field between two ordinary ones, which shows that leaving it
    // out does not end the list early.
    const std::pair<const char*, std::vector<std::pair<const char*, int>>> made[] = {
        {"(NoType)->access", {{"Status", 1}, {"Client", 3}}},
        {"(NoType)->auth", {{"User", 0}, {"Port", 1}, {"When", 4}, {"Bytes", 2}}},
    };
    for (const auto& [name, fields] : made) {
        GodNode& filter = filters.push_back();
        filter["Name"].set_str(name);
        filter["Data"].make_vec();
        for (const auto& [field, format] : fields) {
            GodNode& f = filter["Data"].push_back();
            f["Name"].set_str(field);
            f["Format"].set_int(format);
        }
    }
    EXPECT_TRUE(view->OnRoutedCommand(120, {}));   // the list's New: the empty definition page
    ASSERT_EQ(view->TabBar()->currentIndex(), CSummary::kDefineTab);
    auto* filterList = view->DefinePage()->findChild<QListWidget*>("list1997");
    auto* fields = view->DefinePage()->findChild<QTreeWidget*>("list1995");
    ASSERT_EQ(filterList->count(), 2);
    const auto names = [fields] {
        QStringList out;
        for (int r = 0; r < fields->topLevelItemCount(); ++r)
            out << fields->topLevelItem(r)->text(1);
        return out;
    };
    // No filter is current yet, so no fields are listed, not even "[Filter Event]".
    EXPECT_TRUE(names().isEmpty());

    QListWidgetItem* access = filterList->item(0);
    // The click goes to the viewport because the item's rectangle is given in viewport
    // coordinates. It also gives the list the current row from which the Down key moves on.
    QTest::mouseClick(filterList->viewport(), Qt::LeftButton, {}, filterList->visualItemRect(access).center());
    EXPECT_EQ(names(), (QStringList{"[Filter Event]", "Status", "Client"}));
    QTest::keyClick(filterList, Qt::Key_Down);
    EXPECT_EQ(names(), (QStringList{"[Filter Event]", "User", "Port", "Bytes"})) << "a date field is not listed";

    // Add All with COUNT takes every field, Save lists the definition.
    QTest::mouseClick(view->DefinePage()->findChild<QPushButton*>("button1991"), Qt::LeftButton);
    auto* tuples = view->DefinePage()->findChild<QTreeWidget*>("list1989");
    // One tuple for each listed row, "[Filter Event]" included: that row, User, Port and Bytes
    // make four. When is not listed and gets none.
    ASSERT_EQ(tuples->topLevelItemCount(), 4);
    EXPECT_EQ(tuples->topLevelItem(3)->text(0), "COUNT(Bytes)");
    auto* name = view->DefinePage()->findChild<QLineEdit*>("edit1981");
    QTest::mouseClick(name, Qt::LeftButton);
    QTest::keyClicks(name, "auth counts");
    // The count before the save is compared with the count after it, so a refusal or a question in
    // between would be noticed.
    const size_t messages = prompt.asked.size();
    EXPECT_TRUE(view->OnRoutedCommand(121, {}));   // the toolbar's Save
    EXPECT_EQ(prompt.asked.size(), messages) << prompt.asked.back().text;
    const GodNode* saved = g_god["process"]["Summary_List"].find_child("auth counts");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->find_child("filter_name")->str_value(), "(NoType)->auth");
    EXPECT_EQ(saved->find_child("tuple_list")->size(), 4u);
    EXPECT_EQ(Rows(), (QStringList{"auth counts/Definition", "weekly/Definition"}));
}

// A fresh configuration has no summary definitions: a summary saved from the
// Summary dialog is listed all the same, at once.
TEST_F(CSummaryTest, SummarySavedFromTheDialogIsListedWithoutDefinitions)
{
    // The view was created while "weekly" still existed, so it has a row for it. The refresh
    // further down must drop that row as well as add the new one.
    g_god["process"].erase("Summary_List");
    CSummaryDlg dlg(set, false, 0);
    dlg.show();
    QTreeWidget* fields = dlg.FieldList();
    fields->topLevelItem(1)->setCheckState(0, Qt::Checked);
    QTest::mouseClick(dlg.findChild<QPushButton*>("button2040"), Qt::LeftButton);   // Add
    // Typing adds to the text already in the box, so this also relies on the name being empty when
    // the dialog opens.
    QTest::keyClicks(dlg.NameBox()->lineEdit(), "hosts");
    QTest::mouseClick(dlg.findChild<QPushButton*>("button2047"), Qt::LeftButton);   // Save
    ASSERT_TRUE(std::filesystem::exists(scratch.path() / "Summaries" / "hosts" / "sum.gcf"));
    // The dialog and the view are separate windows here, so the test asks for the refresh itself.
    view->RefreshSummaryList();
    EXPECT_EQ(Rows(), (QStringList{"hosts/Result"}));
}

// A saved summary whose description has syntax errors is marked in the list,
// and opening it says what is wrong instead of showing what could be read.
TEST_F(CSummaryTest, SummaryWithSyntaxErrorsIsMarkedAndNotOpened)
{
    std::string error;
    // Writes the same kind of summary folder as Save As, without going through the view. No result
    // tab is open, so the list and the two fixed tabs are the starting point.
    ASSERT_TRUE(SaveResultAsSummary(scratch.path(), "", *stream, tuples, "daily", "by host", {}, &error)) << error;
    const std::filesystem::path description = scratch.path() / "Summaries" / "daily" / "sum.gcf";
    std::string text;
    {
        // The braces close the input file before it is written again below.
        std::ifstream in(description, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The entry is put directly after the first opening brace, so it is the first thing inside the
    // description's outer group, and the rest of the text stays as it was saved.
    const size_t open = text.find('{');
    ASSERT_NE(open, std::string::npos);
    text.insert(open + 1, " str( \"broken\", 0 ) = 5 ");   // a string key with a number
    // The unnamed stream closes at the end of the statement, so the list is refreshed from the
    // complete new text.
    std::ofstream(description, std::ios::binary) << text;

    view->RefreshSummaryList();
    EXPECT_EQ(Rows(), (QStringList{"weekly/Definition", "daily/Result (errors)"}));
    QTreeWidgetItem* row = view->SummaryList()->topLevelItem(1);
    EXPECT_FALSE(row->toolTip(0).isEmpty());
    QTest::mouseClick(view->SummaryList()->viewport(), Qt::LeftButton, {},
                      view->SummaryList()->visualItemRect(row).center());
    ASSERT_EQ(view->SummaryList()->currentItem(), row);
    EXPECT_TRUE(view->OnRoutedCommand(10157, {}));   // the list's Edit
    EXPECT_EQ(view->TabBar()->count(), 2) << "no result tab";
    ASSERT_FALSE(prompt.asked.empty());
    // rfind with start 0 can match only at the beginning, so a result of 0 means the message
    // starts with this text. What follows it depends on the errors found and is only shown on
    // failure.
    EXPECT_EQ(prompt.asked.back().text.rfind("The description of the summary \"daily\" has errors", 0), 0u)
        << prompt.asked.back().text;
}

// A saved summary whose files were damaged after the save: a result file cut short, random
// bytes in a dictionary, the description cut in half. A double-click on its row says which
// file is wrong and opens no tab: a part is never shown as the whole result.
TEST_F(CSummaryTest, DamagedSummaryFilesAreSaidAndNotShown)
{
    std::string error;
    ASSERT_TRUE(SaveResultAsSummary(scratch.path(), "", *stream, tuples, "daily", "by host", {}, &error)) << error;
    const std::filesystem::path folder = scratch.path() / "Summaries" / "daily";
    // Returns the first file in the folder whose name ends as given, since the stem comes from the
    // capture. Without a match it records a failure and returns an empty path.
    auto fileEnding = [&](const std::string& end) {
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().filename().string().ends_with(end))
                return e.path();
        ADD_FAILURE() << "no file " << end;
        return std::filesystem::path();
    };
    auto bytes = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto put = [](const std::filesystem::path& p, const std::string& b) {
        std::ofstream(p, std::ios::binary | std::ios::trunc) << b;
    };
    // Makes n bytes from a fixed seed, so the damage is the same on each run and a failure can be
    // repeated. Setting the lowest bit keeps every byte from being zero, so the noise holds no
    // terminators.
    auto noise = [](size_t n) {
        std::string b(n, '\0');
        uint32_t x = 88172645u;
        for (char& c : b) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = char(x | 1);
        }
        return b;
    };
    // One case is a file, the damage done to it and how the message must begin. The damage
    // function gets the complete content and returns what is written in its place.
    struct Case {
        const char* what;
        std::string file;       // the file damaged, by the end of its name
        std::function<std::string(const std::string&)> damage;
        const char* said;       // the start of the message
    };
    // The noise keeps a file's length, so its size alone cannot give it away. In the fourth case
    // the cut falls after the last newline in the first half, which leaves whole lines but open
    // groups. In the fifth the search steps past the 10 characters of the quoted key to the next
    // quote, and the cut keeps that quote and one character, so the text never ends. The two get
    // different messages.
    const Case cases[] = {
        {"a result file cut in half", "_0.bin", [](const std::string& b) { return b.substr(0, b.size() / 2); },
         "The summary \"daily\" is damaged, it cannot be opened:\n\""},
        {"random texts", ".str", [&](const std::string& b) { return noise(b.size()); },
         "The summary \"daily\" is damaged, it cannot be opened:\n\""},
        {"a random index", ".idx", [&](const std::string& b) { return noise(b.size()); },
         "The summary \"daily\" is damaged, it cannot be opened:\n\""},
        {"the description cut in half (at a line's start)", "sum.gcf",
         [](const std::string& b) { return b.substr(0, b.rfind('\n', b.size() / 2) + 1); },
         "The description of the summary \"daily\" has errors, it cannot be opened:\n"},
        {"the description cut inside a text", "sum.gcf",
         [](const std::string& b) { return b.substr(0, b.find("\"", b.find("\"src_name\"") + 12) + 2); },
         "The description of the summary \"daily\" cannot be read, it cannot be opened:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path file = fileEnding(c.file);
        const std::string whole = bytes(file);
        put(file, c.damage(whole));
        view->RefreshSummaryList();
        // Looked up after the refresh, because an item pointer from before it may no longer be
        // valid. Row 0 is "weekly", so the saved summary is row 1.
        QTreeWidgetItem* row = view->SummaryList()->topLevelItem(1);
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(row->text(0), "daily");
        prompt.asked.clear();
        const QPoint at = view->SummaryList()->visualItemRect(row).center();
        QTest::mouseClick(view->SummaryList()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->SummaryList()->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(view->TabBar()->count(), 2) << "no result tab";
        // Exactly one message for the double-click, so neither the single click before it nor a
        // second check may add another.
        ASSERT_EQ(prompt.asked.size(), 1u);
        const std::string& said = prompt.asked[0].text;
        EXPECT_EQ(said.rfind(c.said, 0), 0u) << said;
        EXPECT_NE(said.find(file.string()), std::string::npos) << said;
        // Puts the full content back, so the next case has a single damaged file and its message
        // can be tied to that file.
        put(file, whole);
    }
    // Mended, it opens.
    view->RefreshSummaryList();
    QTreeWidgetItem* row = view->SummaryList()->topLevelItem(1);
    prompt.asked.clear();
    const QPoint at = view->SummaryList()->visualItemRect(row).center();
    QTest::mouseClick(view->SummaryList()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->SummaryList()->viewport(), Qt::LeftButton, {}, at);
    // With the content restored the same clicks open the summary without a message, which shows
    // that the refusals came from the damage and not from the way the row was clicked.
    EXPECT_TRUE(prompt.asked.empty()) << prompt.asked.front().text;
    EXPECT_EQ(view->TabBar()->count(), 3);
}

}  // namespace

// A SUM over a Decimal field whose log holds -2147483648, a value past 32 bits,
// -1 and a line without the value: the result tab says in the status bar,
// each time it is clicked, what the function left out, the count header says
// how many, the sum has every digit (-2147483648 - 1 + 5 + 442512114), and
// the result column fits the longest number.
TEST_F(CSummaryTest, AResultTabSaysWhatItsFunctionLeftOut)
{
    std::vector<std::string> said;
    // Keeps the status texts sent to pane 0 and ignores other panes. The lambda writes to a local
    // vector, so the previous sink is installed again at the end of the test.
    const MainStatusSink previous =
        InstallMainStatusSink([&said](const std::string& text, int pane, int) {
            if (pane == 0)
                said.push_back(text);
        });
    LogFormat numbers;
    std::snprintf(numbers.Name, sizeof numbers.Name, "(NoType)->numbers");
    // The field and its format are locals declared before the capture set that uses them, so they
    // are destroyed after it.
    FieldDef bytes;
    std::snprintf(bytes.Name, sizeof bytes.Name, "Bytes");
    bytes.Format = FF_DECIMAL;
    numbers.head = &bytes;
    // A set of its own, with another result name, so this one-field format does not mix with the
    // capture made in SetUp.
    CaptureSet own;
    own.SetResultFolder(scratch.path());
    own.Start("Filter Result - 1");
    CaptureStream* s = own.AddStream(&numbers, false);
    ASSERT_NE(s, nullptr);
    s->SetSourceName("/var/log/numbers.log");
    // The texts as the splitter reads them: their number held at the nearest
    // 32-bit limit; the last line has no value.
    const std::vector<std::pair<const char*, int32_t>> values = {
        {"-2147483648", INT32_MIN}, {"3000000000", INT32_MAX}, {"-1", -1}, {"5", 5}, {"442512114", 442512114}, {"", 0}};
    for (size_t i = 0; i < values.size(); ++i) {
        ParsedLine line;
        line.event.eventTime = 1700000000 + static_cast<int64_t>(i);
        line.count = 1;
        FieldValue& v = line.values[0];
        std::snprintf(v.Name, sizeof v.Name, "Bytes");
        v.format = FF_DECIMAL;
        v.text = values[i].first;
        v.length = static_cast<int32_t>(std::strlen(values[i].first));
        // The number alone is ambiguous: INT32_MAX here stands for 3000000000, which does not fit,
        // while INT32_MIN is the true value of its text. The expected result keeps the second and
        // leaves out the first, so the text has to be considered along with the number.
        v.value = values[i].second;
        s->AddEvent(&line, 1);
        s->WriteRecord(static_cast<int32_t>(i + 1), &line, 1);
    }
    own.CloseFiles();
    TupleList sum;
    TupleSpec t(1);
    t.SetFieldIndex(0, 1);
    t.SetCaptureColumn(0, 1);
    t.SetFieldName(0, "Bytes");
    // The COUNT tuples in SetUp set no field type. This one is summed and states that its field is
    // a decimal.
    t.SetFieldType(0, FF_DECIMAL);
    t.SetFunctionName("SUM");
    sum.AddTuple(t);
    SummaryRunRequest request;
    request.capturePath = s->CapturePath().string();
    request.tuples = sum;
    ThreadWorker worker(MakeSummaryRunBody(request));
    worker.Start();
    worker.Join();
    ASSERT_EQ(worker.State(), WorkerState::Done) << worker.ErrorText();

    view->ShowTemporaryResult(*s, sum);
    const std::string sentence = "SUM(Bytes) left out 1 value out of range and 1 not found.";
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), sentence);
    // Six lines less one out of range and one without a value leave four that were summed. The
    // header names the same two as left out, so the count and the header together account for all
    // six lines.
    EXPECT_EQ(Column(1), (QStringList{"4"}));
    EXPECT_EQ(Column(2), (QStringList{"-1704971530"}));
    EXPECT_EQ(view->Grid()->Grid().HeaderText(1), "# Bytes Values (2 left out)");
    const QFontMetrics metrics(view->Grid()->font());
    // The column must also have room for "(out of range)", a longer text than the sum shown here.
    EXPECT_GE(view->Grid()->horizontalHeader()->sectionSize(2),
              metrics.horizontalAdvance(QStringLiteral("(out of range)")));

    // Another tab, then the result's tab clicked again: said again.
    said.clear();
    QTabBar* tabs = view->TabBar();
    // The list tab is clicked first so that the second click is a real change of tab. The result's
    // tab is the last one, as it was opened last, and said was cleared before, so the sentence
    // found can only come from this click.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(CSummary::kListTab).center());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tabs->count() - 1).center());
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), sentence);
    InstallMainStatusSink(previous);
}
