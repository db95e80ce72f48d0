// The apply as a user runs it in the console, beside the same apply through
// the engine alone, awk and DuckDB.
//
// Console run: a console installed by pilotdesk-setup, every module
// registered as the program does (RegisterModuleViews, which installs the
// alert hook of analysis runs), logged in, offscreen. In the Filters view the
// user opens a generated nginx access log ("combined" format), picks a line
// and builds the filter in the editor (word mode: address, date and time,
// request and status marked with the mouse through the field dialog;
// separator mode: the predefined fields by the space separator, types
// recognised), presses Apply, keeps the default objectives of the options
// dialog, presses OK when the progress dialog says "Apply Completed", and the
// result tab shows all lines. Timed: from the Apply button to the shown tab.
//
// Signature mode: the word-mode filter saved and made the one filter of a
// signature; Apply from the Signatures view (the log typed into the options
// dialog, its objectives as offered) until its result tab shows all lines.
//
// Query mode: the word-mode filter saved; in the Requester view a new query
// on the log (chosen with Browse), its statements made by clicking the
// filter's fields and answering the statement dialog: Status = 404 AND
// Request CONTAINS login; the query saved and chosen in the query list.
// Apply from the view's toolbar, the Apply Query dialog's objectives as
// offered, OK in the run window as soon as it offers it, until the result
// tab shows all lines.
//
// Engine run: the same console and the same filter, then the same apply
// (every objective, the editor's definition) through ApplyFilterEngine alone,
// on the calling thread, with no dialog, alert check or tab; for the query,
// the query the view's form holds through QueryRunner alone, with the hit
// lines and the capture the dialog's objectives ask for (the query as saved).
//
// Peers: awk counting the lines per status column ($9), DuckDB counting them
// by status (bench/peers/duckdb-nginx.mjs); with the query mode, awk also
// counts the lines the query selects (of the lines without a user name: the
// filter made from the picked line, whose user is "-", matches only those).
//
// Each run is a process of its own (this program again), run in turn with
// the others: the medians of --repeat rounds are printed with the peak
// memory of each run and the machine's load before it. Run the whole program
// under `taskset -c 0,1` to give every side the same two cores.
//
// A third table compares the split alone, on one thread, of the formats a user
// builds (word mode with date and time, separator mode with types recognised)
// with the format the separator alone gives (every column a text).
//
// Usage: console_apply [--lines N] [--file PATH] [--dir FOLDER] [--keep] [--repeat N]
//                      [--modes word,separator,signature,query]
//                      [--no-console] [--no-engine] [--no-peers] [--no-split] [--help]
// --dir FOLDER: the run works in a folder of its own inside FOLDER (the
// temporary folder by default), removed afterwards.
// --file PATH: the log to apply to, generated there (--lines lines, 2 M by
// default) when it does not exist, and left there; without it the log is
// generated in the run folder and removed, or kept in FOLDER with --keep.
// DuckDB's package is looked for where DuckDbPeer.h says ($TESS_DUCKDB_MODULES).
// With TESS_BENCH_PHASES set, each console run also prints on stderr how long
// it took until the progress dialog showed, the run itself, and from OK to the
// shown tab, and how long one more showing of all lines takes.

#include "bench/console/NginxBenchLog.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/DuckDbPeer.h"

#include "common/config/GodGlobals.h"
#include "common/logformat/FilterStore.h"
#include "common/logformat/LineSplitter.h"
#include "common/platform/Prompt.h"
#include "console/PilotdeskModules.h"
#include "console/filters/ApplyFilterEngine.h"
#include "console/filters/ui/CApplyFilterDlg.h"
#include "console/filters/ui/CApplyFilterOptionsDlg.h"
#include "console/filters/ui/CFieldDlg.h"
#include "console/filters/ui/CPredefinedFieldsDlg.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/CLeftView.h"
#include "console/frame/ui/CLoginDlg.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/PilotdeskShell.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"
#include "console/logs/SignatureDefinition.h"
#include "console/logs/ui/CFilterGroup.h"
#include "console/logs/ui/CFilterSaveDlg.h"
#include "console/logs/ui/CLogView.h"
#include "console/logs/ui/HitLineListCtrl.h"
#include "console/logs/ui/LogBlockModel.h"
#include "console/logs/ui/PickedLineStrip.h"
#include "console/queries/QueryRunner.h"
#include "console/queries/ui/CApplyQueryDlg.h"
#include "console/queries/ui/CQueryRunDlg.h"
#include "console/queries/ui/CQueryView.h"
#include "console/queries/values/ui/CStatementDlg.h"
#include "console/queries/ui/QueryRuns.h"
#include "console/results/CaptureSet.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QRadioButton>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kPassword = "bench-pw";

// ---- the child: one console ---------------------------------------------------------------

// Messages a run shows go to stderr: a benchmark run shows none.
class NoticePrompt : public Prompt {
public:
    int ask(const PromptRequest& r) override
    {
        std::fprintf(stderr, "message: %s\n", r.text.c_str());
        ++count;
        return r.defaultAnswer;
    }
    int count = 0;
};

using Answer = std::function<int(QDialog&)>;

struct Console {
    fs::path root;
    std::string log;
    std::unique_ptr<CPilotdeskGUIApp> app;
    std::unique_ptr<PilotdeskShell> shell;
    CMainFrame* frame = nullptr;
    CLogView* view = nullptr;
    CFilterGroup* group = nullptr;
    NoticePrompt prompt;
    std::deque<Answer> script;
    bool loggingIn = false;
    // When the progress dialog was shown and said "Apply Completed".
    Clock::time_point shown{}, completed{};

