// The signatures view offscreen: the list and its columns, New/Edit/Delete, Apply with its
// "Sign Result" tabs over a log that interleaves nginx access lines with RFC 3164 lines
// (tests/console/logs/data/logger_rfc3164.log, written by
// `logger --stderr --no-act --rfc3164 -n 127.0.0.1 -d -t appN -p user.notice "job N ..."`),
// the line buttons, close order, save, copy.
#include "console/logs/ui/CFilterGroup.h"
#include "console/frame/ModuleServices.h"

#include "common/config/GodGlobals.h"
#include "common/logformat/FilterStore.h"
#include "common/platform/Prompt.h"
#include "console/filters/ApplyTestSupport.h"
#include "console/filters/ui/ApplyUiTestSupport.h"
#include "console/filters/ui/CApplyFilterDlg.h"
#include "console/filters/ui/CApplyFilterOptionsDlg.h"
#include "console/frame/ui/CFindDlg.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/CPilotdeskGUIDoc.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/LogsConfig.h"
#include "console/logs/SignatureDefinition.h"
#include "console/logs/ui/CLogNewDlg.h"
#include "console/logs/ui/CSignatureDlg.h"
#include "console/logs/ui/HitLineListCtrl.h"
#include "console/results/CaptureFileReader.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>

#include <atomic>
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <regex>

using namespace apply_test;
namespace fs = std::filesystem;

