// The walk that finds what nobody listed. A fresh installation from pilotdesk-setup, every module
// registered as the program does, a real collector on a loopback port collecting numbered
// datagrams into a running live collect. The administrator makes an entry in every list through
// the views, then the profiles box by box: "viewers" (View on every list, member oper1) and
// "envops" (Modify on the Equipment List and its "(all)" row, member oper2).
//
// As oper1 the walk opens every view of the navigation tree and, in each, uses every control the
// widgets themselves offer: every enabled action of the toolbars, the main menu bar and the
// accelerators; every enabled button, check box, option and tab; a value typed into every
// enabled text field; the next entry of every drop-down list; a click, a double click, the
// Delete key, the check boxes and every item of the context menu on the first entry of every
// list. Every page, dialog or window that opens is walked the same way (a few levels deep; a page
// is shown again by showing its view afresh and using the same controls, and the focus is given
// back to the field it was on when a control was offered); a control that is still not offered
// is named with why. Every question is answered Yes or OK, every file chooser Cancel, and every
// run is let end. Only what ends the session (Log off, Exit, Reload) is left alone, and said so.
// Controls are found from the widget tree, so a control added later is used too; the walk prints
// one line per control it used and what the console said.
//
// Afterwards every file of the installation is as it was but the history and the results of
// runs, the collector executed no command but those that read, the history holds no change by
// oper1, each refusal was said before any question and recorded once, every datagram arrived
// once, and oper2 still edits and saves the equipment.

#include "tests/console/EntryMakers.h"

#include "console/Environment/ui/CCollectorGateway.h"
#include "console/Environment/ui/CEquipmentTypeDlg.h"
#include "console/admin/ui/CServices.h"
#include "console/charts/ui/CViewChart.h"
#include "console/datamapping/ui/CDataMapConditionDlg.h"
#include "console/datamapping/ui/CRules.h"
#include "console/datamapping/ui/CRulesDefine.h"
#include "console/filters/ui/CApplyFilterDlg.h"
#include "console/filters/ui/CApplyFilterOptionsDlg.h"
#include "console/frame/CommandGate.h"
#include "console/frame/CommandIds.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/NavItems.h"
#include "console/frame/ui/CNavView.h"
#include "console/logs/ui/CLogNewDlg.h"
#include "console/logs/ui/CSignatureDlg.h"
#include "console/queries/ui/CQueryView.h"
#include "console/results/ui/CSummary.h"
#include "console/results/ui/CSummaryDlg.h"
#include "console/frame/ui/AnalysisProgressDlg.h"
#include "console/jobs/ui/CSourceChooserDlg.h"
#include "console/queries/ui/CApplyQueryDlg.h"
#include "console/queries/ui/CQueryRunDlg.h"
#include "console/results/ui/CViewGraphDlg.h"
#include "console/tools/ui/CListToolsView.h"
#include "console/tools/ui/CMainToolsView.h"
#include "console/tools/ui/CSplitToolsView.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMessageBox>
#include <QProgressBar>
#include <QScrollBar>
#include <QTableView>
#include <QTreeView>
#include <QTextEdit>
#include <QToolButton>

#include <unistd.h>

using namespace fresh_install;

namespace {

// What ends the session: the walk leaves these alone.
const std::map<int, const char*> kSessionEnders = {
    {cmd::ID_APP_EXIT, "Exit"},
    {cmd::ID_CONF_LOGOFF, "Log off"},
    {cmd::ID_CONF_RELOAD, "Reload"},
};

// How deep the walk goes into what a control opens: pages of a view, dialogs, windows.
constexpr int kMaxPageDepth = 2;
constexpr int kMaxDialogDepth = 3;

// The value typed into every text field (digits alone pass a field that takes numbers only).
const QString kTyped = QStringLiteral("walk7");

// One control a person can use.
struct Control {
    enum Kind { Action, Button, Text, Combo, Tab, Cell, DoubleClick, RowMenu, DeleteKey, MenuItem };
    Control() = default;
    Control(Kind k, std::string keyText, std::string labelText, QObject* o, int at = 0)
        : kind(k), key(std::move(keyText)), label(std::move(labelText)), object(o), index(at)
    {
    }
    Kind kind = Button;
    std::string key;    // the control, found again by it once its view was rebuilt
    std::string label;  // as printed: `toolbar "New"`, `button "Add"`...
    QPointer<QObject> object;
    int index = 0;       // the tab, or the column of a cell
    std::string parent;  // MenuItem: the key of the control whose menu holds it
    QString item;        // MenuItem: the text of the menu item
    std::string focus;   // where the focus was when the control was offered (in the main window)
};

std::string Text(const QString& text)
{
    QString t = text;
    t.remove('&');
    return "\"" + t.trimmed().toStdString() + "\"";
}

// The widget's place under `root`: object names where they exist, else class and rank.
std::string PathOf(const QObject* w, const QObject* root)
{
    std::string path;
    for (const QObject* o = w; o && o != root; o = o->parent()) {
        std::string part = o->objectName().toStdString();
        if (part.empty()) {
            const QObject* parent = o->parent();
            int rank = 0;
            if (parent)
                for (const QObject* sibling : parent->children()) {
                    if (sibling == o)
                        break;
                    if (std::strcmp(sibling->metaObject()->className(), o->metaObject()->className()) == 0)
                        ++rank;
                }
            part = std::string(o->metaObject()->className()) + "#" + std::to_string(rank);
        }
        path = path.empty() ? part : part + "/" + path;
    }
    return path;
}

// Whether `d` is (or derives from) the standard dialog `name`.
bool Derives(const QDialog& d, std::initializer_list<const char*> names)
{
    for (const QMetaObject* m = d.metaObject(); m; m = m->superClass())
        for (const char* name : names)
            if (std::strcmp(m->className(), name) == 0)
                return true;
    return false;
}

// The choosers of files and printers: a person cancels them (nothing is printed or read).
bool Chooser(const QDialog& d)
{
    return Derives(d, {"QFileDialog", "QPageSetupDialog", "QAbstractPrintDialog", "QPrintDialog", "QPrintPreviewDialog"}) ||
           std::string(d.metaObject()->className()).rfind("QPrint", 0) == 0;
}

// The choosers of a colour or a font: a person takes the one offered (OK).
bool Picker(const QDialog& d)
{
    return Derives(d, {"QColorDialog", "QFontDialog"});
}

bool Shown(const QWidget* w, const QWidget* root)
{
    return w && w->isVisibleTo(root) && w->isVisible() && w->isEnabled();
}

// The text fields a person can type into (a spin box's or an editable drop-down's field included).
bool Typable(const QWidget* w)
{
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return !e->isReadOnly();
    if (auto* e = qobject_cast<const QTextEdit*>(w))
        return !e->isReadOnly();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(w))
        return !e->isReadOnly();
    return false;
}

// Buttons that belong to another control (a tab bar's scroll arrows, a spin box, a toolbar's
// own buttons, which are its actions).
bool PartOfAnother(const QWidget* w)
{
    for (const QObject* p = w->parent(); p; p = p->parent()) {
        if (qobject_cast<const QTabBar*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
            qobject_cast<const QComboBox*>(p) || qobject_cast<const QScrollBar*>(p) || qobject_cast<const QToolBar*>(p))
            return true;
        if (qobject_cast<const QHeaderView*>(p))
            return true;
    }
    return false;
}

// The cell of the first row in `column` of a list, where a person clicks.
QModelIndex FirstRow(const QAbstractItemView* view, int column = 0)
{
    const QAbstractItemModel* model = view->model();
    if (!model || model->rowCount() == 0 || column >= model->columnCount())
        return {};
    return model->index(0, column);
}

// Whether the first row's cell in `column` is a check box.
bool CheckCell(const QAbstractItemView* view, int column)
{
    const QModelIndex at = FirstRow(view, column);
    return at.isValid() && at.data(Qt::CheckStateRole).isValid();
}

// The first column a person clicks to choose the first row (not a check box).
int NameColumn(const QAbstractItemView* view)
{
    const int columns = view->model() ? view->model()->columnCount() : 0;
    for (int c = 0; c < columns; ++c)
        if (!CheckCell(view, c) && !view->visualRect(FirstRow(view, c)).isEmpty())
            return c;
    return 0;
}

// A button that closes its dialog: those are pressed last, the accepting one at the very end.
bool Accepting(const QAbstractButton* b)
{
    if (auto* box = qobject_cast<const QDialogButtonBox*>(b->parent())) {
        const auto role = box->buttonRole(const_cast<QAbstractButton*>(b));
        return role == QDialogButtonBox::AcceptRole || role == QDialogButtonBox::YesRole ||
               role == QDialogButtonBox::ApplyRole;
    }
    const QString t = b->text().remove('&').trimmed().toLower();
    return t == "ok" || t == "yes" || t == "save" || t == "apply" || t == "finish";
}