    // With TESS_BENCH_PHASES set: the phases of a run on stderr.
    void PrintPhases(Clock::time_point t0) const
    {
        if (!std::getenv("TESS_BENCH_PHASES"))
            return;
        auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
        std::fprintf(stderr, "until the progress dialog: %.1f ms; its run: %.1f ms; OK to the shown tab: %.1f ms\n",
                     ms(shown - t0), ms(completed - shown), ms(Clock::now() - completed));
    }

    int AnswerDialog(QDialog& d)
    {
        if (loggingIn) {
            auto* login = dynamic_cast<CLoginDlg*>(&d);
            if (!login)
                return QDialog::Rejected;
            login->OnInitDialog();
            login->LoginEdit()->setText(QStringLiteral("admin"));
            login->PasswordEdit()->setText(QString::fromLatin1(kPassword));
            login->OnOK();
            return login->result();
        }
        if (script.empty()) {
            std::fprintf(stderr, "unexpected dialog %s\n", d.metaObject()->className());
            d.reject();
            return d.result();
        }
        Answer next = std::move(script.front());
        script.pop_front();
        return next(d);
    }

    static void Settle()
    {
        QCoreApplication::processEvents();
        QTest::qWait(20);
        QCoreApplication::processEvents();
    }

    // Logs in and opens the log in the Filters view; false when a step fails.
    bool Open()
    {
        InstallModalHook([this](QDialog& d) { return AnswerDialog(d); });
        InstallFileDialogHook([this](const FileDialogRequest&) -> std::optional<QString> {
            return QString::fromStdString(log);
        });
        installPrompt(&prompt);
        app = std::make_unique<CPilotdeskGUIApp>();
        PilotdeskShell::Options options;
        options.installGuiPrompt = false;
        options.showWindow = true;
        options.quit = [](int) {};
        shell = std::make_unique<PilotdeskShell>(*app, options);
        loggingIn = true;
        const bool started = shell->InitInstance() == PilotdeskShell::Start::Run;
        loggingIn = false;
        frame = shell->MainFrame();
        if (!started || !frame) {
            std::fprintf(stderr, "the console did not start\n");
            return false;
        }
        frame->resize(1900, 1000);
        frame->LeftView()->setCurrentItem(frame->LeftView()->FiltersItem());
        Settle();
        view = qobject_cast<CLogView*>(frame->RightView());
        if (!view) {
            std::fprintf(stderr, "no Filters view\n");
            return false;
        }
        if (QAction* open = frame->ToolbarAction(2, 10201))
            open->trigger();
        Settle();
        if (view->LogModel()->rowCount() == 0) {
            std::fprintf(stderr, "the log did not open\n");
            return false;
        }
        return true;
    }