namespace {

using Answer = std::function<int(QDialog&)>;

// Sets the right on the node itself, then recurses into map children and vector children. It
// reaches only nodes that exist at the time of the call, so SetUp runs it after the signature
// nodes have been made.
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

// RFC 3164 lines: "<13>Dec 13 21:57:19 vm app1: ..." - the priority between '<' and '>'.
void Rfc3164Format(OwnedFormat& o)
{
    // The name has to equal the entry in the signature's FilterList, because the signature refers
    // to its formats by this text.
    std::snprintf(o.format.Name, sizeof o.format.Name, "(NoType)->rfc3164");
    std::snprintf(o.format.WordSeparators, sizeof o.format.WordSeparators, " ");
    // With "<" before and ">" after the field, a line that starts with "<13>" gives Priority the
    // value 13.
    FieldDef& priority = o.Add("Priority", FF_DECIMAL);
    std::strcpy(priority.Prefix, "<");
    std::strcpy(priority.Suffix, ">");
}

// nginx "combined" lines: the status after the request's protocol.
void NginxFormat(OwnedFormat& o)
{
    std::snprintf(o.format.Name, sizeof o.format.Name, "(NoType)->nginx");
    std::snprintf(o.format.WordSeparators, sizeof o.format.WordSeparators, " ");
    FieldDef& status = o.Add("Status", FF_DECIMAL);
    // The prefix ends with the request's closing quote and a blank, so in HTTP/1.1" 200 the field
    // starts at 200. The nginx pattern given to GrepCount looks for the same text followed by a
    // digit.
    std::strcpy(status.Prefix, "HTTP/1.1\" ");
}

// Splits at "\n" and drops it. A last line without a line end still counts as a line, while a
// final "\n" adds no empty one. A file that can't be opened gives an empty vector.
std::vector<std::string> Lines(const fs::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// What `grep -c` counts for a pattern.
int64_t GrepCount(const fs::path& path, const std::string& pattern)
{
    const std::regex re(pattern);
    int64_t n = 0;
    // A line adds at most 1 however often the pattern occurs in it. The search may match anywhere
    // in the line, so a pattern for the line's start needs its own "^".
    for (const auto& line : Lines(path))
        n += std::regex_search(line, re) ? 1 : 0;
    return n;
}

// Runs each test against a scratch folder, a freshly filled configuration tree and a real view.
// Dialogs never wait for a user: the modal hook hands each one to the next entry in answers, and
// message boxes go to the scripted prompt. A test therefore queues its answers in the order in
// which the dialogs open, before it issues the command.
class FilterGroupView : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", (scratch.path() / "xdg").c_str(), 1);
        ::setenv("TESSARON_MACHINE_CONFIG", (scratch.path() / "machine.ini").c_str(), 1);
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before the configuration is set up on the next line.
        std::ofstream(scratch.path() / "machine.ini") << "[SOFTWARE\\Tessaron\\Pilotdesk]\r\n";
        SetUpApplyConfiguration(prompt, scratch.path());
        // The hook takes one answer per dialog. With none left the test fails with the dialog's
        // title and the dialog gets result 0, so a surprise dialog can't hang the run.
        previous = InstallModalHook([this](QDialog& d) {
            if (answers.empty()) {
                ADD_FAILURE() << "unexpected dialog " << d.windowTitle().toStdString();
                return 0;
            }
            // The answer leaves the queue before it runs, so a dialog opened from inside it would
            // get the following answer and not the same one again.
            Answer a = std::move(answers.front());
            answers.pop_front();
            return a(d);
        });
        // Each history entry becomes one string of number, module and item, such as "4 Signatures
        // Three" for a delete and "2 Signatures Mixed" for an edit.
        logsconf::SetHistoryHook([this](int a, const std::string& m, const std::string& i) {
            history.push_back(std::to_string(a) + " " + m + " " + i);
        });
        logsconf::SetLogsTreeFile((scratch.path() / "tsr_logs.gcf").string());
        SetReferenceLogPlacesOverride(ReferenceLogPlaces{scratch.path().string(), scratch.path().string(),
                                                         scratch.path().string()});
        fs::create_directories(scratch.path() / "LogFiles");
        g_god["Logs"]["Filters"].make_vec();
        g_god["Logs"]["Signatures"].make_smp();
        // A FilterList holds format names, each ended by ";". Three mixes "(NoType)->" with
        // "fw1->" so that the list column can be checked for both kinds of prefix.
        g_god["Logs"]["Signatures"]["Mixed"]["FilterList"].set_str("(NoType)->rfc3164;(NoType)->nginx;");
        g_god["Logs"]["Signatures"]["Mixed"]["Comment"].set_str("web and jobs");
        g_god["Logs"]["Signatures"]["Three"]["FilterList"].set_str("(NoType)->a;fw1->b;(NoType)->c;");
        // Has to follow the lines that make the Logs nodes, since GrantAll doesn't cover nodes
        // added later.
        GrantAll(g_god, "superusers");
        Rfc3164Format(rfc);
        NginxFormat(nginx);
        saveFilter(&rfc.format);
        saveFilter(&nginx.format);

        // nginx lines with an RFC 3164 line after every 50th, the last one without a line end.
        const auto web = Lines(fs::path(TESS_TEST_DATA) / "nginx_access.log");
        const auto jobs = Lines(fs::path(TESS_TEST_DATA) / "logger_rfc3164.log");
        std::ofstream out(mixed, std::ios::binary);
        size_t j = 0;
        for (size_t i = 0; i < web.size(); ++i) {
            out << web[i] << "\n";
            if (i % 50 == 0 && j < jobs.size())
                out << jobs[j++] << "\n";
        }
        // This line has neither a "<number>" start nor a request, so it belongs to All Lines but
        // not to Matched Lines. It also gives the copy test a last row without a line end.
        out << "trailing line without end";
        // Closing writes out what is still buffered, so the file is complete before a test applies
        // a signature to it.
        out.close();

        // The view comes last because its first update fills the list from the tree, which has to
        // hold both signatures by then.
        view = std::make_unique<CFilterGroup>();
        view->resize(1000, 520);
        view->OnInitialUpdate();
        view->show();
    }
    void TearDown() override
    {
        // The view goes first, while the hooks, the prompt and the tree it may use are still in
        // place. The hooks capture this fixture and have to be removed before it is destroyed.
        view.reset();
        InstallModalHook(previous);
        installPrompt(nullptr);
        logsconf::SetHistoryHook({});
        logsconf::SetLogsTreeFile({});
        SetReferenceLogPlacesOverride(std::nullopt);
        // The tree is global, so without this the next test would start with this one's signatures
        // and rights.
        g_god.clear();
    }