bool Rejecting(const QAbstractButton* b)
{
    if (auto* box = qobject_cast<const QDialogButtonBox*>(b->parent())) {
        const auto role = box->buttonRole(const_cast<QAbstractButton*>(b));
        return role == QDialogButtonBox::RejectRole || role == QDialogButtonBox::NoRole;
    }
    const QString t = b->text().remove('&').trimmed().toLower();
    return t == "cancel" || t == "close" || t == "no" || t == "exit" || t == "quit";
}

// The commands the collector executed for a console, in its log, but those that only read (its
// equipment, collects, files, statuses and checksums, a download, a ping).
std::vector<std::string> CommandsOtherThanReads(const std::string& log)
{
    static const std::set<std::string> reads = {"LISTEQUIP", "DOWNLOAD", "PING",  "PINGALL", "LISTCOLLECT",
                                                "STATUS",    "FILES",    "LOGCRC", "CONFCRC"};
    std::vector<std::string> found;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find("Server: [");
        if (at == std::string::npos)
            continue;
        const std::string command = line.substr(at + 9);
        const std::string word = command.substr(0, command.find_first_of(" ]"));
        if (!reads.count(word))
            found.push_back(line);
    }
    return found;
}

// Every folder under `root`, by its path inside it.
std::set<std::string> FoldersUnder(const fs::path& root)
{
    std::set<std::string> folders;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_directory())
            folders.insert(fs::relative(e.path(), root).string());
    return folders;
}

// A line of the history's log: date, "profile:login", action, item, module.
struct HistoryLine {
    std::string who, action, item, module;
};

HistoryLine ReadHistoryLine(const std::string& text)
{
    std::vector<std::string> cells;
    std::istringstream in(text);
    for (std::string cell; std::getline(in, cell, '\t');)
        cells.push_back(cell);
    cells.resize(std::max<size_t>(cells.size(), 5));
    return {cells[1], cells[2], cells[3], cells[4]};
}

// Whether a line of the history records a change: an entry made, changed or deleted, or a run,
// a stop or a pause the command table checks (of collectors, collects, jobs, reports). The runs
// it lets through read logs and change nothing (formats, signatures and queries applied, tools),
// as do views, opens, applies, exports and the refusals (attempts).
bool IsChange(const HistoryLine& line)
{
    static const std::set<std::string> changes = {"Create", "Modify", "Delete", "Reassign", "Unassign", "Enable",
                                                  "Disable", "Control", "Upload", "Archive", "Generate"};
    if (changes.count(line.action))
        return true;
    static const std::set<std::pair<std::string, std::string>> checkedRuns = [] {
        std::set<std::pair<std::string, std::string>> runs;
        for (size_t i = 0; i < CommandGateCount(); ++i) {
            const CommandGate& g = CommandGateAt(i);
            if (g.level < 2 || !g.module)
                continue;
            std::string module = g.module;
            for (const HistoryModule& m : kHistoryModules)
                if (module == m.key)
                    module = m.displayName;
            runs.insert({CHistoryManager::ActionName(g.attempt - 1), module});
        }
        return runs;
    }();
    return checkedRuns.count({line.action, line.module}) > 0;
}

// The order a walk uses the controls of a page in: what is typed or chosen first, then what
// acts, then what deletes or clears, and last what closes the page.
int Rank(const Control& c)
{
    if (c.kind == Control::Text || c.kind == Control::Combo)
        return 0;
    if (c.kind == Control::DeleteKey)
        return 3;
    QString text = c.kind == Control::MenuItem ? c.item : QString();
    if (auto* b = qobject_cast<QAbstractButton*>(c.object))
        text = b->text();
    else if (auto* a = qobject_cast<QAction*>(c.object))
        text = a->text();
    text = text.remove('&').trimmed().toLower();
    if (text == "x" || text == "close" || text == "cancel")
        return 4;
    if (text.startsWith("delete") || text.startsWith("remove") || text.startsWith("clear"))
        return 3;
    return c.kind == Control::Action || c.kind == Control::MenuItem ? 2 : 1;
}

// The values of the configuration file `text` (its rights left out: the levels a load repairs
// are another matter): its child `tree` (empty: all of it) without its child `without` (none
// when empty). "(unreadable)" when it does not read.
std::string TreeText(const std::string& text, const std::string& tree, const std::string& without)
{
    char name[] = "/tmp/tess-tree-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0)
        return "(unreadable)";
    ::close(fd);
    {
        std::ofstream out(name, std::ios::binary);
        out << text;
    }
    GodNode root;
    std::string written = "(unreadable)";
    if (god_load(name, root)) {
        GodNode* node = tree.empty() ? &root : root.find_child(tree);
        if (node && !without.empty())
            node->erase(without);
        std::ostringstream out;
        if (node)
            node->write_plain(out, "\"__root__\"", -1);
        written = node ? out.str() : "(no " + tree + ")";
    }
    root.clear();
    std::remove(name);
    return written;
}

// Expects the files of the queries (their own and the main file) to have gained the query
// `query` and nothing else from `before` to `after`.
void ExpectOnlyTheQueryAdded(const std::map<std::string, std::string>& before,
                             const std::map<std::string, std::string>& after, const std::string& requesterFile,
                             const std::string& mainFile, const std::string& query)
{
    const auto at = [](const std::map<std::string, std::string>& files, const std::string& name) {
        const auto found = files.find(name);
        return found == files.end() ? std::string() : found->second;
    };
    EXPECT_EQ(TreeText(at(after, requesterFile), "", query), TreeText(at(before, requesterFile), "", ""));
    EXPECT_EQ(TreeText(at(after, mainFile), "requester", query), TreeText(at(before, mainFile), "requester", ""));
    EXPECT_EQ(TreeText(at(after, mainFile), "", "requester"), TreeText(at(before, mainFile), "", "requester"));
    EXPECT_NE(TreeText(at(after, requesterFile), "", ""), TreeText(at(after, requesterFile), "", query))
        << "the query is not in " << requesterFile;
    EXPECT_NE(TreeText(at(after, mainFile), "requester", ""), TreeText(at(after, mainFile), "requester", query))
        << "the query is not in " << mainFile;
}

class ViewerWalk : public EntryMakers {
protected:
    void SetUp() override
    {
        EntryMakers::SetUp();
        if (HasFatalFailure())
            return;
        // A path typed into a field lands in a scratch folder, never beside the test program.
        fs::create_directories(m_root + "/cwd");
        m_previousDir = fs::current_path();
        fs::current_path(m_root + "/cwd");
        // The timer also chooses the item of a menu the walk opened, and drives a modal window
        // that a command runs with its own loop.
        QObject::disconnect(&m_watchdog, &QTimer::timeout, nullptr, nullptr);
        QObject::connect(&m_watchdog, &QTimer::timeout, [this] { Watch(); });
        m_watchdog.setInterval(20);
    }

    void TearDown() override
    {
        m_walking = false;
        m_unscripted = nullptr;
        EntryMakers::TearDown();
        std::error_code ec;
        fs::current_path(m_previousDir, ec);
    }


    // The stored query `name` run on the administrator's log from the query list (its source,
    // any log, named as the reference log "reflog1"): a read, whose result tab opens once the run window's OK is pressed.
    void RunStoredQuery(const QString& name)
    {
        auto* view = qobject_cast<CQueryView*>(m_frame->RightView());
        ASSERT_NE(view, nullptr);
        ClickRow(view->QueryList(), name);
        Then<CSourceChooserDlg>([](CSourceChooserDlg& d) {
            if (d.TypeList()->currentText() != QStringLiteral("LOG"))
                Choose(d.TypeList(), QStringLiteral("LOG"));
            if (d.SourceList()->currentText() != QStringLiteral("reflog1"))
                Choose(d.SourceList(), QStringLiteral("reflog1"));
            Press(d, QStringLiteral("OK"));
        });
        Then<CApplyQueryDlg>([](CApplyQueryDlg& d) { Press(d, QStringLiteral("OK")); });
        const int tabs = view->findChild<QTabBar*>(QString(), Qt::FindDirectChildrenOnly)->count();
        Toolbar(QStringLiteral("Apply"));
        EXPECT_TRUE(m_script.empty()) << Texts();
        // The run window says when the run has ended: its OK hands the result to a tab.
        QPushButton* ok = nullptr;
        EXPECT_TRUE(PumpUntil(
            [&] {
                for (CQueryRunDlg* run : view->findChildren<CQueryRunDlg*>())
                    for (QPushButton* b : run->findChildren<QPushButton*>())
                        if (run->isVisible() && b->isVisible() && b->isEnabled() && b->text().remove('&') == "OK")
                            ok = b;
                return ok != nullptr;
            },
            60000))
            << Texts();
        if (ok)
            Click(ok);
        EXPECT_TRUE(PumpUntil([&] { return view->findChild<QTabBar*>(QString(), Qt::FindDirectChildrenOnly)->count() > tabs; }))
            << Texts();
    }