    static QPoint At(PickedLineStrip* strip, int i)
    {
        return {PickedLineStrip::CharX(i - strip->FirstVisible()) + 3, 12};
    }
    static void Drag(PickedLineStrip* strip, int from, int to)
    {
        QTest::mousePress(strip, Qt::LeftButton, {}, At(strip, from));
        QMouseEvent move(QEvent::MouseMove, At(strip, to), strip->mapToGlobal(At(strip, to)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(strip, &move);
        QTest::mouseRelease(strip, Qt::LeftButton, {}, At(strip, to));
    }
    static void DoubleClick(PickedLineStrip* strip, int i)
    {
        QTest::mouseDClick(strip, Qt::LeftButton, {}, At(strip, i));
    }

    static Answer FieldAnswer(const QString& name, const QString& subFormat = {}, bool untickPrefix = false,
                              bool untickSuffix = false)
    {
        return [=](QDialog& d) {
            auto* dlg = dynamic_cast<CFieldDlg*>(&d);
            if (!dlg)
                return 0;
            dlg->NameBox()->setEditText(name);
            if (untickPrefix && dlg->PrefixBox()->isChecked())
                dlg->PrefixBox()->click();
            if (untickSuffix && dlg->SuffixBox()->isChecked())
                dlg->SuffixBox()->click();
            if (!subFormat.isEmpty()) {
                dlg->FormatBox()->setCurrentText(QStringLiteral("Date/Time"));
                emit dlg->FormatBox()->activated(dlg->FormatBox()->currentIndex());
                dlg->SubFormatBox()->setCurrentText(subFormat);
                emit dlg->SubFormatBox()->activated(dlg->SubFormatBox()->currentIndex());
            }
            dlg->OnOK();
            return dlg->result();
        };
    }

    // Picks the shortest line of the first block (its fields all fit the strip).
    bool PickLine()
    {
        view->TabBar()->setCurrentIndex(1);
        Settle();
        const auto& rows = view->LogModel()->Rows();
        size_t best = 0;
        for (size_t i = 1; i < rows.size(); ++i)
            if (rows[i].text.size() < rows[best].text.size())
                best = i;
        view->LogList()->selectRow(static_cast<int>(best));
        view->Button(CLogView::IDC_PICK_LINE)->click();
        Settle();
        return view->Editor().IsPicked();
    }

    // Word mode: the client address, the date with its time, the request and
    // the status, marked on the picked line with the mouse.
    bool DefineWordFormat()
    {
        if (!PickLine())
            return false;
        const std::string line(view->Editor().PickedLine());
        PickedLineStrip* strip = view->Strip();
        const size_t space = line.find(' ');
        DoubleClick(strip, 2);
        script.push_back(FieldAnswer(QStringLiteral("Client")));
        view->Button(CLogView::IDC_ADD_FIELD)->click();
        const int date = static_cast<int>(line.find('[')) + 1;
        Drag(strip, date, date + 19);
        script.push_back(FieldAnswer(QStringLiteral("Date"), QStringLiteral("dd MMM yyyy"), true, true));
        view->Button(CLogView::IDC_ADD_FIELD)->click();
        const int request = static_cast<int>(line.find('"')) + 1;
        const int requestEnd = static_cast<int>(line.find('"', static_cast<size_t>(request)));
        Drag(strip, request, requestEnd - 1);
        script.push_back(FieldAnswer(QStringLiteral("Request")));
        view->Button(CLogView::IDC_ADD_FIELD)->click();
        DoubleClick(strip, requestEnd + 3);
        script.push_back(FieldAnswer(QStringLiteral("Status"), {}, true));
        view->Button(CLogView::IDC_ADD_FIELD)->click();
        Settle();
        (void)space;
        return script.empty() && view->Editor().FieldCount() == 4;
    }

    // Separator mode: the predefined fields by the space separator.
    bool DefineSeparatorFormat(bool recognise)
    {
        if (!PickLine())
            return false;
        script.push_back([recognise](QDialog& d) {
            auto* dlg = dynamic_cast<CPredefinedFieldsDlg*>(&d);
            if (!dlg)
                return 0;
            dlg->ModeRadio(PREDEF_SEPARATOR)->click();
            dlg->FieldSeparatorBox()->setCurrentText(QStringLiteral("Space"));
            if (dlg->RecognitionBox()->isChecked() != recognise)
                dlg->RecognitionBox()->click();
            dlg->OnOK();
            return dlg->result();
        });
        view->Button(CLogView::IDC_PREDEF)->click();
        Settle();
        return script.empty() && view->Editor().FieldCount() > 4;
    }

    bool Define(const std::string& mode)
    {
        if (mode == "word")
            return DefineWordFormat();
        if (mode == "separator")
            return DefineSeparatorFormat(true);
        if (mode == "separator-only")
            return DefineSeparatorFormat(false);
        return false;
    }

    // The progress dialog: shown, OK pressed as soon as it says "Apply Completed".
    Answer ProgressAnswer(int64_t& lines, int64_t& matched)
    {
        return [this, &lines, &matched](QDialog& d) {
            auto* p = dynamic_cast<CApplyFilterDlg*>(&d);
            if (!p)
                return 0;
            shown = Clock::now();
            p->show();
            while (!p->Completed() && p->isVisible())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            completed = Clock::now();
            lines = p->Counters().lines.load();
            matched = p->Counters().matched.load();
            if (p->Completed())
                p->OkButton()->click();
            return p->result();
        };
    }

    // Apply with the dialog's default objectives until the result tab shows
    // all lines; the seconds it took, or -1.
    double ApplyAsUser(int64_t& lines, int64_t& matched)
    {
        script.push_back([](QDialog& d) {
            auto* o = dynamic_cast<CApplyFilterOptionsDlg*>(&d);
            if (!o)
                return 0;
            static_cast<QDialog*>(o)->accept();   // OK, the objectives as the dialog offers them
            return o->result();
        });
        script.push_back(ProgressAnswer(lines, matched));
        const int tabs = view->TabCount();
        const auto t0 = Clock::now();
        view->Button(CLogView::IDC_APPLY)->click();
        QCoreApplication::processEvents();   // the tab painted
        const double seconds = bench_support::Seconds(t0);
        PrintPhases(t0);
        if (std::getenv("TESS_BENCH_PHASES")) {
            const auto r0 = Clock::now();
            view->HitLines()->ShowLineSet(3);
            QCoreApplication::processEvents();
            std::fprintf(stderr, "one more showing of all lines: %.1f ms\n", bench_support::Seconds(r0) * 1000);
        }
        if (view->TabCount() != tabs + 1 || !view->HitLines()->isVisible()) {
            std::fprintf(stderr, "no result tab shown\n");
            return -1;
        }
        return seconds;
    }

    void CloseResultTab()
    {
        if (QAction* close = frame->ToolbarAction(2, 32854))
            close->trigger();
        Settle();
    }

    // Signature runs: the filter built in the editor is saved and made the
    // one filter of a signature, which the Signatures view lists.
    static constexpr const char* kSignature = "bench-signature";
    // Saves the editor's filter as "bench"; its full name, or "" when it failed.
    std::string SaveFilter()
    {
        script.push_back([](QDialog& d) {
            auto* dlg = dynamic_cast<CFilterSaveDlg*>(&d);
            if (!dlg)
                return 0;
            dlg->NameEdit()->setText(QStringLiteral("bench"));
            dlg->OnOK();
            return dlg->result();
        });
        view->Button(CLogView::IDC_SAVE_FILTER)->click();
        Settle();
        const std::string filter = view->Editor().Name();
        if (!script.empty() || filter.find("bench") == std::string::npos)
            return {};
        return filter;
    }

    bool MakeSignature()
    {
        const std::string filter = SaveFilter();
        if (filter.empty())
            return false;
        SignatureDefinition def;
        def.name = kSignature;
        def.filters = {filter};
        if (!SaveSignature(def, true))
            return false;
        frame->LeftView()->setCurrentItem(frame->LeftView()->ItemOfSlot(16));
        Settle();
        group = qobject_cast<CFilterGroup*>(frame->RightView());
        if (!group)
            return false;
        group->FillSignatureList(0);
        for (int r = 0; r < group->List()->rowCount(); ++r)
            if (group->List()->item(r, 0) && group->List()->item(r, 0)->text() == QString::fromLatin1(kSignature))
                group->List()->selectRow(r);
        Settle();
        return group->SelectedName() == kSignature;
    }

    // Apply of the signature from the Signatures view, the log typed into the
    // options dialog, its objectives as offered, until the result tab shows.
    double ApplySignatureAsUser(int64_t& lines, int64_t& matched)
    {
        const std::string path = log;
        script.push_back([path](QDialog& d) {
            auto* o = dynamic_cast<CApplyFilterOptionsDlg*>(&d);
            if (!o)
                return 0;
            o->LogFileEdit()->setText(QString::fromStdString(path));
            static_cast<QDialog*>(o)->accept();
            return o->result();
        });
        script.push_back(ProgressAnswer(lines, matched));
        const int tabs = group->TabCount();
        // The view's toolbar: New, Edit, Delete, Apply.
        QAction* apply = frame->ToolbarAction(2, 10279);
        if (!apply) {
            std::fprintf(stderr, "no Apply on the signatures' toolbar\n");
            return -1;
        }
        const auto t0 = Clock::now();
        apply->trigger();
        QCoreApplication::processEvents();   // the tab painted
        const double seconds = bench_support::Seconds(t0);
        PrintPhases(t0);
        if (group->TabCount() != tabs + 1 || !group->HitLines()->isVisible()) {
            std::fprintf(stderr, "no signature result tab shown\n");
            return -1;
        }
        return seconds;
    }

    // Queries: the Requester view, a new query defined on its form.
    CQueryView* queries = nullptr;

    // Answers the next dialog run with exec() (not through the console's
    // modal hook) with `answer`, once it is up.
    template <class Dialog>
    static void AnswerNextExec(std::function<void(Dialog&)> answer)
    {
        auto* timer = new QTimer;
        timer->setInterval(1);
        QObject::connect(timer, &QTimer::timeout, [timer, answer] {
            auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            timer->stop();
            timer->deleteLater();
            answer(*d);
        });
        timer->start();
    }

    // A statement on `field` of the saved filter, through the statement dialog.
    bool AddStatement(const QString& filter, const QString& field, const QString& op, const QString& operand)
    {
        QListWidget* filters = nullptr;
        QListWidget* fields = nullptr;
        for (QListWidget* l : queries->findChildren<QListWidget*>()) {
            if (!l->findItems(filter, Qt::MatchExactly).isEmpty())
                filters = l;
            else if (!l->findItems(field, Qt::MatchExactly).isEmpty())
                fields = l;
        }
        if (!filters)
            return false;
        filters->setCurrentItem(filters->findItems(filter, Qt::MatchExactly).front());
        if (!fields)
            for (QListWidget* l : queries->findChildren<QListWidget*>())
                if (l != filters && !l->findItems(field, Qt::MatchExactly).isEmpty())
                    fields = l;
        if (!fields)
            return false;
        AnswerNextExec<CStatementDlg>([op, operand](CStatementDlg& d) {
            d.Operators()->setCurrentIndex(d.Operators()->findText(op));
            d.Text1()->setText(operand);
            d.accept();
        });
        QListWidgetItem* item = fields->findItems(field, Qt::MatchExactly).front();
        const QRect at = fields->visualItemRect(item);
        QTest::mouseClick(fields->viewport(), Qt::LeftButton, {}, at.center());
        Settle();
        return true;
    }

    // The word-mode filter saved; a new query in the Requester view on the log.
    bool DefineQuery()
    {
        const std::string filter = SaveFilter();
        if (filter.empty())
            return false;
        frame->LeftView()->setCurrentItem(frame->LeftView()->RequesterItem());
        Settle();
        queries = qobject_cast<CQueryView*>(frame->RightView());
        if (!queries)
            return false;
        QAction* create = frame->ToolbarAction(2, CQueryView::ID_QUERY_NEW);
        if (!create)
            return false;
        create->trigger();
        Settle();
        QTest::keyClicks(queries->NameEdit(), QStringLiteral("bench-query"));
        queries->SourceTypeCombo()->setCurrentIndex(QSRC_FILE);
        for (QPushButton* b : queries->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Browse"))
                b->click();
        Settle();
        const QString name = QString::fromStdString(filter);
        if (!AddStatement(name, QStringLiteral("Status"), QStringLiteral("="), QStringLiteral("404")) ||
            !AddStatement(name, QStringLiteral("Request"), QStringLiteral("CONTAINS"), QStringLiteral("login")))
            return false;
        if (queries->Form().Rows().size() != 2)
            return false;
        // Saved ("Save" on the Define page's toolbar), then chosen in the list.
        QAction* save = frame->ToolbarAction(2, CQueryView::ID_FORM_SAVE);
        if (!save)
            return false;
        save->trigger();
        Settle();
        QTableWidget* list = queries->QueryList();
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->item(r, 0) && list->item(r, 0)->text() == QStringLiteral("bench-query"))
                list->selectRow(r);
        Settle();
        return !list->selectedItems().isEmpty() && g_god.find_child("requester") &&
               g_god.find_child("requester")->find_child("bench-query");
    }

    // Apply of the query chosen in the list, from the view's toolbar, until
    // the result tab shows all lines.
    double ApplyQueryAsUser(int64_t& lines, int64_t& matched)
    {
        QAction* apply = frame->ToolbarAction(2, CQueryView::ID_QUERY_APPLY);
        if (!apply) {
            std::fprintf(stderr, "no Apply on the query list's toolbar\n");
            return -1;
        }
        AnswerNextExec<CApplyQueryDlg>([](CApplyQueryDlg& d) { d.accept(); });   // the objectives as offered
        const int tabs = queries->TabCount();
        const auto t0 = Clock::now();
        apply->trigger();
        if (queries->Runs().Count() == 0) {
            std::fprintf(stderr, "no query run window\n");
            return -1;
        }
        CQueryRunDlg* run = queries->Runs().At(queries->Runs().Count() - 1);
        shown = Clock::now();
        QPushButton* ok = run->findChild<QPushButton*>(QStringLiteral("2"));
        while (ok->text() != QStringLiteral("OK") && run->isVisible())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        completed = Clock::now();
        lines = run->Session().LinesRead();
        matched = run->Session().Matched();
        QTest::mouseClick(ok, Qt::LeftButton);
        QCoreApplication::processEvents();   // the tab painted
        const double seconds = bench_support::Seconds(t0);
        PrintPhases(t0);
        if (queries->TabCount() != tabs + 1 || !queries->HitLines()->isVisible()) {
            std::fprintf(stderr, "no query result tab shown\n");
            return -1;
        }
        return seconds;
    }

    // The saved query through QueryRunner alone, with what the Apply Query
    // dialog offers: hit lines and the capture.
    double ApplyQueryEngineOnly(int64_t& lines, int64_t& matched)
    {
        const GodNode* stored = g_god.find_child("requester")->find_child("bench-query");
        const std::optional<QueryDefinition> query = ReadQueryDefinition(*stored);
        const std::string results = theApp().ResultPath;
        HitLineList list;
        CaptureSet capture;
        capture.SetResultFolder(results);
        capture.SetSourceText(log);
        const auto t0 = Clock::now();
        const int32_t run = list.CreateRun(MakeHitLineRunBase(results, "query", nullptr));
        list.SetRunSource(run, log);
        QueryRunOptions options;
        options.programFolder = theApp().InstallPath;
        QueryRunner runner(*query, &list, &capture, run, options);
        const int rc = runner.Run();
        for (const std::string& m : runner.Messages())
            std::fprintf(stderr, "query: %s\n", m.c_str());
        list.FlushRun(run);
        capture.CloseFiles();
        const double seconds = bench_support::Seconds(t0);
        lines = runner.Counters().lines.load();
        matched = runner.Counters().matched.load();
        list.DeleteRun(run);
        capture.Clear();
        return rc == 0 ? seconds : -1;
    }

    // A signature apply through the engine alone, with what the options dialog offers a signature.
    double ApplySignatureEngineOnly(int64_t& lines, int64_t& matched)
    {
        ApplyRequest req;
        req.mode = APPLY_SIGNATURE;
        req.display = req.graph = true;
        req.signatureName = kSignature;
        req.itemName = kSignature;
        return TimeEngineApply(req, "signature", lines, matched);
    }

    // The same apply through the engine alone.
    double ApplyEngineOnly(int64_t& lines, int64_t& matched)
    {
        ApplyRequest req;
        req.mode = APPLY_FILTER;
        req.display = req.summary = req.dataMapping = req.graph = true;
        req.itemName = "";   // the editor's definition
        return TimeEngineApply(req, "filter", lines, matched);
    }

    // Runs req over the log into a hit-line run and a capture of their own, as the view's
    // worker does, and times it from the run's creation to the files' close.
    double TimeEngineApply(ApplyRequest req, const char* runName, int64_t& lines, int64_t& matched)
    {
        const std::string results = theApp().ResultPath;
        HitLineList list;
        CaptureSet capture;
        capture.SetResultFolder(results);
        capture.SetSourceText(log);
        req.sourcePath = log;
        req.hitLines = &list;
        req.capture = &capture;
        req.resultFolder = results;
        ApplyControl control;
        ApplyCounters counters;
        const auto t0 = Clock::now();
        req.runId = list.CreateRun(MakeHitLineRunBase(results, runName, nullptr));
        list.SetRunSource(req.runId, log);
        bool ok = false;
        {
            ApplyFilterEngine engine(req, control, counters);
            ok = engine.Run();
        }
        list.FlushRun(req.runId);
        capture.CloseFiles();
        const double seconds = bench_support::Seconds(t0);
        lines = counters.lines;
        matched = counters.matched;
        list.DeleteRun(req.runId);
        capture.Clear();
        return ok ? seconds : -1;
    }

    void Close()
    {
        if (shell)
            shell->ExitInstance(0);
        shell.reset();
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Lines of the log in memory, for the split alone.
std::vector<std::string> ReadLines(const std::string& path, size_t most)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (lines.size() < most && std::getline(in, line))
        lines.push_back(line + "\n");
    return lines;
}

// Seconds to split `lines` once with the editor's format, on this thread.
double SplitSeconds(const std::vector<std::string>& lines, int& fields, int64_t& matched)
{
    LogFormat* format = readFilter(nullptr);
    if (!format)
        return -1;
    fields = ApplyFilterEngine::CountFields(format);
    const SplitPlanPtr plan = compileSplitPlan(format);
    auto parsed = std::make_unique<ParsedLine>();
    parsed->event.moduleName = "Filters";
    parsed->event.itemName = "";
    matched = 0;
    const auto t0 = Clock::now();
    for (const std::string& l : lines)
        matched += applySplitPlan(plan.get(), l.data(), static_cast<int>(l.size()), parsed.get()) >= 1 ? 1 : 0;
    const double seconds = bench_support::Seconds(t0);
    freeFilter(format);
    return seconds;
}

double PeakKb()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss);
}

// One run in this process: prints "seconds lines matched peak-kb".
int RunChild(const std::string& kind, const std::string& mode, const std::string& log, int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's notes on window sizes say nothing about the run.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (!text.contains(QStringLiteral("propagateSizeHints")))
            std::fprintf(stderr, "%s%s\n", type == QtDebugMsg ? "" : "Qt: ", qPrintable(text));
    });
    QApplication qapp(argc, argv);
    RegisterModuleViews();
    Console console;
    console.log = log;
    if (!console.Open())
        return 1;
    if (kind == "split") {
        const std::vector<std::string> lines = ReadLines(log, 400000);
        for (const char* m : {"separator-only", "separator", "word"}) {
            console.view->ClearFields(true);
            if (!console.Define(m)) {
                std::fprintf(stderr, "the %s format could not be built\n", m);
                return 1;
            }
            int fields = 0;
            int64_t matched = 0;
            double best = -1;
            for (int i = 0; i < 3; ++i) {
                const double s = SplitSeconds(lines, fields, matched);
                best = best < 0 || s < best ? s : best;
            }
            std::printf("%s %.6f %zu %lld %d\n", m, best, lines.size(), static_cast<long long>(matched), fields);
        }
        console.Close();
        return 0;
    }
    const bool signature = mode == "signature";
    const bool query = mode == "query";
    if (!console.Define(signature || query ? "word" : mode)) {
        std::fprintf(stderr, "the %s format could not be built\n", mode.c_str());
        return 1;
    }
    if (signature && !console.MakeSignature()) {
        std::fprintf(stderr, "the signature could not be made\n");
        return 1;
    }
    if (query && !console.DefineQuery()) {
        std::fprintf(stderr, "the query could not be defined\n");
        return 1;
    }
    int64_t lines = 0, matched = 0;
    double seconds = -1;
    if (query) {
        seconds = kind == "console" ? console.ApplyQueryAsUser(lines, matched)
                                    : console.ApplyQueryEngineOnly(lines, matched);
    } else if (signature) {
        seconds = kind == "console" ? console.ApplySignatureAsUser(lines, matched)
                                    : console.ApplySignatureEngineOnly(lines, matched);
        if (kind == "console")
            console.CloseResultTab();
    } else if (kind == "console") {
        seconds = console.ApplyAsUser(lines, matched);
        console.CloseResultTab();
    } else {
        seconds = console.ApplyEngineOnly(lines, matched);
    }
    const double peak = PeakKb();
    console.Close();
    if (seconds < 0 || console.prompt.count > 0)
        return 1;
    std::printf("%.6f %lld %lld %.0f\n", seconds, static_cast<long long>(lines), static_cast<long long>(matched), peak);
    return 0;
}