    // Answers the options dialog: it enters the mixed log, ticks one box per bit set in objectives
    // and accepts. With OBJ_DISPLAY | OBJ_SUMMARY the graph and mapping boxes end up unticked,
    // whatever their state was before.
    Answer Options(int32_t objectives)
    {
        return [this, objectives](QDialog& d) {
            auto* o = dynamic_cast<CApplyFilterOptionsDlg*>(&d);
            EXPECT_NE(o, nullptr);
            if (!o)
                return 0;
            o->LogFileEdit()->setText(QString::fromStdString(mixed.string()));
            o->DisplayBox()->setChecked(objectives & OBJ_DISPLAY);
            o->GraphBox()->setChecked(objectives & OBJ_GRAPH);
            o->SummaryBox()->setChecked(objectives & OBJ_SUMMARY);
            o->MappingBox()->setChecked(objectives & OBJ_DATA_MAPPING);
            static_cast<QDialog*>(o)->accept();
            return o->result();
        };
    }
    // Answers the progress dialog. It waits until the run has completed before it clicks OK, so
    // that when the command returns the counts are final.
    static Answer Progress()
    {
        return [](QDialog& d) {
            auto* p = dynamic_cast<CApplyFilterDlg*>(&d);
            EXPECT_NE(p, nullptr);
            if (!p)
                return 0;
            p->show();
            EXPECT_TRUE(WaitFor([p] { return p->Completed(); }));
            p->OkButton()->click();
            return p->result();
        };
    }
    // For progress dialogs that close themselves: it clicks nothing and only waits until the
    // dialog is hidden. Save and going to a line use it.
    static Answer RunsToItsEnd()
    {
        return [](QDialog& p) {
            p.show();
            EXPECT_TRUE(WaitFor([&p] { return !p.isVisible(); }));
            return p.result();
        };
    }
    // Compares the name column exactly, including letter case. If no row matches, the selection
    // stays as it was.
    void SelectSignature(const std::string& name)
    {
        for (int r = 0; r < view->List()->rowCount(); ++r)
            if (view->List()->item(r, 0)->text().toStdString() == name)
                view->List()->selectRow(r);
    }
    // Applies Mixed through the routed command and expects exactly two dialogs, options and then
    // progress. An answer left over means that one didn't open. Tests that apply more than once go
    // back to tab 0, the signature list, before each further call.
    void Apply(int32_t objectives = OBJ_DISPLAY | OBJ_SUMMARY)
    {
        SelectSignature("Mixed");
        answers = {Options(objectives), Progress()};
        EXPECT_TRUE(view->OnRoutedCommand(CFilterGroup::ID_APPLY, {}));
        EXPECT_TRUE(answers.empty());
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto& r : prompt.asked)
            texts.push_back(r.text);
        return texts;
    }

    Scratch scratch;
    ScriptedPrompt prompt;
    std::deque<Answer> answers;
    ModalHook previous;
    std::vector<std::string> history;
    OwnedFormat rfc, nginx;
    // Built from scratch's path, so scratch has to stay declared above it; members are initialised
    // in the order of declaration.
    fs::path mixed = scratch.path() / "mixed.log";
    std::unique_ptr<CFilterGroup> view;
};