    // A double click on the row of `list` that reads `text`, as a person opens an entry.
    static void DoubleClickRow(QAbstractItemView* list, const QString& text)
    {
        ASSERT_NE(list, nullptr);
        const int row = RowOf(list, text);
        ASSERT_GE(row, 0) << text.toStdString() << " is not listed";
        const QModelIndex at = list->model()->index(row, 0);
        list->scrollTo(at);
        const QPoint point = list->visualRect(at).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, point);
        Settle();
    }

    // A query with a statement, saved by whoever is logged in: New, a name, the source, a field
    // and its statement, Save (the query is the person's own).
    void SaveOwnQuery(const QString& name)
    {
        const bool walking = m_walking;
        m_walking = false;
        NewQuery(name);
        m_walking = walking;
    }

    // ---- what the timer does -----------------------------------------------------------------

    void Watch()
    {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            if (m_walking) {
                ChooseFromMenu(menu);
                return;
            }
        }
        if (m_ownModalPending && !m_pendingModal) {
            m_ownModalPending = false;  // gone before its turn came
            m_driving.erase(m_pendingAddress);
        }
        if (m_walking && !m_ownModalPending) {
            QWidget* modal = QApplication::activeModalWidget();
            auto* dialog = qobject_cast<QDialog*>(modal);
            if (dialog && !m_driving.count(dialog) && !qobject_cast<CLoginDlg*>(dialog)) {
                // Driven from a timer of its own: this one goes on firing in the loops it opens.
                m_ownModalPending = true;
                m_pendingModal = dialog;
                m_pendingAddress = dialog;
                m_driving.insert(dialog);
                QTimer::singleShot(0, dialog, [this, dialog] {
                    m_ownModalPending = false;
                    const QPointer<QDialog> guard(dialog);
                    WalkDialog(*dialog, "own modal");
                    m_driving.erase(dialog);
                    if (guard && guard->isVisible())
                        guard->reject();
                });
                return;
            }
        }
        // A dialog a command runs with its own loop, for the administrator: the script's next step.
        if (!m_walking && !m_script.empty() && !m_ownModalPending) {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog && !m_driving.count(dialog) && !qobject_cast<CLoginDlg*>(dialog)) {
                m_ownModalPending = true;
                m_pendingModal = dialog;
                m_pendingAddress = dialog;
                m_driving.insert(dialog);
                QTimer::singleShot(0, dialog, [this, dialog] {
                    m_ownModalPending = false;
                    m_driving.erase(dialog);
                    Drive(*dialog);
                });
                return;
            }
        }
        walk::CloseStrayWindows(m_stray, "own modal", [this](QWidget* modal) { return m_driving.count(modal) > 0; });
    }

    // The menu the walk opened: its items are listed, or the one asked for is chosen.
    void ChooseFromMenu(QMenu* menu)
    {
        if (m_menuChoice.isEmpty()) {
            m_menuItems.clear();
            for (QAction* a : menu->actions()) {
                if (a->isSeparator() || !a->isVisible())
                    continue;
                if (a->menu()) {
                    for (QAction* inner : a->menu()->actions())
                        if (!inner->isSeparator())
                            m_notPressed.push_back(m_where + " > submenu " + Text(a->text()) + " > " + Text(inner->text()));
                    continue;
                }
                if (a->isEnabled() && !a->text().isEmpty())
                    m_menuItems.push_back(a->text());
            }
            m_menuSeen = true;
            menu->close();
            return;
        }
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && a->text() == m_menuChoice && a->isEnabled())
                chosen = a;
        m_menuChoice.clear();
        m_menuSeen = true;
        if (!chosen) {
            menu->close();
            return;
        }
        m_menuChosen = true;
        menu->setActiveAction(chosen);
        QTest::keyClick(menu, Qt::Key_Return);
    }

    // ---- settling --------------------------------------------------------------------------

    // Lets what the last control started end: pending events, then every run a window shows
    // progress of (a generous bound: the machine may be loaded).
    void LetRunsEnd()
    {
        QCoreApplication::processEvents();
        QTest::qWait(5);
        QElapsedTimer waited;
        waited.start();
        while (RunShown() && waited.elapsed() < 120000)
            QTest::qWait(20);
        if (RunShown())
            ADD_FAILURE() << m_where << ": a run did not end within two minutes";
        QCoreApplication::processEvents();
    }

    // A window beside the main one showing a run's progress not yet at its end.
    bool RunShown() const
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible() || top == m_frame)
                continue;
            for (QProgressBar* bar : top->findChildren<QProgressBar*>())
                if (bar->isVisible() && bar->maximum() > bar->minimum() && bar->value() < bar->maximum() &&
                    bar->value() > bar->minimum())
                    return true;
        }
        return false;
    }

    // ---- finding the controls ----------------------------------------------------------------

    // The controls of the widgets under `root` (a view, a dialog, a window).
    std::vector<Control> ControlsUnder(QWidget* root, const std::string& prefix)
    {
        std::vector<Control> found;
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (!Shown(w, root))
                continue;
            const std::string path = prefix + PathOf(w, root);
            if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                if (PartOfAnother(b))
                    continue;
                const char* what = qobject_cast<QCheckBox*>(b) ? "check box" : qobject_cast<QRadioButton*>(b) ? "option" : "button";
                QString text = b->text();
                if (text.isEmpty())
                    text = b->toolTip().isEmpty() ? b->objectName() : b->toolTip();
                found.push_back({Control::Button, "b:" + path, std::string(what) + " " + Text(text), b});
            } else if (Typable(w)) {
                found.push_back({Control::Text, "t:" + path, "field " + FieldName(w), w});
            } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
                if (combo->count() > 1)
                    found.push_back({Control::Combo, "c:" + path, "choice " + FieldName(w), w});
            } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
                for (int i = 0; i < tabs->count(); ++i)
                    if (tabs->isTabEnabled(i) && tabs->isTabVisible(i))
                        found.push_back({Control::Tab, "tab:" + path + ":" + tabs->tabText(i).toStdString(),
                                         "tab " + Text(tabs->tabText(i)), w, i});
            } else if (auto* list = qobject_cast<QAbstractItemView*>(w)) {
                if (!FirstRow(list).isValid() || qobject_cast<QHeaderView*>(w))
                    continue;
                const std::string name = "list " + PathOf(w, root);
                const int columns = list->model()->columnCount();
                const int named = NameColumn(list);
                for (int c = 0; c < columns; ++c) {
                    if (list->visualRect(FirstRow(list, c)).isEmpty() || (c != named && !CheckCell(list, c)))
                        continue;
                    found.push_back({Control::Cell, "cell:" + path + ":" + std::to_string(c),
                                     name + (c == named ? " click on the first row" : " check box of the first row, column " + std::to_string(c)),
                                     w, c});
                }
                found.push_back({Control::DoubleClick, "dbl:" + path, name + " double click on the first row", w});
                found.push_back({Control::DeleteKey, "del:" + path, name + " Delete key on the first row", w});
                found.push_back({Control::RowMenu, "menu:" + path, name + " context menu on the first row", w});
            }
        }
        return found;
    }

    static std::string FieldName(QWidget* w)
    {
        QWidget* field = w;
        if (auto* combo = qobject_cast<QComboBox*>(w->parentWidget()))
            field = combo;
        else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
            field = spin;
        for (QLabel* l : field->window()->findChildren<QLabel*>())
            if (l->buddy() == field && !l->text().isEmpty())
                return Text(l->text());
        if (!field->objectName().isEmpty())
            return "\"" + field->objectName().toStdString() + "\"";
        return std::string("(") + field->metaObject()->className() + ")";
    }

    // The frame's commands: its toolbars (the view's among them) and its widgets, the main menu
    // bar, the accelerators.
    std::vector<Control> FrameControls()
    {
        std::vector<Control> found;
        for (int slot = 0; slot < 3; ++slot) {
            QToolBar* bar = m_frame->ToolBarSlot(slot);
            if (!bar)
                continue;
            for (QAction* a : bar->actions()) {
                if (a->isSeparator() || !a->isVisible())
                    continue;
                if (QWidget* w = bar->widgetForAction(a); w && !qobject_cast<QToolButton*>(w)) {
                    // A field or a drop-down list on the toolbar.
                    for (const Control& c : ControlsUnder(bar, "bar" + std::to_string(slot) + ":"))
                        if (c.object == w || (c.object && w->isAncestorOf(qobject_cast<QWidget*>(c.object))))
                            found.push_back(c);
                    continue;
                }
                const int id = a->property("tessCommand").toInt();
                const std::string label = "toolbar " + Text(a->text().isEmpty() ? a->toolTip() : a->text());
                if (kSessionEnders.count(id)) {
                    Skip(label);
                    continue;
                }
                if (a->isEnabled())
                    found.push_back({Control::Action, "a:" + std::to_string(slot) + ":" + std::to_string(id) + ":" +
                                                          a->text().toStdString(),
                                     label, a});
            }
        }
        std::vector<std::pair<QMenu*, std::string>> menus;
        for (QAction* top : m_frame->menuBar()->actions())
            if (top->menu())
                menus.emplace_back(top->menu(), Text(top->text()));
        for (size_t i = 0; i < menus.size(); ++i) {
            auto [menu, name] = menus[i];
            emit menu->aboutToShow();  // as when the user opens it
            for (QAction* a : menu->actions()) {
                if (a->isSeparator())
                    continue;
                const std::string label = "menu " + name + " > " + Text(a->text());
                if (a->menu()) {
                    menus.emplace_back(a->menu(), name + " > " + Text(a->text()));
                    continue;
                }
                const int id = a->property("tessCommand").toInt();
                if (kSessionEnders.count(id)) {
                    Skip(label);
                    continue;
                }
                if (a->isEnabled())
                    found.push_back({Control::Action, "m:" + std::to_string(id), label, a});
            }
        }
        for (QAction* a : m_frame->actions()) {
            if (a->shortcuts().isEmpty() || !a->isEnabled())
                continue;
            const int id = a->property("tessCommand").toInt();
            found.push_back({Control::Action, "k:" + std::to_string(id),
                             "key " + a->shortcut().toString().toStdString(), a});
        }
        return found;
    }

    void Skip(const std::string& label)
    {
        const std::string line = label + " (ends the session)";
        if (std::find(m_skipped.begin(), m_skipped.end(), line) == m_skipped.end())
            m_skipped.push_back(line);
    }

    // Every control of the shown view: the view's own, then the frame's (toolbars, menus, keys).
    std::vector<Control> ViewControls()
    {
        std::vector<Control> found;
        if (CNavView* view = m_frame->RightView())
            found = ControlsUnder(view, "v:");
        for (Control& c : FrameControls())
            found.push_back(std::move(c));
        // What a control offers may hang on the focus (the edit commands on a field's): it is
        // given back before the control is used again.
        // (A window of the view's own, as a find box, is counted in.)
        QWidget* focus = QApplication::focusWidget();
        bool inFrame = false;
        for (const QObject* o = focus; o && !inFrame; o = o->parent())
            inFrame = o == m_frame;
        const std::string focusPath = inFrame ? PathOf(focus, m_frame) : std::string();
        for (Control& c : found)
            c.focus = focusPath;
        return found;
    }

    // The focus given back to the widget it was on when `c` was offered (in the main window or a
    // window of its view), as a person clicks into the field again. False where that widget is no
    // longer shown.
    bool GiveFocusBack(const Control& c)
    {
        if (c.focus.empty())
            return false;
        for (QWidget* w : m_frame->findChildren<QWidget*>())
            if (w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus && PathOf(w, m_frame) == c.focus) {
                QWidget* window = w->window();
                if (!window->isActiveWindow() && !QApplication::activeModalWidget()) {
                    window->activateWindow();
                    QApplication::setActiveWindow(window);
                }
                w->setFocus(Qt::MouseFocusReason);
                QCoreApplication::processEvents();
                return QApplication::focusWidget() == w;
            }
        return false;
    }

    // The focus on the first shown table or tree of the view that has an entry chosen.
    void FocusChosenList()
    {
        CNavView* view = m_frame->RightView();
        if (!view)
            return;
        for (QAbstractItemView* list : view->findChildren<QAbstractItemView*>())
            if (Shown(list, view) && (qobject_cast<QTableView*>(list) || qobject_cast<QTreeView*>(list)) &&
                list->selectionModel() && list->selectionModel()->hasSelection()) {
                list->setFocus(Qt::MouseFocusReason);
                return;
            }
    }

    // The first entry of every table and tree of the shown view chosen where none is, as a person
    // does before the commands that act on an entry.
    void ChooseFirstRows()
    {
        CNavView* view = m_frame->RightView();
        if (!view)
            return;
        if (!m_frame->isActiveWindow() && !QApplication::activeModalWidget()) {
            m_frame->activateWindow();
            QApplication::setActiveWindow(m_frame);
        }
        for (QAbstractItemView* list : view->findChildren<QAbstractItemView*>()) {
            if (!Shown(list, view) || (!qobject_cast<QTableView*>(list) && !qobject_cast<QTreeView*>(list)))
                continue;
            const QModelIndex at = FirstRow(list, NameColumn(list));
            if (!at.isValid() || list->selectionModel() == nullptr || list->selectionModel()->hasSelection())
                continue;
            list->scrollTo(at);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(at).center());
        }
    }

    static std::set<std::string> Keys(const std::vector<Control>& controls)
    {
        std::set<std::string> keys;
        for (const Control& c : controls)
            keys.insert(c.key);
        return keys;
    }

    // ---- using a control ---------------------------------------------------------------------

    // Uses the control as a person does. A menu item is chosen from the menu its parent opens.
    void Use(const Control& c, const std::vector<Control>& around)
    {
        QWidget* w = qobject_cast<QWidget*>(c.object);
        switch (c.kind) {
        case Control::Action: {
            auto* a = qobject_cast<QAction*>(c.object);
            if (!a)
                return;
            QWidget* button = nullptr;
            for (QObject* o : a->associatedObjects())
                if (auto* tb = qobject_cast<QToolButton*>(o); tb && tb->isVisible())
                    button = tb;
            if (button)
                QTest::mouseClick(button, Qt::LeftButton);
            else
                a->trigger();
            break;
        }
        case Control::Button:
            if (w)
                QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(std::min(8, w->width() / 2), w->height() / 2));
            break;
        case Control::Text:
            if (w)
                Type(w, kTyped);
            break;
        case Control::Combo:
            if (auto* combo = qobject_cast<QComboBox*>(w)) {
                combo->setFocus();
                QTest::keyClick(combo, combo->currentIndex() + 1 < combo->count() ? Qt::Key_Down : Qt::Key_Up);
            }
            break;
        case Control::Tab:
            if (auto* tabs = qobject_cast<QTabBar*>(w))
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(c.index).center());
            break;
        case Control::Cell:
        case Control::DoubleClick:
        case Control::DeleteKey:
        case Control::RowMenu: {
            auto* list = qobject_cast<QAbstractItemView*>(w);
            if (!list)
                return;
            const QModelIndex at = FirstRow(list, c.kind == Control::Cell ? c.index : NameColumn(list));
            if (!at.isValid())
                return;
            list->scrollTo(at);
            const QPoint point = list->visualRect(at).center();
            if (c.kind == Control::Cell) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, point);
            } else if (c.kind == Control::DoubleClick) {
                // As a person's double click comes: a press and a release, then the second press
                // (a list opens its entry only when both presses fell on it).
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, point);
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, point);
                QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, point);
            } else if (c.kind == Control::DeleteKey) {
                list->setFocus();
                QTest::keyClick(list, Qt::Key_Delete);
            } else {
                // A right click: the press chooses the entry, the menu comes with the release.
                QTest::mousePress(list->viewport(), Qt::RightButton, {}, point);
                QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, point);
                QContextMenuEvent click(QContextMenuEvent::Mouse, point, list->viewport()->mapToGlobal(point));
                QApplication::sendEvent(list->viewport(), &click);
            }
            break;
        }
        case Control::MenuItem:
            for (const Control& p : around)
                if (p.key == c.parent) {
                    m_menuChoice = c.item;
                    m_menuChosen = false;
                    Use(p, around);
                    m_menuChoice.clear();
                    if (!m_menuChosen)
                        m_notPressed.push_back(m_where + " > " + c.label + " (the menu did not offer it)");
                }
            break;
        }
    }

    // Uses `c` and lists what a menu it opened offers.
    std::vector<QString> UseAndSeeMenu(const Control& c, const std::vector<Control>& around)
    {
        m_menuItems.clear();
        m_menuSeen = false;
        Use(c, around);
        LetRunsEnd();
        return m_menuSeen ? m_menuItems : std::vector<QString>{};
    }

    // What the last control had the console say, under its line.
    // Also checks that a refusal came before any question, and that the history recorded each
    // refusal once.
    void Said()
    {
        bool asked = false;
        for (; m_said < m_prompt.texts.size(); ++m_said) {
            std::string text = m_prompt.texts[m_said];
            const bool question = m_asked < m_prompt.questions.size() && m_prompt.questions[m_asked] == text;
            if (question)
                ++m_asked;
            if (asked && text.find(" does not allow ") != std::string::npos)
                m_refusalFaults.push_back(m_lastLine + ": refused only after a question: " + text);
            asked = asked || question;
            std::replace(text.begin(), text.end(), '\n', ' ');
            std::printf("    said: %s\n", text.c_str());
        }
        if (m_historyLog.empty())
            return;
        const std::vector<std::string> lines = Lines(m_historyLog);
        std::set<std::string> attempts;
        for (size_t i = std::min(m_historySeen, lines.size()); i < lines.size(); ++i) {
            const HistoryLine line = ReadHistoryLine(lines[i]);
            if (line.action.find(" Attempt") != std::string::npos &&
                !attempts.insert(line.action + " " + line.item + " " + line.module).second)
                m_refusalFaults.push_back(m_lastLine + ": one refusal recorded twice: " + lines[i]);
        }
        m_historySeen = lines.size();
    }

    void Pressed(const std::string& what)
    {
        ++m_count;
        const std::string line = m_where + " > " + what;
        m_lastLine = line;
        std::printf("pressed: %s\n", line.c_str());
        std::fflush(stdout);
    }

    // ---- dialogs and windows -----------------------------------------------------------------

    // Walks a dialog that opened: every text field typed into, every drop-down set to its next
    // entry, every tab shown, every button pressed (reshown after one closed it), those that
    // close it last, the accepting one at the very end. Returns its result.
    int WalkDialog(QDialog& d, const char* how)
    {
        const QPointer<QDialog> dialog(&d);
        const std::string outer = m_where;
        m_where += std::string(" > ") + how + " " + d.metaObject()->className() + " " + Text(d.windowTitle());
        ++m_dialogDepth;
        m_driving.insert(&d);
        d.setResult(QDialog::Rejected);
        if (!d.isVisible())
            Show(d);
        LetRunsEnd();
        LetDialogRunEnd(d);
        auto* box = qobject_cast<QMessageBox*>(&d);
        if (!dialog) {
        } else if (Chooser(d)) {
            Pressed("Cancel");
            d.reject();
        } else if (Picker(d)) {
            // The colour or font offered taken with OK where OK is offered, else Cancel.
            QAbstractButton* ok = nullptr;
            for (QDialogButtonBox* box : d.findChildren<QDialogButtonBox*>())
                if (QAbstractButton* b = box->button(QDialogButtonBox::Ok); b && b->isEnabled())
                    ok = b;
            Pressed(ok ? "button \"OK\"" : "Cancel");
            if (ok)
                QTest::mouseClick(ok, Qt::LeftButton);
            else
                d.reject();
            LetRunsEnd();
            Said();
        } else if (box && box->isVisible()) {
            // A question: answered Yes (OK).
            QAbstractButton* yes = nullptr;
            for (QAbstractButton* b : box->buttons())
                if (!yes && (box->buttonRole(b) == QMessageBox::YesRole || box->buttonRole(b) == QMessageBox::AcceptRole))
                    yes = b;
            if (yes) {
                Pressed("button " + Text(yes->text()));
                QTest::mouseClick(yes, Qt::LeftButton);
                LetRunsEnd();
                Said();
            }
        } else if (m_dialogDepth > kMaxDialogDepth) {
            m_notPressed.push_back(m_where + " (deeper than " + std::to_string(kMaxDialogDepth) + " dialogs)");
        } else if (dialog && dialog->isVisible()) {
            WalkWindow(d);
        }
        int result = QDialog::Rejected;
        m_driving.erase(&d);
        if (dialog) {
            result = dialog->result();
            if (dialog->isVisible())
                dialog->hide();
        }
        --m_dialogDepth;
        m_where = outer;
        return result;
    }

    // The windows shown beside the main one (menus and tips left out).
    std::set<QWidget*> OpenWindows() const
    {
        std::set<QWidget*> shown;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top != m_frame && !qobject_cast<QMenu*>(top) &&
                !(top->windowFlags() & Qt::ToolTip) && top->windowType() != Qt::Popup)
                shown.insert(top);
        return shown;
    }

    // A window the last control opened beside the main one (not a modal dialog, which the
    // modal hook walks): its controls are used, then it is closed, as a person closes it.
    void WalkNewWindows(const std::set<QWidget*>& before)
    {
        for (QWidget* top : OpenWindows()) {
            if (before.count(top) || m_driving.count(top))
                continue;
            const QPointer<QWidget> window(top);
            const std::string outer = m_where;
            m_where += std::string(" > window ") + top->metaObject()->className() + " " + Text(top->windowTitle());
            if (m_dialogDepth < kMaxDialogDepth) {
                ++m_dialogDepth;
                if (auto* dialog = qobject_cast<QDialog*>(top))
                    LetDialogRunEnd(*dialog);
                if (window)
                    WalkWindow(*window);
                --m_dialogDepth;
            }
            if (window && window->isVisible()) {
                Pressed("(closed)");
                window->close();
                LetRunsEnd();
            }
            m_where = outer;
        }
    }

    // A run the dialog shows the progress of is let end: the dialog closes itself or its bar
    // fills (a generous bound: the machine may be loaded).
    void LetDialogRunEnd(QDialog& d)
    {
        const QPointer<QDialog> dialog(&d);
        const auto running = [&] {
            if (!dialog || !dialog->isVisible())
                return false;
            for (QProgressBar* bar : dialog->findChildren<QProgressBar*>())
                if (bar->isVisible() && (bar->maximum() == bar->minimum() || bar->value() < bar->maximum()))
                    return true;
            return false;
        };
        QElapsedTimer waited;
        waited.start();
        while (running() && waited.elapsed() < 60000)
            QTest::qWait(20);
        if (running())
            ADD_FAILURE() << m_where << ": its run did not end within a minute";
    }

    // The controls of a window that is not the main one, each used once; a button that closed
    // the window shows it again for the next. The accepting buttons come last.
    void WalkWindow(QWidget& window)
    {
        const QPointer<QWidget> guard(&window);
        std::set<std::string> done;
        for (int round = 0; round < 4 && guard; ++round) {
            std::vector<Control> controls = ControlsUnder(&window, "");
            // Texts and choices first, then tabs and lists, then the buttons, the closing ones
            // last and the accepting ones at the very end.
            const auto rank = [](const Control& c) {
                if (c.kind == Control::Text || c.kind == Control::Combo)
                    return 0;
                if (c.kind != Control::Button)
                    return 1;
                auto* b = qobject_cast<QAbstractButton*>(c.object);
                if (b && Accepting(b))
                    return 4;
                if (b && Rejecting(b))
                    return 3;
                return 2;
            };
            std::stable_sort(controls.begin(), controls.end(),
                             [&](const Control& a, const Control& b) { return rank(a) < rank(b); });
            bool any = false;
            for (const Control& c : controls) {
                if (!guard)
                    return;
                if (done.count(c.key) || !c.object)
                    continue;
                // Lists of a dialog: their entries are chosen, not deleted or opened.
                if (c.kind == Control::DoubleClick || c.kind == Control::DeleteKey || c.kind == Control::RowMenu)
                    continue;
                auto* w = qobject_cast<QWidget*>(c.object);
                if (!w || !w->isVisibleTo(&window) || !w->isEnabled())
                    continue;
                done.insert(c.key);
                any = true;
                if (!window.isVisible())
                    Show(window);
                Pressed(c.label);
                Use(c, controls);
                LetRunsEnd();
                Said();
            }
            if (!any)
                break;
        }
    }

    // ---- the views -----------------------------------------------------------------------------

    // The view of `slot` shown afresh: another item first, the view destroyed, then the item.
    void Fresh(int slot)
    {
        Select(slot == 0 ? 1 : 0);
        if (CNavView* old = m_frame->LeftView()->ViewOfSlot(slot)) {
            delete old;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        Select(slot);
        // The lists fill (some from a thread of their own) before a person looks at them.
        std::set<std::string> keys = Keys(ViewControls());
        for (int i = 0; i < 20; ++i) {
            QTest::qWait(20);
            std::set<std::string> now = Keys(ViewControls());
            if (now == keys)
                break;
            keys = std::move(now);
        }
        ChooseFirstRows();
        LetRunsEnd();
    }

    // Brings the view of `slot` to the page that `path` (controls used one after the other from a
    // fresh view) opened, unless it shows it already.
    bool Reach(int slot, const std::vector<Control>& path, std::set<std::string>& expected)
    {
        if (m_frame->LeftView()->CurrentSlot() == slot && Keys(ViewControls()) == expected)
            return true;
        const bool walking = m_replaying;
        m_replaying = true;
        if (m_reach)
            m_reach();
        else
            Fresh(slot);
        for (const Control& step : path) {
            const std::vector<Control> now = ViewControls();
            bool found = false;
            for (const Control& c : now)
                if (c.key == step.key) {
                    Use(c, now);
                    found = true;
                    break;
                }
            if (!found && step.kind == Control::MenuItem) {
                Use(step, now);
                found = true;
            }
            LetRunsEnd();
            if (!found)
                break;
        }
        m_replaying = walking;
        for (int i = 0; i < 15 && Keys(ViewControls()) != expected; ++i)
            QTest::qWait(20);
        // A page that cannot be shown as it was (what it showed is gone) is taken as it is now.
        expected = Keys(ViewControls());
        return m_frame->LeftView()->CurrentSlot() == slot;
    }

    // Uses each control of `controls` on the page `path` of the view of `slot`; a control that
    // opens a page of new controls has them used too, a few pages deep.
    void WalkControls(int slot, std::vector<Control> path, const std::vector<Control>& controls,
                      std::set<std::string> state, std::set<std::string>& done, int depth)
    {
        std::vector<Control> queue = controls;
        std::stable_sort(queue.begin(), queue.end(), [](const Control& a, const Control& b) { return Rank(a) < Rank(b); });
        for (size_t i = 0; i < queue.size(); ++i) {
            const Control c = queue[i];
            if (done.count(c.key))
                continue;
            done.insert(c.key);
            if (!Reach(slot, path, state)) {
                m_notPressed.push_back(m_where + " > " + c.label + " (its page could not be shown again)");
                continue;
            }
            ChooseFirstRows();
            // A command of a toolbar, a menu or a key acts on the entry chosen in the list that
            // has the focus, as after a person's click on it.
            if (c.kind == Control::Action || c.kind == Control::MenuItem)
                FocusChosenList();
            std::vector<Control> now = ViewControls();
            // The control (a menu item: the control whose menu holds it) as the page offers it now.
            const std::string& wanted = c.kind == Control::MenuItem ? c.parent : c.key;
            const auto offered = [&] {
                for (const Control& n : now)
                    if (n.key == wanted)
                        return &n;
                return static_cast<const Control*>(nullptr);
            };
            // Not offered with the focus where the page left it: where it was when it was.
            if (!offered() && GiveFocusBack(c))
                now = ViewControls();
            if (!offered()) {
                m_notPressed.push_back(m_where + " > " + c.label + " (not offered on its page again" +
                                       (c.focus.empty() ? std::string() : ", the focus given back to " + c.focus) + ")");
                continue;
            }
            const Control* current = c.kind == Control::MenuItem ? nullptr : offered();
            const Control use = current ? *current : c;
            const std::set<std::string> before = Keys(now);
            const std::set<QWidget*> windows = OpenWindows();
            Pressed(use.label);
            std::vector<QString> items = UseAndSeeMenu(use, now);
            Said();
            WalkNewWindows(windows);
            // A menu it opened: each of its items is a control of its own, used next.
            std::vector<Control> entries;
            for (const QString& item : items) {
                Control entry;
                entry.kind = Control::MenuItem;
                entry.parent = use.key;
                entry.item = item;
                entry.key = use.key + ">" + item.toStdString();
                entry.label = use.label + " > " + Text(item);
                entries.push_back(entry);
            }
            std::stable_sort(entries.begin(), entries.end(), [](const Control& a, const Control& b) { return Rank(a) < Rank(b); });
            queue.insert(queue.begin() + static_cast<long>(i) + 1, entries.begin(), entries.end());
            std::stable_sort(queue.begin() + static_cast<long>(i) + 1, queue.end(),
                             [](const Control& a, const Control& b) { return Rank(a) < Rank(b); });
            if (depth >= kMaxPageDepth || m_frame->LeftView()->CurrentSlot() != slot)
                continue;
            // A page it opened: its new controls, walked from there.
            const std::vector<Control> after = ViewControls();
            std::vector<Control> fresh;
            for (const Control& n : after)
                if (!before.count(n.key) && !done.count(n.key))
                    fresh.push_back(n);
            if (!fresh.empty()) {
                std::vector<Control> deeper = path;
                deeper.push_back(use);
                WalkControls(slot, deeper, fresh, Keys(after), done, depth + 1);
            }
        }
    }

    void WalkView(const NavItem& item)
    {
        const NavItem* parent = NavItemAt(item.parentSlot);
        m_where = (parent ? std::string(parent->text) + "/" : std::string()) + item.text;
        const int before = m_count;
        Fresh(item.slot);
        if (m_frame->LeftView()->CurrentSlot() != item.slot) {
            ADD_FAILURE() << m_where << " shows no view";
            return;
        }
        std::set<std::string> done;
        // A second look at the view shown afresh: what a list filled late, or what the first
        // round made, is used too.
        for (int round = 0; round < 2; ++round) {
            if (round > 0)
                Fresh(item.slot);
            const std::vector<Control> controls = ViewControls();
            std::vector<Control> left;
            for (const Control& c : controls)
                if (!done.count(c.key))
                    left.push_back(c);
            if (left.empty())
                break;
            WalkControls(item.slot, {}, left, Keys(controls), done, 0);
        }
        std::printf("view %s: %d controls used\n", m_where.c_str(), m_count - before);
    }

    // A page that a view shows only once something ran or was opened in it (a result tab, a saved
    // summary or chart): `reach` brings it to a fresh view of `slot`, and the controls it shows
    // beyond those of the fresh view are used as those of any page, the page brought back the
    // same way whenever a control took it away. Its dialogs are driven by the script, not walked.
    void WalkReached(int slot, const std::string& where, const std::function<void()>& reach)
    {
        m_where = where;
        const int before = m_count;
        const auto bring = [this, slot, reach] {
            const bool walking = m_walking;
            m_walking = false;
            Fresh(slot);
            reach();
            LetRunsEnd();
            m_walking = walking;
            EXPECT_TRUE(m_script.empty()) << m_where << ": " << Texts();
            m_script.clear();
        };
        Fresh(slot);
        const std::set<std::string> plain = Keys(ViewControls());
        bring();
        const std::vector<Control> controls = ViewControls();
        std::vector<Control> reached;
        for (const Control& c : controls)
            if (!plain.count(c.key))
                reached.push_back(c);
        EXPECT_FALSE(reached.empty()) << where << ": no control beyond those of the view";
        std::set<std::string> done;
        m_reach = bring;
        WalkControls(slot, {}, reached, Keys(controls), done, 0);
        m_reach = nullptr;
        std::printf("page %s: %d controls used\n", where.c_str(), m_count - before);
    }

    // What a viewer reaches only through a run or an open: the stored format applied to the log
    // and its result tab, a stored query run and its result tab, a saved summary and a saved
    // chart opened; each page walked control by control, its dialogs too.
    void WalkResults(const QString& query, const QString& summary, const QString& chart)
    {
        m_walking = true;
        m_unscripted = [this](QDialog& d) { return m_replaying ? RejectQuietly(d) : WalkDialog(d, "dialog"); };
        WalkReached(kFilters, "Log Formats (format applied)", [this] { ApplyTheFormat(); });
        WalkReached(kRequester, "Requester (query run)", [this, query] { RunStoredQuery(query); });
        WalkReached(kSummary, "Summary (saved summary opened)", [this, summary] {
            auto* view = qobject_cast<CSummary*>(m_frame->RightView());
            ASSERT_NE(view, nullptr);
            DoubleClickRow(view->SummaryList(), summary);
        });
        WalkReached(kChart, "Chart (saved chart opened)", [this, chart] {
            auto* view = qobject_cast<CViewChart*>(m_frame->RightView());
            ASSERT_NE(view, nullptr);
            DoubleClickRow(view->ChartList(), chart);
        });
        m_unscripted = nullptr;
        m_walking = false;
        for (const std::string& line : m_notPressed)
            std::printf("not reached: %s\n", line.c_str());
        m_notPressed.clear();
    }

    // ---- the walk, as a whole ------------------------------------------------------------------

    void WalkEverything()
    {
        m_walking = true;
        m_unscripted = [this](QDialog& d) { return m_replaying ? RejectQuietly(d) : WalkDialog(d, "dialog"); };
        for (const NavItem& item : NavItems()) {
            WalkView(item);
            if (m_afterView)
                m_afterView();
        }
        m_unscripted = nullptr;
        m_afterView = nullptr;
        m_walking = false;
        for (const std::string& line : m_skipped)
            std::printf("left alone: %s\n", line.c_str());
        for (const std::string& line : m_notPressed)
            std::printf("not reached: %s\n", line.c_str());
        std::printf("%d controls used\n", m_count);
    }

    // Equipments > `name` > Edit: `comment` typed into its Comment, OK.
    void CommentEquipment(const QString& name, const QString& comment)
    {
        auto* equipment = qobject_cast<CEquipListView*>(Select(kEquipment));
        ASSERT_NE(equipment, nullptr);
        ClickRow(equipment->EquipmentList(), name);
        Then<CEquipmentDlg>([comment](CEquipmentDlg& d) {
            Type(d.CommentEdit(), comment);
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("Edit"));
        EXPECT_TRUE(m_script.empty()) << "the equipment dialog did not show";
    }

    // The views of the navigation slots `items` walked as WalkEverything walks each.
    void WalkViews(std::initializer_list<int> items)
    {
        m_walking = true;
        m_unscripted = [this](QDialog& d) { return m_replaying ? RejectQuietly(d) : WalkDialog(d, "dialog"); };
        for (int slot : items)
            if (const NavItem* item = NavItemAt(slot))
                WalkView(*item);
        m_unscripted = nullptr;
        m_walking = false;
        for (const std::string& line : m_notPressed)
            std::printf("not reached: %s\n", line.c_str());
        m_notPressed.clear();
    }

    // The person `login` of `profile` logged in, the history and the refusals read from now on.
    void LogInAs(const char* login, const char* profile)
    {
        m_script.clear();
        m_login = {login, kOperatorPassword};
        m_loginAttempts = 0;
        FrameCommand(cmd::ID_CONF_LOGOFF);
        ASSERT_EQ(m_app->m_profile, profile) << Texts();
        m_frame = m_shell->MainFrame();
        ASSERT_NE(m_frame, nullptr);
        m_prompt.texts.clear();
        m_prompt.questions.clear();
        m_said = 0;
        m_asked = 0;
        m_historyLog = fs::path(m_app->ResultPath) / "history.log";
        m_historySeen = Lines(m_historyLog).size();
        m_refusalFaults.clear();
    }

    // The files of the installation that changed from `before`, but the history and the scratch
    // folder of runs.
    std::set<std::string> ChangedSince(const std::map<std::string, std::string>& before) const
    {
        const fs::path results = fs::path(m_app->ResultPath);
        const std::string tmp = fs::relative(results / "tmp", m_install).string() + "/";
        const std::set<std::string> history = {fs::relative(results / "history.log", m_install).string(),
                                               fs::relative(results / "history.gcf", m_install).string()};
        std::set<std::string> changed;
        for (const std::string& name : ChangedFiles(before, InstallBytes(m_install))) {
            const std::string path = name.substr(0, name.find(" (removed)"));
            if (!history.count(path) && path.rfind(tmp, 0) != 0)
                changed.insert(path);
        }
        return changed;
    }

    // The history's changes by `who` from line `from` on, as "action item module".
    std::vector<std::string> ChangesBy(const std::string& who, size_t from) const
    {
        std::vector<std::string> changes;
        const std::vector<std::string> lines = Lines(m_historyLog);
        for (size_t i = from; i < lines.size(); ++i) {
            const HistoryLine line = ReadHistoryLine(lines[i]);
            if (line.who == who && IsChange(line))
                changes.push_back(line.action + " " + line.item + " " + line.module);
        }
        return changes;
    }

    static int RejectQuietly(QDialog& d)
    {
        d.reject();
        return d.result();
    }

    std::string m_where;
    int m_count = 0;
    size_t m_said = 0;
    size_t m_asked = 0;
    fs::path m_historyLog;      // read after each control: the attempts it recorded
    size_t m_historySeen = 0;
    std::vector<std::string> m_refusalFaults;
    int m_dialogDepth = 0;
    bool m_walking = false;
    bool m_replaying = false;
    bool m_ownModalPending = false;  // a modal window of its own loop waits for its turn
    QPointer<QDialog> m_pendingModal;
    QWidget* m_pendingAddress = nullptr;
    QString m_menuChoice;
    bool m_menuChosen = false;
    bool m_menuSeen = false;
    std::vector<QString> m_menuItems;
    std::vector<std::string> m_skipped;
    std::vector<std::string> m_notPressed;
    std::function<void()> m_afterView;  // after each view
    std::function<void()> m_reach;      // brings the page a run or an open shows (WalkReached)
    std::string m_lastLine;  // the last control used, as printed
    fs::path m_previousDir;
};

}  // namespace