// ---- the driver ----------------------------------------------------------------------------

double LoadNow()
{
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

struct Sample {
    double seconds = 0;
    double peakMb = 0;
    double load = 0;
};

struct Side {
    explicit Side(std::string n = {}) : name(std::move(n)) {}
    std::string name;
    std::vector<Sample> samples;
    int64_t lines = 0;
    std::string note;
};

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs this program again as a child with `args`; its standard output, the
// peak memory of its process and whether it ended well.
bool RunSelf(const std::vector<std::string>& args, const fs::path& root, std::string& output, long& peakKb)
{
    const fs::path out = root / "child.out";
    std::vector<std::string> argv = {"/proc/self/exe"};
    argv.insert(argv.end(), args.begin(), args.end());
    const bench_support::Measure m = bench_support::RunPipeline({argv}, "/dev/null", out.string());
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    output = text.str();
    peakKb = m.peakKb;
    return m.ok;
}

void SetConsoleEnvironment(const fs::path& root)
{
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "xdg").c_str(), 1);
    ::setenv("TESSARON_MACHINE_CONFIG", (root / "machine.ini").c_str(), 1);
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("TZ", "UTC", 1);
}

bool InstallConsole(const fs::path& root)
{
    fs::create_directories(root / "run");
    fs::permissions(root / "run", fs::perms::owner_all);
    SetConsoleEnvironment(root);
    ::setenv("TESSARON_ADMIN_PASSWORD", kPassword, 1);
    const bench_support::Measure m = bench_support::RunPipeline(
        {{TESS_SETUP_PROGRAM, (root / "install").string()}}, "/dev/null", (root / "setup.out").string());
    ::unsetenv("TESSARON_ADMIN_PASSWORD");
    return m.ok;
}