// The 66 columns are the name, the comment and 64 filters, which puts filter n in column n + 1. A
// cell shows only the part after "->", so "fw1->b" appears as "b", and filters that a signature
// doesn't have leave empty cells.
TEST_F(FilterGroupView, ListsNamesCommentsAndOwnFilterNames)
{
    QTableWidget* list = view->List();
    ASSERT_EQ(list->columnCount(), 66);
    EXPECT_EQ(list->horizontalHeaderItem(1)->text(), "Comment");
    EXPECT_EQ(list->horizontalHeaderItem(2)->text(), "Filter 1");
    EXPECT_EQ(list->horizontalHeaderItem(65)->text(), "Filter 64");
    ASSERT_EQ(list->rowCount(), 2);
    auto cells = [list](int row) {
        std::vector<std::string> out;
        for (int c = 0; c < 6; ++c)
            out.push_back(list->item(row, c)->text().toStdString());
        return out;
    };
    EXPECT_EQ(cells(0), (std::vector<std::string>{"Mixed", "web and jobs", "rfc3164", "nginx", "", ""}));
    EXPECT_EQ(cells(1), (std::vector<std::string>{"Three", "", "a", "b", "c", ""}));
    EXPECT_EQ(view->SelectedRow(), 0);
}

TEST_F(FilterGroupView, DeleteAsksRecordsDeleteAndKeepsTheRow)
{
    view->List()->clearSelection();
    view->OnSignatureCommand(CFilterGroup::ID_DELETE);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"No selected item"}));
    // Forgets the "No selected item" message, so that asked holds just the two confirmations below
    // and asked[1] is the one answered with Yes.
    prompt.asked.clear();

    SelectSignature("Three");
    prompt.answers = {PROMPT_NO};
    view->OnSignatureCommand(CFilterGroup::ID_DELETE);
    EXPECT_EQ(view->List()->rowCount(), 2);
    prompt.answers = {PROMPT_YES};
    view->OnSignatureCommand(CFilterGroup::ID_DELETE);
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[1].caption, "Confirm Signature Delete");
    EXPECT_EQ(prompt.asked[1].text, "Are you sure you want to delete the signature \"Three\" ?");
    EXPECT_EQ(view->List()->rowCount(), 1);
    EXPECT_EQ(view->SelectedRow(), 0);   // the new last row
    // One entry for two delete commands: the one answered with No must not be recorded.
    EXPECT_EQ(history, (std::vector<std::string>{"4 Signatures Three"}));
    EXPECT_TRUE(logsconf::SignatureValue("Three", "FilterList").empty());
}

// The last argument of SaveSignature is the name the signature had before the edit. Names are
// compared without regard to letter case: "three" collides with Three while Mixed is being edited,
// but "Mixed" against the old name "mixed" is the same signature.
TEST_F(FilterGroupView, EditRefusesAnotherSignaturesNameAndRecordsModifyOnce)
{
    SignatureDefinition d{"three", {"(NoType)->nginx"}, "", ""};
    EXPECT_FALSE(SaveSignature(d, false, "Mixed"));
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Signature \"three\" already exists. Please choose another name."}));
    EXPECT_EQ(logsconf::SignatureValue("Three", "FilterList"), "(NoType)->a;fw1->b;(NoType)->c;");
    // Its own name, in another letter case, saves.
    SignatureDefinition same{"Mixed", {"(NoType)->nginx"}, "", ""};
    EXPECT_TRUE(SaveSignature(same, false, "mixed"));

    SelectSignature("Mixed");
    answers = {[](QDialog& d) {
        auto* dlg = dynamic_cast<CSignatureDlg*>(&d);
        EXPECT_NE(dlg, nullptr);
        if (!dlg)
            return 0;
        dlg->CommentEdit()->setText(QStringLiteral("edited"));
        dlg->OnOK();
        return dlg->result();
    }};
    // Drops whatever the direct saves above recorded, so the check below sees only the edit made
    // through the dialog.
    history.clear();
    view->OnSignatureCommand(CFilterGroup::ID_EDIT);
    EXPECT_EQ(history, (std::vector<std::string>{"2 Signatures Mixed"}));
    EXPECT_EQ(view->List()->item(0, 1)->text(), "edited");
}