TEST_F(ViewerWalk, AViewerUsesEveryControlAndChangesNothing)
{
    const int commandPort = collector_test::FreePort();
    const int transferPort = collector_test::FreePort();
    const int syslogPort = collector_test::FreePort(SOCK_DGRAM);
    collectors_test::HeadlessCollector collector(
        "127.0.0.1", commandPort,
        collector_test::ConfigText("127.0.0.1", {{"eqhost", "127.0.0.1", std::to_string(syslogPort)}}, {}));
    ASSERT_TRUE(collector.ready()) << collector.Log();
    const fs::path logs = collector.dir().path() / "Logs";

    // ---- the administrator makes an entry in every list ------------------------------------
    SetOption(QStringLiteral("monitor_port"), QString::number(commandPort));
    SetOption(QStringLiteral("files_transfert_port"), QString::number(transferPort));
    SetOption(QStringLiteral("smtp_host"), QStringLiteral("127.0.0.1"));
    NewEquipment(QStringLiteral("eqhost"), QString::number(syslogPort));
    NewCollector(QStringLiteral("lab"), QStringLiteral("127.0.0.1"));
    Assign("lab", "eqhost");
    NewMailAction(QStringLiteral("mailact"));
    NewCommandAction(QStringLiteral("cmdact"));
    NewLogFormat(QStringLiteral("ssh"));
    NewCollect(QStringLiteral("live1"));
    NewJob(QStringLiteral("job1"), QStringLiteral("mailact"));
    NewAlert(QStringLiteral("alert1"), QStringLiteral("(NoType)->ssh"), QStringLiteral("mailact"),
             QStringLiteral("cmdact"));
    NewTask(QStringLiteral("task1"), QStringLiteral("job1"));
    NewReport(QStringLiteral("report1"));
    ApplyTheFormat();
    NewChart(QStringLiteral("fwchart"));
    SaveResultAsSummary(QStringLiteral("sumres"));
    NewSummary(QStringLiteral("sum1"));
    NewQuery(QStringLiteral("query1"));
    NewMappingRule(QStringLiteral("rule1"));
    EXPECT_GE(RowOf(qobject_cast<CRules*>(m_frame->RightView())->List(), QStringLiteral("rule1")), 0) << Texts();
    NewSplitTool(QStringLiteral("split1"));
    NewReferenceLog(QStringLiteral("reflog1"));
    NewService(QStringLiteral("svcadm"), QStringLiteral("22777"));
    NewGateway(QStringLiteral("gw1"));
    NewEquipmentType(QStringLiteral("Router"));
    NewSignature(QStringLiteral("sig1"));
    NewFunction(QStringLiteral("fn1"));
    ASSERT_TRUE(m_script.empty());
    // The ports are taken at the next login.
    m_loginAttempts = 0;
    FrameCommand(cmd::ID_CONF_LOGOFF);
    ASSERT_EQ(m_app->m_profile, "superusers") << Texts();

    // The collector up and running, and the live collect on it.
    RunCollectorAndCollect(collector, QStringLiteral("lab"), QStringLiteral("live1"));
    if (HasFatalFailure())
        return;
    int sent = 0;
    SendNumbered(syslogPort, sent + 1, sent + 10);
    sent += 10;
    ASSERT_TRUE(PumpUntil([&] { return NumbersIn(logs, "live1") == Range(1, sent); })) << collector.Log();

    // ---- the profiles, box by box, and their members -----------------------------------------
    MakeProfile(QStringLiteral("viewers"), {}, true);
    MakeProfile(QStringLiteral("envops"), {QStringLiteral("Equipment List"), QStringLiteral("Equipment List (all)")});
    MakeMember(QStringLiteral("oper1"), QStringLiteral("viewers"));
    MakeMember(QStringLiteral("oper2"), QStringLiteral("envops"));
    ASSERT_TRUE(m_script.empty());
    const fs::path historyLog = fs::path(m_app->ResultPath) / "history.log";

    // ---- oper1 walks everything ----------------------------------------------------------------
    m_login = {"oper1", kOperatorPassword};
    m_loginAttempts = 0;
    FrameCommand(cmd::ID_CONF_LOGOFF);
    ASSERT_EQ(m_app->m_profile, "viewers") << Texts();
    const std::map<std::string, std::string> installBefore = InstallBytes(m_install);
    const std::set<std::string> foldersBefore = FoldersUnder(m_install);
    const size_t historyBefore = Lines(historyLog).size();
    const size_t collectorLogBefore = collector.Log().size();
    m_prompt.texts.clear();
    m_prompt.questions.clear();
    m_said = 0;
    m_historyLog = historyLog;
    m_historySeen = historyBefore;
    // Datagrams go on arriving while the walk goes from view to view.
    m_afterView = [&] {
        SendNumbered(syslogPort, sent + 1, sent + 3);
        sent += 3;
    };

    QElapsedTimer clock;
    clock.start();
    WalkEverything();
    std::printf("the walk took %lld ms\n", static_cast<long long>(clock.elapsed()));
    m_frame = m_shell->MainFrame();
    ASSERT_NE(m_frame, nullptr);
    ASSERT_EQ(m_app->m_profile, "viewers") << "the walk ended the session";
    // What only a run or an open shows: the result tabs of a format applied and of a query run,
    // a saved summary and a saved chart, and their dialogs.
    // The one change the viewer may make: a query of its own, with a statement (the
    // administrator's queries are not the viewers' to see), run below.
    const std::string requesterFile = fs::relative(ConfigFolder() / "tsr_requester.gcf", m_install).string();
    const std::string mainFile = fs::relative(ConfigFolder() / "TessaronConfiguration.gcf", m_install).string();
    SaveOwnQuery(QStringLiteral("q_oper1"));
    clock.restart();
    WalkResults(QStringLiteral("q_oper1"), QStringLiteral("sumres"), QStringLiteral("fwchart"));
    std::printf("the walk of the results took %lld ms\n", static_cast<long long>(clock.elapsed()));
    m_frame = m_shell->MainFrame();
    ASSERT_EQ(m_app->m_profile, "viewers") << "the walk ended the session";

    // The collect still runs: what the equipment sends now arrives too, each line once.
    SendNumbered(syslogPort, sent + 1, sent + 10);
    sent += 10;
    EXPECT_TRUE(PumpUntil([&] { return NumbersIn(logs, "live1") == Range(1, sent); }, 60000))
        << ::testing::PrintToString(NumbersIn(logs, "live1"));
    // The collector was only asked what it has and does: no run, stop, upload or collect, nor any
    // other command than those that read.
    EXPECT_TRUE(ChangingCommands(collector.Log().substr(collectorLogBefore)).empty()) << collector.Log();
    EXPECT_TRUE(CommandsOtherThanReads(collector.Log().substr(collectorLogBefore)).empty())
        << ::testing::PrintToString(CommandsOtherThanReads(collector.Log().substr(collectorLogBefore)));

    // Every file of the installation as it was, but for what the session and the running collect
    // write beside the configuration:
    //  - the history (its log and its tree), where the attempts and views are recorded;
    //  - the scratch folder of runs (res/tmp), which holds the captures of the analyses a viewer
    //    may run and is emptied at each start;
    //  - what the running collect writes as the datagrams arrive: its lines in the reference
    //    logs' folder and the alerts they raise, each only appended to.
    const fs::path results = fs::path(m_app->ResultPath);
    const auto inside = [&](const std::string& name, const fs::path& folder) {
        const std::string prefix = fs::relative(folder, m_install).string() + "/";
        return name.rfind(prefix, 0) == 0;
    };
    const std::set<std::string> history = {fs::relative(results / "history.log", m_install).string(),
                                           fs::relative(results / "history.gcf", m_install).string()};
    const std::set<std::string> appended = {fs::relative(results / "LogFiles" / "live1_org.log", m_install).string(),
                                            fs::relative(results / "Alerts" / "Alerts.log", m_install).string()};
    std::vector<std::string> changed;
    const auto installAfter = InstallBytes(m_install);
    for (const auto& [name, bytes] : installAfter) {
        if (history.count(name) || inside(name, results / "tmp"))
            continue;
        if (name == requesterFile || name == mainFile)
            continue;  // the viewer's own query: checked below
        const auto before = installBefore.find(name);
        if (before != installBefore.end() && before->second == bytes)
            continue;
        if (appended.count(name) && (before == installBefore.end() || bytes.rfind(before->second, 0) == 0))
            continue;
        changed.push_back(name);
    }
    for (const auto& [name, bytes] : installBefore)
        if (!installAfter.count(name) && !inside(name, results / "tmp"))
            changed.push_back(name + " (removed)");
    for (const std::string& folder : FoldersUnder(m_install))
        if (!foldersBefore.count(folder) && !inside(folder + "/", results / "tmp"))
            changed.push_back(folder + "/ (made)");
    EXPECT_TRUE(changed.empty()) << "changed by the walk: " << ::testing::PrintToString(changed);

    // No change by oper1 in the history: only refusals (attempts) and what changes nothing.
    const std::vector<std::string> lines = Lines(historyLog);
    for (size_t i = historyBefore; i < lines.size(); ++i) {
        const HistoryLine line = ReadHistoryLine(lines[i]);
        if (line.who != "viewers:oper1")
            continue;
        const bool ownQuery = line.action == "Create" && line.item == "q_oper1" && line.module == "Requester";
        EXPECT_TRUE(!IsChange(line) || ownQuery) << "a change by oper1: " << lines[i];
    }
    // The viewer's own query is what the file of the queries gained, and all it gained.
    ExpectOnlyTheQueryAdded(installBefore, installAfter, requesterFile, mainFile, "q_oper1");
    EXPECT_NE(Path(g_god, {"requester", "q_oper1"}), nullptr);
    // Each refusal said before any question and recorded once.
    for (const std::string& fault : m_refusalFaults)
        ADD_FAILURE() << fault;

    // ---- oper2 (envops) still edits and saves the equipment ---------------------------------
    m_script.clear();
    m_login = {"oper2", kOperatorPassword};
    m_loginAttempts = 0;
    FrameCommand(cmd::ID_CONF_LOGOFF);
    ASSERT_EQ(m_app->m_profile, "envops") << Texts();
    m_frame = m_shell->MainFrame();
    CommentEquipment(QStringLiteral("eqhost"), QStringLiteral("rack 4"));
    std::ifstream in(ConfigFolder() / "tsr_equip.gcf", std::ios::binary);
    std::ostringstream saved;
    saved << in.rdbuf();
    EXPECT_NE(saved.str().find("str( \"Comment\", 0, superusers:2 ) = \"rack 4\""), std::string::npos) << Texts();
}