void Print(const Side& s, double megabytes, const Side* base)
{
    std::vector<double> seconds, peaks, loads;
    for (const Sample& x : s.samples) {
        seconds.push_back(x.seconds);
        peaks.push_back(x.peakMb);
        loads.push_back(x.load);
    }
    if (seconds.empty()) {
        std::printf("%-34s %s\n", s.name.c_str(), s.note.empty() ? "no run" : s.note.c_str());
        return;
    }
    const double t = Median(seconds);
    std::printf("%-34s %8.3f s %11.0f lines/s %7.1f MB/s  peak %6.0f MB  load %4.1f-%4.1f", s.name.c_str(), t,
                static_cast<double>(s.lines) / t, megabytes / t, Median(peaks),
                *std::min_element(loads.begin(), loads.end()), *std::max_element(loads.begin(), loads.end()));
    if (base && !base->samples.empty()) {
        std::vector<double> b;
        for (const Sample& x : base->samples)
            b.push_back(x.seconds);
        std::printf("  %.2fx %s", t / Median(b), base->name.c_str());
    }
    std::printf("%s%s\n", s.note.empty() ? "" : "  ", s.note.c_str());
}

} // namespace

constexpr const char* kUsage =
    "usage: %s [--lines N] [--file PATH] [--dir FOLDER] [--keep] [--repeat N]\n"
    "       [--modes word,separator,signature,query] [--no-console] [--no-engine] [--no-peers] [--no-split]\n"
    "  --lines N     lines of the generated nginx log (2000000)\n"
    "  --file PATH   the log to apply to; generated there when it does not exist, and left there\n"
    "  --dir FOLDER  the run works in a folder of its own inside FOLDER (the temporary folder)\n"
    "  --keep        keep the generated log (in FOLDER)\n"
    "  --repeat N    rounds, medians printed (3)\n"
    "  --modes LIST  console modes to run (word,separator)\n"
    "  --no-console, --no-engine, --no-peers, --no-split  leave that side out\n";