TEST_F(FilterGroupView, ApplyCountsEachFormatsLinesAsGrepDoes)
{
    Apply();
    ASSERT_EQ(view->TabCount(), 2);
    ASSERT_EQ(view->Runs().size(), 1u);
    const int32_t run = view->Runs()[0];
    EXPECT_EQ(view->Tabs()->tabText(1), QStringLiteral("Sign Result %1").arg(run));
    EXPECT_EQ(view->Tabs()->currentIndex(), 1);
    EXPECT_FALSE(view->List()->isVisible());
    EXPECT_TRUE(view->HitLines()->isVisible());

    // Counts the expected hits straight from the text file, independently of the formats. The
    // asserts that both are above 0 keep the comparisons below from passing on an empty log.
    const int64_t jobs = GrepCount(mixed, "^<[0-9]+>");
    const int64_t web = GrepCount(mixed, "HTTP/1\\.1\" [0-9]");
    ASSERT_GT(jobs, 0);
    ASSERT_GT(web, 0);
    // The sum counts a line twice if it fits both patterns, so this also relies on no line of the
    // log belonging to both formats.
    EXPECT_EQ(view->HitLines()->GetLineCount(kMatchedSet, run), jobs + web);
    EXPECT_EQ(view->HitLines()->GetLineCount(kAllSet, run), static_cast<int64_t>(Lines(mixed).size()));
    CaptureSet* set = view->SetOfRun(run);
    ASSERT_NE(set, nullptr);
    std::map<std::string, int64_t> perFormat;
    for (int32_t s = 0; s < set->StreamCount(); ++s) {
        CaptureStream* stream = set->Stream(s);
        CaptureFileReader reader(stream->CapturePath().string());
        // Rows are read back from each stream's capture file and filed under the format's name. A
        // format without a stream would read as 0 from the map and fail below, because both
        // expected counts are above 0.
        perFormat[stream->FieldList()->Name] = reader.GetRowCount();
    }
    EXPECT_EQ(perFormat["(NoType)->rfc3164"], jobs);
    EXPECT_EQ(perFormat["(NoType)->nginx"], web);

    // All lines shown: its button pressed and disabled; Matched Lines switches.
    EXPECT_FALSE(view->Button(CFilterGroup::IDC_ALL_LINES)->isEnabled());
    view->Button(CFilterGroup::IDC_MATCHED)->click();
    EXPECT_EQ(view->HitLines()->GetLineSet(), kMatchedSet);
    EXPECT_FALSE(view->Button(CFilterGroup::IDC_MATCHED)->isEnabled());
    EXPECT_TRUE(view->Button(CFilterGroup::IDC_ALL_LINES)->isEnabled());
    // No View Graph dialog is installed: its button stays disabled.
    EXPECT_FALSE(view->Button(CFilterGroup::IDC_VIEW_GRAPH)->isEnabled());
    // Saving the picture fails if its folder doesn't exist.
    QDir().mkpath(QString::fromUtf8(TESS_BINARY_DIR));
    EXPECT_TRUE(view->grab().save(QDir(TESS_BINARY_DIR).filePath(QStringLiteral("logs_signature_result.png"))));

    // Signature commands do nothing on a result tab.
    view->OnSignatureCommand(CFilterGroup::ID_DELETE);
    // Neither the confirmation nor "No selected item" may appear here, although the list behind
    // the tab still has a signature.
    EXPECT_TRUE(prompt.asked.empty());
}

TEST_F(FilterGroupView, ApplyChecksTheAlertRulesOfTheConsole)
{
    struct Counting : AlertCheck {
        // Atomic, so that the count stays right even if CheckEvent is called from another thread
        // than the test's.
        std::atomic<int>* lines;
        explicit Counting(std::atomic<int>* l) : lines(l) {}
        void CheckEvent(const LogFormat*, const char*, int, int, const ParsedLine*) override { ++*lines; }
    };
    std::atomic<int> checked{0};
    int made = 0;
    // There are two levels: the module service returns a factory, and the factory makes the check
    // objects. made counts the objects, and 1 means that the whole run shared a single one.
    Modules().alertChecks = [&]() -> std::function<std::unique_ptr<AlertCheck>()> {
        return [&] {
            ++made;
            return std::make_unique<Counting>(&checked);
        };
    };
    Apply();
    // The service captures made and checked by reference, so it has to be removed before these
    // locals go away.
    Modules().alertChecks = nullptr;
    EXPECT_EQ(made, 1);
    EXPECT_GT(checked.load(), 0);
}