// A second, shorter walk: "analysts" (ana1: View on every list, a profile that may change only
// queries) walks the pages of results, "envops" (oper2: Modify on the equipment list) the
// equipment view; afterwards exactly the files their rights grant have changed (the file of the
// queries with ana1's own query, the equipment's file for oper2), and the history records no
// other change of theirs. Each refusal was said before any question and recorded once.
TEST_F(ViewerWalk, EachProfileChangesExactlyTheFilesItIsGranted)
{
    NewEquipment(QStringLiteral("eqhost"));
    NewLogFormat(QStringLiteral("ssh"));
    NewQuery(QStringLiteral("query1"));
    ApplyTheFormat();
    NewChart(QStringLiteral("fwchart"));
    SaveResultAsSummary(QStringLiteral("sumres"));
    NewReferenceLog(QStringLiteral("reflog1"));
    MakeProfile(QStringLiteral("analysts"), {}, true);
    MakeProfile(QStringLiteral("envops"), {QStringLiteral("Equipment List"), QStringLiteral("Equipment List (all)")});
    MakeMember(QStringLiteral("ana1"), QStringLiteral("analysts"));
    MakeMember(QStringLiteral("oper2"), QStringLiteral("envops"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    const std::string requesterFile = fs::relative(ConfigFolder() / "tsr_requester.gcf", m_install).string();
    const std::string equipmentFile = fs::relative(ConfigFolder() / "tsr_equip.gcf", m_install).string();
    const std::string mainFile = fs::relative(ConfigFolder() / "TessaronConfiguration.gcf", m_install).string();

    // ---- ana1: the queries, summaries and charts, and the results ------------------------------
    LogInAs("ana1", "analysts");
    std::map<std::string, std::string> before = InstallBytes(m_install);
    size_t historyBefore = m_historySeen;
    // (The views themselves are walked by a view-only profile in the walk above.) The
    // administrator's query is not the analysts' to see: ana1 runs a query of its own.
    SaveOwnQuery(QStringLiteral("q_ana1"));
    WalkResults(QStringLiteral("q_ana1"), QStringLiteral("sumres"), QStringLiteral("fwchart"));
    EXPECT_EQ(ChangedSince(before), (std::set<std::string>{requesterFile, mainFile}));
    ExpectOnlyTheQueryAdded(before, InstallBytes(m_install), requesterFile, mainFile, "q_ana1");
    EXPECT_EQ(ChangesBy("analysts:ana1", historyBefore), std::vector<std::string>{"Create q_ana1 Requester"});
    for (const std::string& fault : m_refusalFaults)
        ADD_FAILURE() << fault;

    // ---- oper2: the equipment, then its own edit -------------------------------------------------
    LogInAs("oper2", "envops");
    before = InstallBytes(m_install);
    historyBefore = m_historySeen;
    CommentEquipment(QStringLiteral("eqhost"), QStringLiteral("rack 4"));
    EXPECT_NE(InstallBytes(m_install)[equipmentFile].find("\"rack 4\""), std::string::npos);
    WalkViews({kEquipment});
    // The equipment's file, and the main file where the walk saved the configuration (its Save
    // is oper2's too): there only the environment differs.
    const std::set<std::string> granted = {equipmentFile, mainFile,
                                           fs::relative(ConfigFolder() / "TessaronConfiguration.pgcf", m_install).string()};
    const std::set<std::string> changed = ChangedSince(before);
    EXPECT_TRUE(changed.count(equipmentFile)) << "the equipment edit was not written";
    for (const std::string& file : changed)
        EXPECT_TRUE(granted.count(file)) << "changed by oper2: " << file;
    const std::map<std::string, std::string> after = InstallBytes(m_install);
    if (after.count(mainFile) && before.count(mainFile)) {
        EXPECT_EQ(TreeText(after.at(mainFile), "", "environment"), TreeText(before.at(mainFile), "", "environment"));
    }
    for (const std::string& change : ChangesBy("envops:oper2", historyBefore))
        EXPECT_NE(change.find(" Equipment"), std::string::npos) << "a change outside the equipment: " << change;
    for (const std::string& fault : m_refusalFaults)
        ADD_FAILURE() << fault;
}