int main(int argc, char** argv)
{
    std::string kind, mode = "word", log;
    fs::path dir;
    long lineCount = 2000000;
    int repeat = 3;
    bool keep = false, console = true, engine = true, peers = true, split = true;
    std::vector<std::string> modes = {"word", "separator"};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--child" && more)
            kind = argv[++i];
        else if (a == "--mode" && more)
            mode = argv[++i];
        else if (a == "--file" && more)
            log = argv[++i];
        else if (a == "--lines" && more)
            lineCount = std::atol(argv[++i]);
        else if (a == "--repeat" && more)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (a == "--modes" && more) {
            modes.clear();
            std::stringstream list(argv[++i]);
            for (std::string m; std::getline(list, m, ',');)
                modes.push_back(m);
        } else if (a == "--keep")
            keep = true;
        else if (a == "--no-console")
            console = false;
        else if (a == "--no-engine")
            engine = false;
        else if (a == "--no-peers")
            peers = false;
        else if (a == "--no-split")
            split = false;
        else if (a == "--dir" && more)
            dir = argv[++i];
        else if (a == "--help" || a == "-h") {
            std::printf(kUsage, argv[0]);
            return 0;
        } else if (kind.empty()) {
            // A child takes Qt's own arguments too; the run itself refuses what it does not know.
            std::fprintf(stderr, "%s: unknown argument %s\n", argv[0], a.c_str());
            std::fprintf(stderr, kUsage, argv[0]);
            return 2;
        }
    }
    if (!kind.empty())
        return RunChild(kind, mode, log, argc, argv);

    const fs::path root = bench_support::MakeRunFolder(dir, "tess-console-bench");
    if (root.empty())
        return 1;
    bool generated = false;
    if (log.empty() || !fs::exists(log)) {
        if (log.empty()) {
            log = (root / "access.log").string();
            generated = true;   // into the run folder: moved out with --keep, else removed with it
        }
        std::printf("generating %ld nginx lines into %s\n", lineCount, log.c_str());
        if (!console_bench::WriteNginxLog(log, lineCount)) {
            std::fprintf(stderr, "cannot write %s\n", log.c_str());
            return 1;
        }
    } else {
        // A log given with --file: the peers' lines per second need its own count.
        std::ifstream in(log, std::ios::binary);
        std::vector<char> buf(1 << 20);
        lineCount = 0;
        while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0)
            lineCount += std::count(buf.data(), buf.data() + in.gcount(), '\n');
    }
    log = fs::absolute(log).string();
    const double megabytes = static_cast<double>(fs::file_size(log)) / 1e6;
    if (!InstallConsole(root)) {
        std::fprintf(stderr, "pilotdesk-setup failed (see %s)\n", (root / "setup.out").c_str());
        return 1;
    }
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int cores = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    std::printf("log: %s, %.1f MB; %d cores; medians of %d rounds, each side a process of its own, in turn\n\n",
                log.c_str(), megabytes, cores, repeat);

    // awk and DuckDB: once per round, beside the first mode's runs.
    Side awk("awk, lines per status ($9)");
    Side awkQuery("awk, the query's lines");
    const bool withQuery = std::find(modes.begin(), modes.end(), "query") != modes.end();
    std::string awkQueryCount;
    Side duck("DuckDB, lines per status");
    std::string awkCounts, duckCounts;
    const std::string awkProgram = fs::exists("/usr/bin/mawk") ? "/usr/bin/mawk" : "awk";
    const fs::path duckScript = bench_support::PeersFolder() / "duckdb-nginx.mjs";
    const fs::path duckModules = bench_support::DuckDbModules();
    const bool haveDuck = fs::exists(duckModules / "@duckdb" / "node-api");
    if (!haveDuck)
        duck.note = "DuckDB not installed (bench/peers/install-duckdb.sh installs it)";

    std::map<std::string, std::pair<Side, Side>> sides;
    for (const std::string& m : modes)
        sides[m] = {Side("console, " + m + " mode"), Side("engine only, " + m + " mode")};
    bool failed = false;
    for (int round = 0; round < repeat && !failed; ++round) {
        for (const std::string& m : modes) {
            auto& [con, eng] = sides[m];
            for (int which = 0; which < 2; ++which) {
                if ((which == 0 && !console) || (which == 1 && !engine))
                    continue;
                Side& s = which == 0 ? con : eng;
                Sample x;
                x.load = LoadNow();
                std::string out;
                long peakKb = 0;
                if (!RunSelf({"--child", which == 0 ? "console" : "engine", "--mode", m, "--file", log}, root, out,
                             peakKb)) {
                    std::fprintf(stderr, "the %s run failed:\n%s\n", s.name.c_str(), out.c_str());
                    failed = true;
                    break;
                }
                std::istringstream in(out);
                long long lines = 0, matched = 0;
                double childPeak = 0;
                in >> x.seconds >> lines >> matched >> childPeak;
                x.peakMb = static_cast<double>(peakKb) / 1024.0;
                s.lines = lines;
                s.note = "(" + std::to_string(matched) + " matched)";
                s.samples.push_back(x);
            }
        }
        if (!peers)
            continue;
        {
            Sample x;
            x.load = LoadNow();
            const fs::path out = root / "awk.out";
            const bench_support::Measure m = bench_support::RunPipeline(
                {{awkProgram, "{ n[$9]++ } END { for (s in n) print s, n[s] }", log}}, "/dev/null", out.string());
            x.seconds = m.seconds;
            x.peakMb = static_cast<double>(m.peakKb) / 1024.0;
            awk.samples.push_back(x);
            awk.lines = lineCount;
            std::ifstream in(out);
            std::stringstream text;
            text << in.rdbuf();
            awkCounts = text.str();
        }
        if (withQuery) {
            Sample x;
            x.load = LoadNow();
            const fs::path out = root / "awk-query.out";
            const bench_support::Measure m = bench_support::RunPipeline(
                {{awkProgram,
                  "{ split($0, q, \"\\\"\"); if ($3 == \"-\" && $9 == \"404\" && index(tolower(q[2]), \"login\")) n++ } "
                  "END { print n + 0 }",
                  log}},
                "/dev/null", out.string());
            x.seconds = m.seconds;
            x.peakMb = static_cast<double>(m.peakKb) / 1024.0;
            awkQuery.samples.push_back(x);
            awkQuery.lines = lineCount;
            std::ifstream in(out);
            in >> awkQueryCount;
            awkQuery.note = "(" + awkQueryCount + " selected)";
        }
        if (haveDuck) {
            Sample x;
            x.load = LoadNow();
            const fs::path out = root / "duck.out";
            const bench_support::Measure m = bench_support::RunPipeline(
                {{"node", duckScript.string(), duckModules.string(), log}}, "/dev/null", out.string());
            x.seconds = m.seconds;
            x.peakMb = static_cast<double>(m.peakKb) / 1024.0;
            duck.samples.push_back(x);
            duck.lines = lineCount;
            std::ifstream in(out);
            double inner = 0;
            long groups = 0;
            in >> inner >> groups;
            duck.note = "(" + std::to_string(groups) + " statuses; query alone " + std::to_string(inner).substr(0, 5) +
                        " s)";
        }
    }
    for (const std::string& m : modes) {
        Print(sides[m].second, megabytes, nullptr);
        Print(sides[m].first, megabytes, &sides[m].second);
    }
    if (peers) {
        Print(awk, megabytes, nullptr);
        if (withQuery)
            Print(awkQuery, megabytes, nullptr);
        Print(duck, megabytes, nullptr);
        std::printf("\nawk's counts per status:\n%s", awkCounts.c_str());
    }

    if (split && !failed) {
        std::string out;
        long peakKb = 0;
        if (RunSelf({"--child", "split", "--file", log}, root, out, peakKb)) {
            std::printf("\nthe split alone, one thread, fastest of 3 (format, seconds, lines, matched, fields):\n%s",
                        out.c_str());
            std::istringstream in(out);
            std::map<std::string, double> seconds;
            std::string name;
            double s = 0;
            long long lines = 0, matched = 0;
            int fields = 0;
            while (in >> name >> s >> lines >> matched >> fields)
                seconds[name] = s;
            if (seconds.count("separator-only") && seconds["separator-only"] > 0)
                std::printf("word mode / separator alone: %.2f; separator with types / separator alone: %.2f\n",
                            seconds["word"] / seconds["separator-only"],
                            seconds["separator"] / seconds["separator-only"]);
        } else {
            std::fprintf(stderr, "the split run failed:\n%s\n", out.c_str());
            failed = true;
        }
    }
    std::error_code ec;
    if (generated && keep) {
        const fs::path kept = (dir.empty() ? fs::temp_directory_path() : dir) / "tess-console-bench-access.log";
        fs::rename(log, kept, ec);
        std::printf("log kept: %s\n", kept.c_str());
    }
    fs::remove_all(root, ec);
    return failed ? 1 : 0;
}