// Tab 0 is the list, so run i sits on tab i + 1, and tab 2 is runs[1]. After it closes, the tabs
// are the list, runs[0] and runs[2], and index 1 selects runs[0]. Only the closed run loses its
// capture set; the lines of runs[2] have to stay readable although its tab has moved from 3 to 2.
TEST_F(FilterGroupView, ClosingTheSecondOfThreeResultTabsSelectsTheFirst)
{
    Apply();
    view->Tabs()->setCurrentIndex(0);
    Apply();
    view->Tabs()->setCurrentIndex(0);
    Apply();
    ASSERT_EQ(view->Runs().size(), 3u);
    const std::vector<int32_t> runs = view->Runs();
    view->Tabs()->setCurrentIndex(2);
    EXPECT_TRUE(view->OnRoutedCommand(CFilterGroup::ID_CLOSE, {}));
    EXPECT_EQ(view->Runs(), (std::vector<int32_t>{runs[0], runs[2]}));
    EXPECT_EQ(view->Tabs()->currentIndex(), 1);
    EXPECT_EQ(view->TabCount(), 3);
    EXPECT_EQ(view->SetOfRun(runs[1]), nullptr);
    EXPECT_NE(view->SetOfRun(runs[2]), nullptr);
    EXPECT_EQ(view->HitLines()->GetLineCount(kAllSet, runs[2]), static_cast<int64_t>(Lines(mixed).size()));
}

TEST_F(FilterGroupView, ADeletedLogFormatRefillsTheListAtTheNextLayout)
{
    // Changes the tree behind the view's back. The list still shows a, b, c in columns 2 to 4
    // until it is marked and laid out again; then c moves up to column 3 and column 4 becomes
    // empty.
    g_god["Logs"]["Signatures"]["Three"]["FilterList"].set_str("(NoType)->a;(NoType)->c;");
    EXPECT_EQ(view->List()->item(1, 4)->text(), "c");
    CFilterGroup::MarkListChanged();
    // One pixel wider is enough for a resize event, and processEvents lets the layout run before
    // the cells are read.
    view->resize(1001, 520);
    QApplication::processEvents();
    EXPECT_EQ(view->List()->item(1, 3)->text(), "c");
    EXPECT_EQ(view->List()->item(1, 4)->text(), "");
}

// Texts returns every prompt since SetUp in the order asked, so this also shows that Apply itself
// raised none.
TEST_F(FilterGroupView, SearchMessagesWithoutASearch)
{
    Apply();
    EXPECT_TRUE(view->OnRoutedCommand(CFilterGroup::ID_FIND_NEXT, {}));
    EXPECT_TRUE(view->OnRoutedCommand(CFilterGroup::ID_FIND_PREVIOUS, {}));
    view->FindText();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"No previous search", "No search", "No search"}));
}

// Both dialogs still run, as Apply checks, but with no box ticked there is no result to show and
// only the list tab remains.
TEST_F(FilterGroupView, ApplyWithoutObjectiveAddsNoTab)
{
    Apply(0);
    EXPECT_EQ(view->TabCount(), 1);
    EXPECT_TRUE(view->Runs().empty());
}

// The last row has no line end, so cutting one character blindly would lose the "d" of "end". Row
// 0 does have one in the file, and it must be missing from the clipboard. The first copy goes
// through the routed command, the second calls the handler directly.
TEST_F(FilterGroupView, CopyDropsOnlyALineEnd)
{
    Apply();
    const int64_t rows = view->HitLines()->GetLineCount(kAllSet, view->Runs()[0]);
    view->HitLines()->selectRow(static_cast<int>(rows - 1));
    EXPECT_TRUE(view->OnRoutedCommand(CFilterGroup::ID_COPY, {}));
    EXPECT_EQ(QApplication::clipboard()->text(), "trailing line without end");
    view->HitLines()->selectRow(0);
    view->OnCopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), Lines(mixed)[0]);
}

TEST_F(FilterGroupView, SaveWritesTheMatchedLinesAndOffersThemAsAReferenceLog)
{
    Apply();
    const fs::path saved = scratch.path() / "LogFiles" / "matched.log";
    const FileDialogHook before = InstallFileDialogHook([&](const FileDialogRequest& r) -> std::optional<QString> {
        EXPECT_EQ(r.caption, "Save log file to");
        EXPECT_EQ(r.folder.toStdString(), (scratch.path() / "LogFiles").string());
        return QString::fromStdString(saved.string());
    });
    // Saving opens two dialogs, first the progress and then the offer of a new reference log. The
    // offer proposes the file name without its extension, "matched" for matched.log, and result 0
    // declines it.
    answers = {RunsToItsEnd(), [](QDialog& d) {
                   auto* offer = dynamic_cast<CLogNewDlg*>(&d);
                   EXPECT_NE(offer, nullptr);
                   if (!offer)
                       return 0;
                   EXPECT_EQ(offer->NameEdit()->text(), "matched");
                   return 0;
               }};
    EXPECT_TRUE(view->OnRoutedCommand(CFilterGroup::ID_SAVE, {}));
    // The hook refers to locals of this test, so the earlier one is put back as soon as the
    // command has returned.
    InstallFileDialogHook(before);
    EXPECT_TRUE(answers.empty());
    // Nothing in this test clicks Matched Lines; the save command itself switches the view from
    // all lines to the matched ones.
    EXPECT_EQ(view->HitLines()->GetLineSet(), kMatchedSet);
    const int64_t matched = GrepCount(mixed, "^<[0-9]+>") + GrepCount(mixed, "HTTP/1\\.1\" [0-9]");
    EXPECT_EQ(static_cast<int64_t>(Lines(saved).size()), matched);
}

// Ctrl+G on a result tab, as the help says, asks for a line (the Find dialog on its line
// number) and goes there; the key reaches the view through the frame's accelerator.
TEST_F(FilterGroupView, CtrlGGoesToALineOfTheResult)
{
    Apply();
    CMainFrame frame;
    // The fixture gives up the pointer while the view is placed in the frame, then takes it back
    // so that it still has an owner. The frame is a local and dies before TearDown, which is why
    // the view is taken out of it and deleted at the end of the test.
    CFilterGroup* shown = view.release();
    frame.Document().SwapView(shown);
    view.reset(shown);
    frame.resize(1200, 800);
    frame.show();
    frame.activateWindow();
    // Shortcuts work only in the active window, so the key must not be sent before the frame has
    // become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    std::string asked;
    answers = {[&asked](QDialog& d) {
                   auto* find = dynamic_cast<CFindDlg*>(&d);
                   EXPECT_NE(find, nullptr);
                   if (!find)
                       return 0;
                   find->show();
                   // Read before anything is typed, so it records the mode in which Ctrl+G opened
                   // the dialog.
                   asked = find->LineRadio()->isChecked() ? "line" : "text";
                   find->LineEdit()->setText(QStringLiteral("120"));
                   find->OkButton()->click();
                   return find->result();
               },
               RunsToItsEnd()};
    shown->HitLines()->setFocus();
    QTest::keyClick(shown->HitLines(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(asked, "line");
    EXPECT_EQ(shown->HitLines()->List().SelectedRow(), 119);
    frame.Document().SwapView(nullptr);
    view.reset();
}

}  // namespace
