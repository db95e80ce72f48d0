// The filter-definition view offscreen, driven as a person would: open an
// nginx access log, browse to its end, find a text backward, pick a line,
// mark four fields with the mouse and the field dialog, save the filter,
// reload the configuration and find the filter again. Dialogs are answered by
// a modal hook, questions by a scripted prompt.

#include "support/TestPaths.h"
#include "console/logs/ui/CLogView.h"

#include "common/config/GodGlobals.h"
#include "common/config/GodLoad.h"
#include "common/config/ConfAccess.h"
#include "common/config/GodNode.h"
#include "common/logformat/FilterStore.h"
#include "common/logformat/LineSplitter.h"
#include "common/platform/Prompt.h"
#include "common/platform/SettingsStore.h"
#include "console/filters/ui/CFieldDlg.h"
#include "console/filters/ui/CFilterInfoDlg.h"
#include "console/filters/ui/CPredefinedFieldsDlg.h"
#include "console/frame/CommandIds.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/CPilotdeskGUIDoc.h"
#include "console/frame/SharedHelpers.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/logs/LogsConfig.h"
#include "console/logs/ui/CFilterSaveDlg.h"
#include "console/logs/ui/CGotoLineDlg.h"
#include "console/logs/ui/CLogFindDlg.h"
#include "console/logs/ui/FieldListModel.h"
#include "console/logs/ui/LogBlockModel.h"
#include "console/logs/ui/PickedLineStrip.h"

#include "../GodTestRights.h"
#include "../LogTestFiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QStackedWidget>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>

namespace {

using DialogAnswer = std::function<int(QDialog&)>;

class LogViewFlow : public ::testing::Test {
protected:
    logtest::ScratchDir dir;
    ScriptedPrompt prompt;
    std::unique_ptr<PromptGuard> promptGuard;
    std::deque<DialogAnswer> answers;
    std::vector<std::string> history;
    ModalHook previousHook;

    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", dir.File("xdg").c_str(), 1);
        ::setenv("TESSARON_MACHINE_CONFIG", dir.File("machine.ini").c_str(), 1);
        logtest::WriteFile(dir.File("machine.ini"), "[SOFTWARE\\Tessaron\\Pilotdesk]\r\n");
        promptGuard = std::make_unique<PromptGuard>(prompt);
        previousHook = InstallModalHook([this](QDialog& d) {
            if (answers.empty()) {
                ADD_FAILURE() << "unexpected dialog " << d.windowTitle().toStdString();
                return 0;
            }
            DialogAnswer a = std::move(answers.front());
            answers.pop_front();
            return a(d);
        });
        logsconf::SetHistoryHook([this](int action, const std::string& module, const std::string& item) {
            history.push_back(std::to_string(action) + " " + module + " " + item);
        });
        logsconf::SetLogsTreeFile(dir.File("tsr_logs.gcf"));
        g_god.clear();
        g_god.set_user("superusers");
        g_god["environment"]["Admin_List"]["Web Server"]["AliasName"].set_str("nginx");
        g_god["environment"]["Admin_List"]["Firewall"]["AliasName"].set_str("fw1");
        g_god["environment"]["Alias_List"]["nginx"].set_str("Web Server");
        g_god["environment"]["Alias_List"]["fw1"].set_str("Firewall");
        g_god["Logs"]["Filters"].make_vec();
        logtest::GrantAll(g_god, "superusers");
    }

    void TearDown() override
    {
        InstallModalHook(previousHook);
        logsconf::SetHistoryHook({});
        logsconf::SetLogsTreeFile({});
        g_god.clear();
    }

    static std::string Fixture() { return std::string(TESS_TEST_DATA) + "/nginx_access.log"; }

    // A filter view shown in `frame`, as the console opens it.
    static CLogView* ShowInFrame(CMainFrame& frame)
    {
        auto* view = new CLogView(frame.RightPane());
        view->OnInitialUpdate();
        frame.Document().SwapView(view);
        frame.resize(1280, 900);
        frame.show();
        return view;
    }

    // Stores a filter of one field (the line's first `stop` characters).
    static void StoreFilter(const char* name, const char* line, const char* fieldName, int stop)
    {
        FilterModel model;
        std::snprintf(model.Name, sizeof model.Name, "%s", name);
        std::snprintf(model.OriginalLine, sizeof model.OriginalLine, "%s", line);
        FieldDef field;
        std::snprintf(field.Name, sizeof field.Name, "%s", fieldName);
        field.iStop = stop;
        model.head = &field;
        saveFilter(&model);
    }

    // A new field on the selection: name, optionally a Date/Time sub-format,
    // and optionally without the proposed prefix or suffix (a prefix that the
    // field before already takes as its suffix; a suffix that does not follow
    // the typed value directly).
    DialogAnswer FieldAnswer(const QString& name, const QString& subFormat = {}, bool untickPrefix = false,
                             bool untickSuffix = false)
    {
        return [=](QDialog& d) {
            auto* dlg = dynamic_cast<CFieldDlg*>(&d);
            EXPECT_NE(dlg, nullptr);
            if (dlg == nullptr) return 0;
            dlg->NameBox()->setEditText(name);
            if (untickPrefix && dlg->PrefixBox()->isChecked()) dlg->PrefixBox()->click();
            if (untickSuffix && dlg->SuffixBox()->isChecked()) dlg->SuffixBox()->click();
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

    // Press and drag over [from, to] (character indexes) in the strip.
    static void Drag(PickedLineStrip* strip, int from, int to)
    {
        auto at = [strip](int i) { return QPoint(PickedLineStrip::CharX(i - strip->FirstVisible()) + 3, 12); };
        QTest::mousePress(strip, Qt::LeftButton, {}, at(from));
        QMouseEvent move(QEvent::MouseMove, at(to), strip->mapToGlobal(at(to)), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(strip, &move);
        QTest::mouseRelease(strip, Qt::LeftButton, {}, at(to));
    }
    static void DoubleClick(PickedLineStrip* strip, int i)
    {
        QTest::mouseDClick(strip, Qt::LeftButton, {}, QPoint(PickedLineStrip::CharX(i - strip->FirstVisible()) + 3, 12));
    }
};

TEST_F(LogViewFlow, DefineSaveAndFindAgain)
{
    ASSERT_TRUE(WriteProgramRegString("FileOpen", Fixture()));
    CLogView view;
    view.resize(1280, 860);
    view.show();
    view.OnInitialUpdate();
    view.OnUpdate();
    // "FileOpen" is loaded at once while the list tab is shown.
    EXPECT_EQ(view.CurrentTab(), 0);
    ASSERT_EQ(view.LogModel()->rowCount(), 1000);
    EXPECT_EQ(view.LogModel()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(),
              "Log File Name : " + Fixture());
    EXPECT_EQ(view.FilterListCtrl()->topLevelItemCount(), 0);

    view.SelectTab(1);
    EXPECT_TRUE(view.Button(CLogView::IDC_PICK_LINE)->isVisible());
    view.GotoNextBlock(1);
    EXPECT_EQ(view.LogModel()->Rows().front().lineNumber, 1001);
    view.GotoLastBlock();
    EXPECT_EQ(view.LogModel()->Rows().front().lineNumber, 2001);
    EXPECT_EQ(view.LogModel()->Rows().back().lineNumber, 2100);
    EXPECT_EQ(view.SelectedLogRow(), 99);

    // Find backward with the find dialog: the line is two blocks back.
    view.OnFindInFile();
    CLogFindDlg* find = view.FindDialog();
    ASSERT_NE(find, nullptr);
    find->Box(FIND_AND)->setEditText(QStringLiteral("Report-Unique-7731"));
    find->OnPrevious();
    const int hit = view.SelectedLogRow();
    ASSERT_GE(hit, 0);
    EXPECT_EQ(view.LogModel()->Rows()[static_cast<size_t>(hit)].lineNumber, 1501);
    SettingsStore store;
    EXPECT_EQ(store.readString(SettingsHive::User, FindHistory::KeyPath(FIND_AND), "String0"), "Report-Unique-7731");
    EXPECT_TRUE(prompt.asked.empty());
    find->OnPrevious();  // nothing before it
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Search string not found!");
    EXPECT_EQ(view.SelectedLogRow(), hit);
    find->close();
    QApplication::processEvents();
    EXPECT_FALSE(CLogView::Criteria().active);  // the close box deactivates

    // Pick the line.
    view.OnPickLine();
    const std::string line = view.Editor().PickedLine().data();
    ASSERT_EQ(line.substr(0, 12), "192.168.1.20");
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_TRUE(view.Button(CLogView::IDC_PREDEF)->isVisible());
    EXPECT_FALSE(view.Button(CLogView::IDC_PICK_LINE)->isVisible());

    // Four fields: address (double click), date and time (drag), request (drag), status (double click).
    PickedLineStrip* strip = view.Strip();
    DoubleClick(strip, 4);
    EXPECT_EQ(view.Editor().Selection().Low(), 0);
    EXPECT_EQ(view.Editor().Selection().High(), 12);
    answers.push_back(FieldAnswer(QStringLiteral("IP Source")));
    view.OnAddField();
    const int date = static_cast<int>(line.find("10/Oct"));
    Drag(strip, date, date + 19);
    EXPECT_EQ(line.substr(static_cast<size_t>(view.Editor().Selection().Low()), 20), "10/Oct/2023:15:50:20");
    answers.push_back(FieldAnswer(QStringLiteral("Date"), QStringLiteral("dd MMM yyyy")));
    // The sub-format does not read the picked date: the dialog says so, and Yes keeps it.
    prompt.asked.clear();
    prompt.answers = {PROMPT_YES};
    view.OnAddField();
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_NE(prompt.asked[0].text.find("\"dd MMM yyyy\" does not read the picked value \"10/Oct/2023:15:50:20\""),
              std::string::npos)
        << prompt.asked[0].text;
    const int request = static_cast<int>(line.find("GET "));
    const int requestEnd = static_cast<int>(line.find("HTTP/1.1")) + 8;
    Drag(strip, request, requestEnd - 1);
    answers.push_back(FieldAnswer(QStringLiteral("Request")));
    view.OnAddField();
    DoubleClick(strip, static_cast<int>(line.find("\" 200 ")) + 3);
    answers.push_back(FieldAnswer(QStringLiteral("Status")));
    view.OnAddField();
    ASSERT_TRUE(answers.empty());
    const auto& rows = view.FieldModel()->Rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].name, "IP Source");
    EXPECT_EQ(rows[0].format, "IP V4 Address");
    EXPECT_EQ(rows[1].value, "10/Oct/2023:15:50:20");
    EXPECT_EQ(rows[1].format, "dd MMM yyyy");
    EXPECT_EQ(rows[2].value, "GET /download/report-unique-7731.pdf HTTP/1.1");
    EXPECT_EQ(rows[2].format, "Variable String");
    EXPECT_EQ(rows[3].value, "200");
    EXPECT_EQ(rows[3].format, "Decimal Value");
    QApplication::processEvents();
    const QString shot = QString::fromUtf8(TESS_BINARY_DIR) + QStringLiteral("/filterview.png");
    EXPECT_TRUE(view.grab().save(shot));

    // Save under the type "Web Server" (alias nginx).
    answers.push_back([](QDialog& d) {
        auto* dlg = dynamic_cast<CFilterSaveDlg*>(&d);
        EXPECT_NE(dlg, nullptr);
        if (dlg == nullptr) return 0;
        EXPECT_EQ(dlg->windowTitle().toStdString(), "Filter Save");
        dlg->TypeCombo()->setCurrentText(QStringLiteral("Web Server"));
        EXPECT_EQ(dlg->AliasEdit()->text().toStdString(), "nginx");
        dlg->NameEdit()->setText(QStringLiteral("access"));
        dlg->OnOK();
        return dlg->result();
    });
    view.Button(CLogView::IDC_SAVE_FILTER)->click();
    EXPECT_EQ(history, std::vector<std::string>{"0 Filters access"});
    EXPECT_EQ(view.Editor().Name(), "nginx->access");
    ASSERT_TRUE(std::filesystem::exists(dir.File("tsr_logs.gcf")));
    EXPECT_EQ(view.FilterCombo()->currentText().toStdString(), "nginx->access");

    // Reload the configuration from the file and find the filter again.
    GodTree loaded("superusers");
    ASSERT_TRUE(god_load(dir.File("tsr_logs.gcf"), loaded));
    g_god["Logs"] = std::move(loaded);
    view.ClearFields(true);
    EXPECT_EQ(view.Editor().FieldCount(), 0);
    view.SelectTab(0);
    view.FillFilterList(0);
    ASSERT_EQ(view.FilterListCtrl()->topLevelItemCount(), 1);
    QTreeWidgetItem* item = view.FilterListCtrl()->topLevelItem(0);
    EXPECT_EQ(item->text(0).toStdString(), "access");
    EXPECT_EQ(item->text(1).toStdString(), "Web Server");
    EXPECT_EQ(item->text(2).toStdString(), "nginx");
    view.FilterListCtrl()->setFocus();
    view.OnFilterCommand(CLogView::ID_FILTER_EDIT);
    EXPECT_EQ(view.CurrentTab(), 1);
    ASSERT_EQ(view.Editor().FieldCount(), 4);
    EXPECT_EQ(view.FieldModel()->Rows()[2].name, "Request");
    EXPECT_EQ(view.Editor().PickedLine(), line);
    EXPECT_TRUE(view.Editor().IsPicked());

    // The edited filter through the apply seam.
    std::string applied = "none";
    CLogView::SetResultHooks({[&](CLogView&, const std::string& name) { applied = name; }, {}, {}, {}});
    view.OnRoutedCommand(10426, {});
    EXPECT_EQ(applied, "");
    LogFormat* current = readFilter(nullptr);
    ASSERT_NE(current, nullptr);
    EXPECT_STREQ(current->Name, "[Current Filter]");
    freeFilter(current);
    CLogView::SetResultHooks({});
}

// The same flow on a log written by nginx itself: make_nginx_log.py beside the
// fixture served a small site on 127.0.0.1 and logged 1150 requests from a few
// loopback addresses in the "combined" format. The saved format, read back
// from its file, recognises the log's lines.
TEST_F(LogViewFlow, LogWrittenByNginx)
{
    const std::string log = std::string(TESS_TEST_DATA) + "/nginx_loopback_access.log";
    ASSERT_TRUE(WriteProgramRegString("FileOpen", log));
    CLogView view;
    view.resize(1280, 860);
    view.show();
    view.OnInitialUpdate();
    view.SelectTab(1);
    ASSERT_EQ(view.LogModel()->rowCount(), 1000);
    view.GotoLastBlock();
    ASSERT_EQ(view.LogModel()->rowCount(), 150);
    EXPECT_EQ(view.LogModel()->Rows().back().lineNumber, 1150);

    // Backward from the end into the first block.
    view.OnFindInFile();
    CLogFindDlg* find = view.FindDialog();
    ASSERT_NE(find, nullptr);
    for (int b = 0; b < kFindBoxCount; ++b) find->Box(b)->setEditText(QString());
    find->Box(FIND_STRICT_AND)->setEditText(QStringLiteral("GET /download/"));
    find->OnPrevious();
    const int hit = view.SelectedLogRow();
    ASSERT_GE(hit, 0);
    EXPECT_EQ(view.LogModel()->Rows()[static_cast<size_t>(hit)].lineNumber, 601);
    find->OnOK();
    QApplication::processEvents();

    view.OnPickLine();
    const std::string line(view.Editor().PickedLine());
    const size_t space = line.find(' ');
    ASSERT_EQ(line.substr(0, 8), "127.0.0.");
    PickedLineStrip* strip = view.Strip();
    DoubleClick(strip, 2);
    EXPECT_EQ(view.Editor().Selection().High(), static_cast<int>(space));
    answers.push_back(FieldAnswer(QStringLiteral("IP Source")));
    view.OnAddField();
    const int date = static_cast<int>(line.find('[')) + 1;
    Drag(strip, date, date + 19);
    answers.push_back(FieldAnswer(QStringLiteral("Date"), QStringLiteral("dd MMM yyyy"), true, true));
    view.OnAddField();
    const int request = static_cast<int>(line.find("GET "));
    const int requestEnd = static_cast<int>(line.find(" HTTP/1.1")) + 9;
    Drag(strip, request, requestEnd - 1);
    answers.push_back(FieldAnswer(QStringLiteral("Request")));
    view.OnAddField();
    DoubleClick(strip, requestEnd + 3);
    answers.push_back(FieldAnswer(QStringLiteral("Status"), {}, true));
    view.OnAddField();
    ASSERT_TRUE(answers.empty());
    const auto& rows = view.FieldModel()->Rows();
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {line.substr(0, space), "IP V4 Address"},
        {line.substr(static_cast<size_t>(date), 20), "dd MMM yyyy"},
        {"GET /download/report-unique-7731.pdf HTTP/1.1", "Variable String"},
        {"200", "Decimal Value"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].value, expected[i].first);
        EXPECT_EQ(rows[i].format, expected[i].second);
    }

    answers.push_back([](QDialog& d) {
        auto* dlg = dynamic_cast<CFilterSaveDlg*>(&d);
        if (dlg == nullptr) return 0;
        dlg->TypeCombo()->setCurrentText(QStringLiteral("Web Server"));
        dlg->NameEdit()->setText(QStringLiteral("loopback"));
        dlg->OnOK();
        return dlg->result();
    });
    view.OnSaveFilter();
    EXPECT_EQ(history, std::vector<std::string>{"0 Filters loopback"});

    GodTree loaded("superusers");
    ASSERT_TRUE(god_load(dir.File("tsr_logs.gcf"), loaded));
    g_god["Logs"] = std::move(loaded);
    view.ClearFields(true);
    view.SelectTab(0);
    view.FillFilterList(0);
    ASSERT_EQ(view.FilterListCtrl()->topLevelItemCount(), 1);
    view.FilterListCtrl()->setFocus();
    view.OnFilterCommand(CLogView::ID_FILTER_EDIT);
    ASSERT_EQ(view.Editor().FieldCount(), 4);
    EXPECT_EQ(view.Editor().PickedLine(), line);

    // Every GET line of the log splits into the four fields; its status is the
    // number after the request.
    LogFormat* format = buildFilter(g_god["Logs"], "nginx->loopback");
    ASSERT_NE(format, nullptr);
    std::ifstream in(log);
    std::string text;
    int gets = 0, matched = 0;
    while (std::getline(in, text)) {
        if (text.find("\"GET ") == std::string::npos) continue;
        ++gets;
        ParsedLine parsed;
        if (applyFilter(format, text.c_str(), static_cast<int>(text.size()), &parsed) != 4) continue;
        ++matched;
        const size_t quote = text.find("\" ", text.find("HTTP/1.1"));
        EXPECT_EQ(parsed.values[3].value, std::stoi(text.substr(quote + 2, 3))) << text;
    }
    freeFilter(format);
    EXPECT_GT(gets, 500);
    EXPECT_EQ(matched, gets);
}

// A type made in the environment view binds its alias with a link in Alias_List: the list shows
// that type. Its columns keep their widths with short names and show their headers whole.
TEST_F(LogViewFlow, FilterListShowsTheTypeOfALinkedAliasInColumnsThatFit)
{
    g_god["environment"]["Admin_List"]["Router"]["AliasName"].set_str("rtr");
    ASSERT_TRUE(confcb_WritePrivateProfileLink("environment", "Admin_List", "Router", "environment", "Alias_List", "rtr",
                                               nullptr));
    StoreFilter("rtr->acl", "a b", "A", 1);
    StoreFilter("nginx->web", "a b", "A", 1);
    logtest::GrantAll(g_god, "superusers");
    CLogView view;
    view.resize(900, 600);
    view.show();
    view.OnInitialUpdate();
    view.OnUpdate();
    QTreeWidget* list = view.FilterListCtrl();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    std::map<std::string, std::string> types;
    for (int r = 0; r < 2; ++r)
        types[list->topLevelItem(r)->text(0).toStdString()] = list->topLevelItem(r)->text(1).toStdString();
    EXPECT_EQ(types["acl"], "Router");
    EXPECT_EQ(types["web"], "Web Server");
    EXPECT_GE(list->columnWidth(0), 300);
    for (int c = 0; c < 3; ++c)
        EXPECT_GE(list->columnWidth(c), list->header()->sectionSizeHint(c)) << c;
}

TEST_F(LogViewFlow, FilterListCommandsAndMessages)
{
    // Stored the way the editor stores them.
    for (const char* name : {"fw1->drop", "fw1->accept", "router->syslog", "plain"}) {
        FilterModel model;
        std::snprintf(model.Name, sizeof model.Name, "%s", name);
        std::snprintf(model.OriginalLine, sizeof model.OriginalLine, "a b");
        FieldDef field;
        std::snprintf(field.Name, sizeof field.Name, "A");
        field.iStop = 1;
        model.head = &field;
        saveFilter(&model);
    }
    g_god["Logs"]["Signatures"]["Sig"]["FilterList"].set_str("fw1->drop;router->syslog;");
    logtest::GrantAll(g_god, "superusers");
    CLogView view;
    view.resize(900, 600);
    view.show();
    view.OnInitialUpdate();
    view.OnUpdate();
    QTreeWidget* list = view.FilterListCtrl();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), "syslog");
    EXPECT_EQ(list->topLevelItem(1)->text(0).toStdString(), "accept");
    EXPECT_EQ(view.FilterCombo()->count(), 3);

    // Info on a selected row.
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(2));
    answers.push_back([](QDialog& d) {
        auto* info = dynamic_cast<CFilterInfoDlg*>(&d);
        EXPECT_NE(info, nullptr);
        if (info != nullptr) {
            EXPECT_EQ(info->NameEdit()->text().toStdString(), "Filter Name : fw1->drop");
            EXPECT_EQ(info->FieldsList()->rowCount(), 1);
        }
        return 1;
    });
    view.OnFilterCommand(CLogView::ID_FILTER_INFO);

    // Delete: No keeps it, Yes removes it from the list and from the signature.
    prompt.answers = {PROMPT_NO, PROMPT_YES};
    view.OnFilterCommand(CLogView::ID_FILTER_DELETE);
    EXPECT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(prompt.asked.back().caption, "Confirm Filter Delete");
    // The question says what the delete takes along.
    EXPECT_EQ(prompt.asked.back().text, "Are you sure you want to delete the filter \"fw1->drop\" ?\n"
                                        "The signature \"Sig\" would be changed with it.");
    view.OnFilterCommand(CLogView::ID_FILTER_DELETE);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->currentItem()->text(0).toStdString(), "accept");  // the new last row
    EXPECT_EQ(history, std::vector<std::string>{"4 Filters fw1->drop"});
    EXPECT_EQ(logsconf::SignatureValue("Sig", "FilterList"), "router->syslog;");

    // Without a selected row.
    list->clearSelection();
    list->setCurrentItem(nullptr);
    view.OnFilterCommand(CLogView::ID_FILTER_EDIT);
    EXPECT_EQ(prompt.asked.back().text, "No selected item");

    // Save without fields; pick without a row; New starts a definition.
    view.OnFilterCommand(CLogView::ID_FILTER_NEW);
    EXPECT_EQ(view.CurrentTab(), 1);
    view.OnSaveFilter();
    EXPECT_EQ(prompt.asked.back().text, "No filter defined");
    view.OnPickLine();
    EXPECT_EQ(prompt.asked.back().text, "No selected item");
    view.OnRoutedCommand(10426, {});
    EXPECT_EQ(prompt.asked.back().text, "Please define or select a filter before applying");
}

// Header clicks on the filter list: ascending, then descending on the same
// column, then ascending again; the list starts sorted by type without that
// counting as a click.
TEST_F(LogViewFlow, FilterListHeaderClicks)
{
    for (const char* name : {"nginx->access", "fw1->drop", "router->syslog"}) StoreFilter(name, "a b", "A", 1);
    logtest::GrantAll(g_god, "superusers");
    CLogView view;
    view.resize(900, 600);
    view.OnInitialUpdate();
    QTreeWidget* list = view.FilterListCtrl();
    auto names = [list] {
        std::string out;
        for (int i = 0; i < list->topLevelItemCount(); ++i) out += list->topLevelItem(i)->text(0).toStdString() + " ";
        return out;
    };
    EXPECT_EQ(names(), "syslog drop access ");
    struct Click {
        int column;
        const char* order;
    };
    const Click clicks[] = {
        {1, "syslog drop access "},  // "(NO TYPE)", "Firewall", "Web Server"
        {1, "access drop syslog "},
        {1, "syslog drop access "},
        {0, "access drop syslog "},
        {0, "syslog drop access "},
        {2, "drop access syslog "},  // fw1, nginx, router
    };
    for (const Click& c : clicks) {
        emit list->header()->sectionClicked(c.column);
        EXPECT_EQ(names(), c.order) << "column " << c.column;
    }
}

TEST_F(LogViewFlow, GotoLineAndOpenFailures)
{
    const std::string path = dir.File("numbers.log");
    logtest::WriteFile(path, logtest::NumberedLines(2500));
    CLogView view;
    view.resize(900, 600);
    view.OnInitialUpdate();
    EXPECT_FALSE(view.OpenLogFile(dir.File("absent.log")));
    EXPECT_EQ(prompt.asked.back().text, "Cannot open the file : " + dir.File("absent.log"));
    ASSERT_TRUE(view.OpenLogFile(path));
    EXPECT_EQ(view.CurrentTab(), 1);
    auto gotoLine = [](const char* text) {
        return [=](QDialog& d) {
            auto* dlg = dynamic_cast<CGotoLineDlg*>(&d);
            EXPECT_NE(dlg, nullptr);
            if (dlg == nullptr) return 0;
            dlg->Edit()->setText(QString::fromLatin1(text));
            return 1;
        };
    };
    answers.push_back(gotoLine("1500"));
    view.OnGotoLine();
    EXPECT_EQ(view.LogModel()->Rows()[static_cast<size_t>(view.SelectedLogRow())].lineNumber, 1500);
    answers.push_back(gotoLine("2501"));
    view.OnGotoLine();
    EXPECT_EQ(prompt.asked.back().text, "Line not found");
    EXPECT_EQ(view.LogModel()->Rows()[static_cast<size_t>(view.SelectedLogRow())].lineNumber, 2500);
    answers.push_back(gotoLine("abc"));
    view.OnGotoLine();
    EXPECT_EQ(prompt.asked.back().text, "Please enter a valid number");

    // Picking another line while fields are defined asks; No keeps everything.
    view.GotoFirstBlock();
    view.OnPickLine();
    view.Editor().Selection() = {0, 4};
    answers.push_back(FieldAnswer(QStringLiteral("Word")));
    view.OnAddField();
    ASSERT_EQ(view.Editor().FieldCount(), 1);
    view.LogList()->selectRow(5);
    prompt.answers = {PROMPT_NO};
    view.OnPickLine();
    EXPECT_EQ(prompt.asked.back().text, "Warning : Picking a new line will erase all currently defined fields");
    EXPECT_EQ(view.Editor().FieldCount(), 1);
    EXPECT_EQ(view.Editor().PickedLine(), "line 1 text");
}

// Ctrl+End and Ctrl+Home in the log list go to the file's end and beginning,
// not the block's, and the label tells which lines of how many are loaded.
TEST_F(LogViewFlow, CtrlEndAndCtrlHomeGoToTheEndsOfTheFile)
{
    const std::string path = dir.File("numbers.log");
    logtest::WriteFile(path, logtest::NumberedLines(2800));
    CLogView view;
    view.resize(1100, 600);
    view.OnInitialUpdate();
    view.show();
    ASSERT_TRUE(view.OpenLogFile(path));
    const auto label = [&] { return view.LoadedLinesLabel()->text().toStdString(); };
    EXPECT_EQ(label(), "lines 1\u2013" "1000 of 1,000+");   // the end not read yet
    EXPECT_TRUE(view.LoadedLinesLabel()->isVisible());
    view.LogList()->setFocus();
    view.LogList()->selectRow(3);
    QTest::keyClick(view.LogList(), Qt::Key_End, Qt::ControlModifier);
    ASSERT_FALSE(view.LogModel()->Rows().empty());
    EXPECT_EQ(view.LogModel()->Rows().back().lineNumber, 2800);
    ASSERT_GE(view.SelectedLogRow(), 0);
    EXPECT_EQ(view.LogModel()->Rows()[static_cast<size_t>(view.SelectedLogRow())].lineNumber, 2800);
    EXPECT_EQ(label(), "lines 2001\u2013" "2800 of 2,800");
    view.GotoPreviousBlock();
    EXPECT_EQ(label(), "lines 1001\u2013" "2000 of 2,800");
    QTest::keyClick(view.LogList(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(view.LogModel()->Rows().front().lineNumber, 1);
    EXPECT_EQ(view.SelectedLogRow(), 0);
    EXPECT_EQ(label(), "lines 1\u2013" "1000 of 2,800");
}

// A long line is one numbered row, as the apply counts it: a 7-line log with
// a line of 5 MB says "lines 1–7 of 7", and the long line, clicked, shows
// its first bytes and says it is cut.
TEST_F(LogViewFlow, ALongLineIsOneNumberedRowShownCut)
{
    const std::string path = dir.File("long.log");
    std::string text;
    for (int i = 1; i <= 7; ++i)
        text += i == 4 ? std::string(5 * 1000 * 1000, 'L') + "\n" : "line " + std::to_string(i) + " text\n";
    logtest::WriteFile(path, text);
    CLogView view;
    view.resize(1100, 600);
    view.OnInitialUpdate();
    view.show();
    ASSERT_TRUE(view.OpenLogFile(path));
    EXPECT_EQ(view.LoadedLinesLabel()->text().toStdString(), "lines 1\u2013" "7 of 7");
    ASSERT_EQ(view.LogModel()->rowCount(), 7);
    QTableView* list = view.LogList();
    const QModelIndex longRow = view.LogModel()->index(3, 1);
    list->scrollTo(longRow);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(longRow).center());
    ASSERT_EQ(view.SelectedLogRow(), 3);
    EXPECT_EQ(view.LogModel()->index(3, 0).data().toString(), QStringLiteral("4"));
    const QString shown = longRow.data().toString();
    EXPECT_TRUE(shown.startsWith(QString(4095, QLatin1Char('L')) + QStringLiteral(" \u2026 [line cut: 4,095 of 5,000,001 bytes shown]")))
        << shown.right(80).toStdString();
    EXPECT_EQ(view.LogModel()->index(4, 1).data().toString(), QStringLiteral("line 5 text"));
    EXPECT_EQ(view.LogModel()->index(6, 0).data().toString(), QStringLiteral("7"));
}

// A log that ends exactly at a block's end: its total is known once that block is read.
TEST_F(LogViewFlow, ALogOfWholeBlocksShowsItsTotal)
{
    struct Case {
        int lines;
        const char* first;
        const char* last;   // after "Next Block"
    };
    const Case cases[] = {
        {1000, "lines 1\u2013" "1000 of 1,000", "lines 1\u2013" "1000 of 1,000"},
        {2000, "lines 1\u2013" "1000 of 1,000+", "lines 1001\u2013" "2000 of 2,000"},
        {1001, "lines 1\u2013" "1000 of 1,000+", "lines 1001\u2013" "1001 of 1,001"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File("whole" + std::to_string(c.lines) + ".log");
        logtest::WriteFile(path, logtest::NumberedLines(c.lines));
        CLogView view;
        view.resize(1100, 600);
        view.OnInitialUpdate();
        view.show();
        ASSERT_TRUE(view.OpenLogFile(path));
        EXPECT_EQ(view.LoadedLinesLabel()->text().toStdString(), c.first) << c.lines;
        view.GotoNextBlock(1);
        EXPECT_EQ(view.LoadedLinesLabel()->text().toStdString(), c.last) << c.lines;
    }
}

TEST(LoadedLines, Text)
{
    EXPECT_EQ(LoadedLinesText(1001, 2000, 2800), "lines 1001\u2013" "2000 of 2,800");
    EXPECT_EQ(LoadedLinesText(1, 1000, -1), "lines 1\u2013" "1000 of 1,000+");
    EXPECT_EQ(LoadedLinesText(1234001, 1234567, 1234567), "lines 1234001\u2013" "1234567 of 1,234,567");
    EXPECT_EQ(LoadedLinesText(1, 12, 12), "lines 1\u2013" "12 of 12");
    EXPECT_EQ(LoadedLinesText(0, 0, 0), "");
}

// Add Field with nothing selected in the picked line says what to do.
TEST_F(LogViewFlow, AddFieldWithoutASelectionSaysSo)
{
    const std::string path = dir.File("numbers.log");
    logtest::WriteFile(path, logtest::NumberedLines(20));
    CLogView view;
    view.resize(900, 600);
    view.OnInitialUpdate();
    ASSERT_TRUE(view.OpenLogFile(path));
    view.LogList()->selectRow(2);
    view.OnPickLine();
    ASSERT_TRUE(view.Editor().IsPicked());
    view.OnAddField();   // no dialog may open (the hook would fail the test)
    ASSERT_FALSE(prompt.asked.empty());
    EXPECT_EQ(prompt.asked.back().text, "Select a value in the picked line first.");
    EXPECT_EQ(prompt.asked.back().caption, "Tessaron");
    EXPECT_EQ(view.Editor().FieldCount(), 0);
}

// Clearing the picked line of an edited filter forgets the filter: the
// combo no longer names it and a save asks for a name.
TEST_F(LogViewFlow, ClearingTheLineForgetsTheEditedFilter)
{
    StoreFilter("fw1->drop", "DROP src=10.0.0.1", "Action", 4);
    logtest::GrantAll(g_god, "superusers");
    const std::string path = dir.File("numbers.log");
    logtest::WriteFile(path, logtest::NumberedLines(20));
    CLogView view;
    view.resize(900, 600);
    view.OnInitialUpdate();
    view.EditFilter("fw1->drop");
    ASSERT_EQ(view.FilterCombo()->currentText().toStdString(), "fw1->drop");
    ASSERT_TRUE(view.Editor().IsPicked());
    prompt.answers = {PROMPT_YES};
    ASSERT_TRUE(view.OpenLogFile(path));
    EXPECT_EQ(prompt.asked.back().text, "Do you want to clear the selected line ?");
    EXPECT_FALSE(view.Editor().IsPicked());
    EXPECT_EQ(view.FilterCombo()->currentIndex(), -1);
    EXPECT_EQ(view.FilterCombo()->currentText().toStdString(), "");
    EXPECT_EQ(view.Editor().Name(), "");

    // A new definition saved afterwards gets a name of its own.
    view.LogList()->selectRow(0);
    view.OnPickLine();
    view.Editor().Selection() = {0, 4};
    answers.push_back(FieldAnswer(QStringLiteral("Word")));
    view.OnAddField();
    ASSERT_EQ(view.Editor().FieldCount(), 1);
    answers.push_back([](QDialog& d) {
        auto* dlg = dynamic_cast<CFilterSaveDlg*>(&d);
        EXPECT_NE(dlg, nullptr);
        if (dlg == nullptr) return 0;
        EXPECT_EQ(dlg->NameEdit()->text().toStdString(), "");
        return 0;   // Cancel
    });
    view.OnSaveFilter();
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(logsconf::FilterNames(), std::vector<std::string>{"fw1->drop"});
}

// Open (10201) shows the file dialog on the last log opened that way; Cancel
// keeps the log shown, a chosen file is loaded and remembered in "FileOpen",
// and with a picked line the question about clearing it follows.
TEST_F(LogViewFlow, OpenThroughTheFileDialog)
{
    const std::string numbers = dir.File("numbers.log");
    logtest::WriteFile(numbers, logtest::NumberedLines(1200));
    ASSERT_TRUE(WriteProgramRegString("FileOpen", Fixture()));
    CLogView view;
    view.resize(900, 600);
    view.OnInitialUpdate();
    std::vector<FileDialogRequest> requests;
    std::optional<QString> choice;
    const FileDialogHook previous = InstallFileDialogHook([&](const FileDialogRequest& r) {
        requests.push_back(r);
        return choice;
    });

    view.OnRoutedCommand(cmd::ID_LOG_OPEN, {});  // Cancel
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].fileName.toStdString(), Fixture());
    EXPECT_EQ(requests[0].folder.toStdString(), std::string(TESS_TEST_DATA) + "/");
    EXPECT_EQ(view.Reader().Path(), Fixture());
    EXPECT_EQ(view.LogModel()->Rows().front().text.substr(0, 11), "172.16.4.33");

    choice = QString::fromStdString(numbers);
    view.OnRoutedCommand(cmd::ID_LOG_OPEN, {});
    EXPECT_EQ(view.CurrentTab(), 1);
    EXPECT_EQ(view.Reader().Path(), numbers);
    EXPECT_EQ(ReadProgramRegString("FileOpen"), numbers);
    EXPECT_EQ(view.LogModel()->Rows().front().text, "line 1 text\n");
    EXPECT_EQ(view.LogModel()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(),
              "Log File Name : " + numbers);
    EXPECT_TRUE(prompt.asked.empty());  // nothing picked: nothing asked

    struct Case {
        int answer;
        bool pickedAfter;
    };
    for (const Case c : {Case{PROMPT_NO, true}, Case{PROMPT_YES, false}}) {
        SCOPED_TRACE(c.answer);
        view.LogList()->selectRow(2);
        view.OnPickLine();
        ASSERT_TRUE(view.Editor().IsPicked());
        prompt.answers = {c.answer};
        view.OnRoutedCommand(cmd::ID_LOG_OPEN2, {});
        EXPECT_EQ(prompt.asked.back().text, "Do you want to clear the selected line ?");
        EXPECT_EQ(view.Editor().IsPicked(), c.pickedAfter);
    }
    InstallFileDialogHook(previous);
}

// A loaded filter saved under the type of another alias is refused and leaves
// no history entry; saved under a new own name it becomes a second filter.
TEST_F(LogViewFlow, SavingADefinedFilterUnderAnotherAliasIsRefused)
{
    StoreFilter("fw1->drop", "DROP src=10.0.0.1", "Action", 4);
    logtest::GrantAll(g_god, "superusers");
    CLogView view;
    view.resize(900, 600);
    view.OnInitialUpdate();
    view.EditFilter("fw1->drop");
    ASSERT_EQ(view.Editor().FieldCount(), 1);
    ASSERT_EQ(view.Editor().Name(), "fw1->drop");

    auto saveAs = [this](const char* type, const char* name) {
        answers.push_back([=](QDialog& d) {
            auto* dlg = dynamic_cast<CFilterSaveDlg*>(&d);
            EXPECT_NE(dlg, nullptr);
            if (dlg == nullptr) return 0;
            EXPECT_EQ(dlg->TypeCombo()->currentText().toStdString(), "Firewall");  // the edited filter's type
            EXPECT_EQ(dlg->NameEdit()->text().toStdString(), "drop");
            dlg->TypeCombo()->setCurrentText(QString::fromLatin1(type));
            dlg->NameEdit()->setText(QString::fromLatin1(name));
            dlg->OnOK();
            return dlg->result();
        });
    };
    saveAs("Web Server", "drop");
    view.OnSaveFilter();
    ASSERT_FALSE(prompt.asked.empty());
    EXPECT_EQ(prompt.asked.back().text, "You cannot change the alias of a defined filter");
    EXPECT_TRUE(history.empty());
    EXPECT_EQ(logsconf::FilterNames(), std::vector<std::string>{"fw1->drop"});
    EXPECT_EQ(view.Editor().Name(), "fw1->drop");

    saveAs("Firewall", "drop2");
    view.OnSaveFilter();
    EXPECT_EQ(history, std::vector<std::string>{"0 Filters drop2"});
    EXPECT_EQ(logsconf::FilterNames(), (std::vector<std::string>{"fw1->drop", "fw1->drop2"}));
    EXPECT_EQ(view.FilterListCtrl()->topLevelItemCount(), 2);
    EXPECT_EQ(view.FilterCombo()->currentText().toStdString(), "fw1->drop2");
}

// A save that the user's rights refuse says so and leaves no history entry.
TEST_F(LogViewFlow, ASaveRefusedForTheUsersRightsLeavesNoHistory)
{
    StoreFilter("fw1->drop", "DROP src=10.0.0.1", "Action", 4);
    logtest::GrantAll(g_god, "superusers");
    logtest::GrantAll(g_god, "alice");
    logtest::GrantAll(g_god["Logs"]["Filters"][0], "alice", 1);  // alice may read the filter, not change it
    g_god.set_user("alice");

    CLogView view;
    view.resize(900, 600);
    view.OnInitialUpdate();
    view.EditFilter("fw1->drop");
    ASSERT_EQ(view.Editor().Name(), "fw1->drop");
    answers.push_back([](QDialog& d) {
        auto* dlg = dynamic_cast<CFilterSaveDlg*>(&d);
        EXPECT_NE(dlg, nullptr);
        if (dlg == nullptr) return 0;
        dlg->OnOK();
        return dlg->result();
    });
    view.OnSaveFilter();
    ASSERT_FALSE(prompt.asked.empty());
    EXPECT_EQ(prompt.asked.back().text, "fw1->drop Access denied");
    EXPECT_TRUE(history.empty());
    g_god.set_user("superusers");
}

// F3 and Shift+F3 that must read on into another block: a text found nowhere
// says "Search string not found!" and returns to the row it started from; a
// log that has gone since it was opened ends the search silently.
TEST_F(LogViewFlow, SearchAcrossBlocksWhenTheLogIsGone)
{
    const std::string path = dir.File("numbers.log");
    logtest::WriteFile(path, logtest::NumberedLines(2500));
    CLogView view;
    view.resize(900, 600);
    view.OnInitialUpdate();
    ASSERT_TRUE(view.OpenLogFile(path));
    view.GotoNextBlock(1);
    ASSERT_TRUE(CLogView::Criteria().Read({"nowhere", "", "", ""}));
    struct Case {
        bool next;
        bool removed;
        size_t messages;
    };
    const Case cases[] = {{true, false, 1}, {false, false, 2}, {true, true, 2}, {false, true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.next ? "next" : "previous") + (c.removed ? ", log gone" : ""));
        if (c.removed) std::filesystem::remove(path);
        view.LogList()->selectRow(4);
        EXPECT_FALSE(c.next ? view.FindNextInFile() : view.FindPreviousInFile());
        EXPECT_EQ(prompt.asked.size(), c.messages);
        if (!prompt.asked.empty()) {
            EXPECT_EQ(prompt.asked.back().text, "Search string not found!");
        }
        EXPECT_EQ(view.Reader().CurrentBlock(), 1);
        EXPECT_EQ(view.SelectedLogRow(), 4);
    }
    CLogView::Criteria().active = false;
}

// The fields list: rows in line order, Modify Field (double click) through the
// dialog in edit mode, Remove Field with the Delete key selecting the row at
// the same place or the new last one, and the messages without a selection.
TEST_F(LogViewFlow, FieldsListModifyAndRemove)
{
    const std::string path = dir.File("fields.log");
    logtest::WriteFile(path, "alpha 42 beta gamma\n");
    CLogView view;
    view.resize(900, 600);
    view.show();
    view.OnInitialUpdate();
    ASSERT_TRUE(view.OpenLogFile(path));
    view.LogList()->selectRow(0);
    view.OnPickLine();
    view.Editor().SetSeparator(' ');
    const std::tuple<int, int, const char*> spans[] = {{14, 19, "Last"}, {0, 5, "First"}, {9, 13, "Third"}, {6, 8, "Second"}};
    for (const auto& [from, to, name] : spans) {
        view.Editor().Selection() = {from, to};
        answers.push_back(FieldAnswer(QString::fromLatin1(name)));
        view.OnAddField();
    }
    auto names = [&view] {
        std::string out;
        for (const auto& r : view.FieldModel()->Rows()) out += r.name + " ";
        return out;
    };
    EXPECT_EQ(names(), "First Second Third Last ");  // by their place in the line

    answers.push_back([](QDialog& d) {
        auto* dlg = dynamic_cast<CFieldDlg*>(&d);
        if (dlg == nullptr) return 0;
        EXPECT_EQ(dlg->windowTitle().toStdString(), "Field Edit");
        EXPECT_EQ(dlg->NameBox()->currentText().toStdString(), "Second");
        dlg->NameBox()->setEditText(QStringLiteral("Number"));
        dlg->OnOK();
        return dlg->result();
    });
    view.FieldList()->selectRow(1);
    emit view.FieldList()->doubleClicked(view.FieldModel()->index(1, 0));
    ASSERT_TRUE(answers.empty());
    EXPECT_EQ(names(), "First Number Third Last ");
    EXPECT_EQ(view.FieldModel()->Rows()[1].value, "42");

    struct Case {
        int row;          // selected before Delete
        const char* after;
        int selected;     // row selected afterwards
    };
    const Case cases[] = {{1, "First Third Last ", 1}, {2, "First Third ", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        view.FieldList()->selectRow(c.row);
        QTest::keyClick(view.FieldList(), Qt::Key_Delete);
        EXPECT_EQ(names(), c.after);
        const QModelIndexList rows = view.FieldList()->selectionModel()->selectedRows();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.first().row(), c.selected);
    }
    EXPECT_EQ(view.Editor().Separator(), ' ');

    view.FieldList()->clearSelection();
    view.OnRemoveField();
    EXPECT_EQ(prompt.asked.back().text, "No selected item");
    view.OnModifyField();
    EXPECT_EQ(prompt.asked.back().text, "No selected field");
    for (int i = 0; i < 2; ++i) {
        view.FieldList()->selectRow(0);
        view.OnRemoveField();
    }
    EXPECT_EQ(view.Editor().FieldCount(), 0);
    EXPECT_EQ(view.Editor().Separator(), 0);  // back to word mode
}

// Changing a field's format through Modify Field takes the same check as Add
// Field: a format that does not read the picked value is said before OK keeps
// it, and No leaves the field as it was.
TEST_F(LogViewFlow, ModifyFieldChecksTheNewFormatAgainstThePickedValue)
{
    const std::string path = dir.File("times.log");
    logtest::WriteFile(path, "at 15:50:20 GET /x 200\n");
    CLogView view;
    view.resize(900, 600);
    view.show();
    view.OnInitialUpdate();
    ASSERT_TRUE(view.OpenLogFile(path));
    view.LogList()->selectRow(0);
    view.OnPickLine();
    view.Editor().Selection() = {3, 11};
    answers.push_back(FieldAnswer(QStringLiteral("Time"), QStringLiteral("hh:mm:ss")));
    view.OnAddField();
    ASSERT_EQ(view.FieldModel()->Rows().size(), 1u);
    ASSERT_EQ(view.FieldModel()->Rows()[0].format, "hh:mm:ss");
    ASSERT_TRUE(prompt.asked.empty());

    struct Case {
        const char* subFormat;
        int answer;          // to the question, when one is asked
        bool asked;
        const char* kept;    // the field's format afterwards
    };
    const Case cases[] = {
        {"dd mm yyyy", PROMPT_NO, true, "hh:mm:ss"},
        {"Time Stamp", PROMPT_NO, true, "hh:mm:ss"},
        {"dd mm yyyy", PROMPT_YES, true, "dd mm yyyy"},
        {"hh:mm:ss", PROMPT_YES, false, "hh:mm:ss"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subFormat);
        prompt.asked.clear();
        prompt.answers = {c.answer};
        bool okRefused = false;
        answers.push_back([&](QDialog& d) {
            auto* dlg = dynamic_cast<CFieldDlg*>(&d);
            EXPECT_NE(dlg, nullptr);
            if (dlg == nullptr) return 0;
            dlg->FormatBox()->setCurrentText(QStringLiteral("Date/Time"));
            emit dlg->FormatBox()->activated(dlg->FormatBox()->currentIndex());
            dlg->SubFormatBox()->setCurrentText(QString::fromLatin1(c.subFormat));
            emit dlg->SubFormatBox()->activated(dlg->SubFormatBox()->currentIndex());
            dlg->OnOK();
            okRefused = dlg->result() == 0;
            return dlg->result();
        });
        const QRect cell = view.FieldList()->visualRect(view.FieldModel()->index(0, 0));
        QTest::mouseClick(view.FieldList()->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseClick(view.Button(CLogView::IDC_MODIFY_FIELD), Qt::LeftButton);
        ASSERT_TRUE(answers.empty());
        EXPECT_EQ(prompt.asked.size(), c.asked ? 1u : 0u);
        if (c.asked && !prompt.asked.empty()) {
            EXPECT_NE(prompt.asked[0].text.find(std::string("\"") + c.subFormat + "\" does not read the picked value \"15:50:20\""),
                      std::string::npos)
                << prompt.asked[0].text;
        }
        EXPECT_EQ(okRefused, c.asked && c.answer == PROMPT_NO);
        EXPECT_EQ(view.FieldModel()->Rows()[0].format, c.kept);
    }
}

// A Date field kept with a format that does not read its value (Add Field
// asked, Yes) is fixed through Modify Field: every new format that still does
// not read the value is said, as Add Field says it, although the field did
// not read it before either; No keeps the field as it was.
TEST_F(LogViewFlow, ModifyFieldOnABrokenFieldStillChecksEachNewFormat)
{
    const std::string path = dir.File("access.log");
    logtest::WriteFile(path, "192.168.1.20 - - [13/Dec/2026:13:14:47 +0000] \"GET /x HTTP/1.1\" 200 512\n");
    CLogView view;
    view.resize(1280, 860);
    view.show();
    view.OnInitialUpdate();
    ASSERT_TRUE(view.OpenLogFile(path));
    view.LogList()->selectRow(0);
    view.OnPickLine();
    const std::string line = view.Editor().PickedLine().data();
    PickedLineStrip* strip = view.Strip();
    DoubleClick(strip, 4);
    answers.push_back(FieldAnswer(QStringLiteral("IP Source")));
    view.OnAddField();
    const int date = static_cast<int>(line.find("13/Dec"));
    Drag(strip, date, date + 19);
    answers.push_back(FieldAnswer(QStringLiteral("Date"), QStringLiteral("yyyy mm dd")));
    prompt.answers = {PROMPT_YES};
    view.OnAddField();
    ASSERT_EQ(prompt.asked.size(), 1u);   // Add Field said it, Yes kept it
    DoubleClick(strip, static_cast<int>(line.find("\" 200 ")) + 3);
    answers.push_back(FieldAnswer(QStringLiteral("Status")));
    view.OnAddField();
    ASSERT_TRUE(answers.empty());
    ASSERT_EQ(view.FieldModel()->Rows().size(), 3u);
    ASSERT_EQ(view.FieldModel()->Rows()[1].format, "yyyy mm dd");

    for (const char* subFormat : {"MMM dd", "yyyy mm dd", "dd MMM yyyy"}) {
        SCOPED_TRACE(subFormat);
        prompt.asked.clear();
        prompt.answers = {PROMPT_NO};
        answers.push_back([&](QDialog& d) {
            auto* dlg = dynamic_cast<CFieldDlg*>(&d);
            EXPECT_NE(dlg, nullptr);
            if (dlg == nullptr) return 0;
            dlg->FormatBox()->setCurrentText(QStringLiteral("Date/Time"));
            emit dlg->FormatBox()->activated(dlg->FormatBox()->currentIndex());
            dlg->SubFormatBox()->setCurrentText(QString::fromLatin1(subFormat));
            emit dlg->SubFormatBox()->activated(dlg->SubFormatBox()->currentIndex());
            dlg->OnOK();
            EXPECT_EQ(dlg->result(), 0);   // No: the dialog stays for another try
            return 0;                       // then the person cancels it
        });
        const QRect cell = view.FieldList()->visualRect(view.FieldModel()->index(1, 0));
        QTest::mouseClick(view.FieldList()->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseClick(view.Button(CLogView::IDC_MODIFY_FIELD), Qt::LeftButton);
        ASSERT_TRUE(answers.empty());
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_NE(prompt.asked[0].text.find(std::string("The format \"") + subFormat +
                                            "\" does not read the picked value \"13/Dec/2026:13:14:47\""),
                  std::string::npos)
            << prompt.asked[0].text;
        EXPECT_EQ(view.FieldModel()->Rows()[1].format, "yyyy mm dd");
    }
}

TEST_F(LogViewFlow, InTheMainFrameWithPredefinedFieldsAndClearAll)
{
    ASSERT_TRUE(WriteProgramRegString("FileOpen", Fixture()));
    CMainFrame frame;
    CLogView* view = ShowInFrame(frame);
    view->OnUpdate();
    // Tab 0 loads the filter toolbar, tab 1 the log go-to bar.
    EXPECT_NE(frame.ToolbarAction(2, 10271), nullptr);
    view->SelectTab(1);
    ASSERT_NE(frame.LogGotoBox(), nullptr);
    frame.LogGotoBox()->setCurrentText(QStringLiteral("End"));
    frame.OnCommand(10204);
    EXPECT_EQ(view->LogModel()->Rows().back().lineNumber, 2100);
    frame.LogGotoBox()->setCurrentText(QStringLiteral("Previous Block"));
    frame.OnCommand(10204);
    EXPECT_EQ(view->LogModel()->Rows().front().lineNumber, 1001);

    // Ctrl+F opens the find dialog on the Define tab; F3 needs the log list's focus.
    frame.OnCommand(10313);
    ASSERT_NE(view->FindDialog(), nullptr);
    // The boxes show the program's last texts; only this one is wanted now.
    for (int b = 0; b < kFindBoxCount; ++b) view->FindDialog()->Box(b)->setEditText(QString());
    view->FindDialog()->Box(FIND_OR)->setEditText(QStringLiteral("python-requests"));
    view->FindDialog()->OnOK();
    QApplication::processEvents();
    EXPECT_TRUE(CLogView::Criteria().active);
    view->LogList()->setFocus();
    view->LogList()->selectRow(0);
    frame.OnCommand(10314);
    const int found = view->SelectedLogRow();
    ASSERT_GE(found, 0);
    EXPECT_NE(view->LogModel()->Rows()[static_cast<size_t>(found)].text.find("python-requests"), std::string::npos);
    frame.OnCommand(10314);
    EXPECT_GT(view->SelectedLogRow(), found);

    // Predefined fields by type on the picked line.
    view->LogList()->selectRow(found);
    view->OnPickLine();
    answers.push_back([](QDialog& d) {
        auto* dlg = dynamic_cast<CPredefinedFieldsDlg*>(&d);
        EXPECT_NE(dlg, nullptr);
        if (dlg == nullptr) return 0;
        dlg->OnOK();
        return dlg->result();
    });
    view->OnPredefFields();
    ASSERT_GE(view->Editor().FieldCount(), 2);
    EXPECT_EQ(view->FieldModel()->Rows()[0].name, "IPV4");
    EXPECT_EQ(view->FieldModel()->Rows()[0].format, "IP V4 Address");
    const int count = view->Editor().FieldCount();
    prompt.answers = {PROMPT_CANCEL};
    view->OnPredefFields();  // Cancel on the warning: nothing changes
    EXPECT_EQ(prompt.asked.back().text, "Warning: Adding predefined fields will erase all currently defined fields");
    EXPECT_EQ(view->Editor().FieldCount(), count);

    // Clear All: Cancel keeps, No keeps the line, Yes resets it.
    const std::string picked(view->Editor().PickedLine());
    prompt.answers = {PROMPT_CANCEL, PROMPT_NO};
    view->OnClearAll();
    EXPECT_EQ(prompt.asked.back().text, "Do you want to clear the selected line after removing all defined fields ");
    EXPECT_EQ(view->Editor().FieldCount(), count);
    view->OnClearAll();
    EXPECT_EQ(view->Editor().FieldCount(), 0);
    EXPECT_EQ(std::string(view->Editor().PickedLine()), picked);
    view->OnClearAll();  // no field: clears with the line at once
    EXPECT_EQ(view->Editor().PickedLine(), std::string(4095, '.'));
    EXPECT_FALSE(view->Editor().IsPicked());
}

// The go-to bar that the view sets up when its log tab is clicked names all its buttons.
TEST_F(LogViewFlow, GotoBarButtonsCarryTheirTexts)
{
    ASSERT_TRUE(WriteProgramRegString("FileOpen", Fixture()));
    CMainFrame frame;
    CLogView* view = ShowInFrame(frame);
    view->OnUpdate();
    QApplication::processEvents();
    QTabBar* tabs = view->TabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_NE(frame.LogGotoBox(), nullptr);
    const std::pair<int, const char*> buttons[] = {
        {cmd::ID_LOG_OPEN, "Open "}, {cmd::ID_LOG_GOTO, "Goto "}, {cmd::ID_LOG_FIND, "Find "}, {cmd::ID_LOG_APPLY, "Apply"}};
    for (const auto& [id, text] : buttons) {
        QAction* action = frame.ToolbarAction(2, id);
        ASSERT_NE(action, nullptr) << id;
        EXPECT_EQ(action->text().toStdString(), text) << id;
    }
}

// With no log open Goto and Ctrl+G are not offered, Clear All only while there
// is something to clear, and F3 or Shift+F3 before any search ask for one.
TEST_F(LogViewFlow, CommandsWithNothingToActOnAreNotOffered)
{
    ASSERT_TRUE(WriteProgramRegString("FileOpen", ""));
    CMainFrame frame;
    CLogView* view = ShowInFrame(frame);
    view->SelectTab(1);
    // Opening a log loads the go-to bar again: its button is looked up each time.
    const auto gotoButton = [&frame] { return frame.ToolbarAction(2, cmd::ID_LOG_GOTO); };
    ASSERT_NE(gotoButton(), nullptr);
    QAction* gotoKey = nullptr;
    for (QAction* a : frame.actions())
        if (a->property("tessCommand").toInt() == cmd::ID_GOTO_LINE)
            gotoKey = a;
    ASSERT_NE(gotoKey, nullptr);
    QPushButton* clearAll = view->Button(CLogView::IDC_CLEAR_ALL);
    EXPECT_FALSE(gotoButton()->isEnabled());
    EXPECT_FALSE(gotoKey->isEnabled());
    ASSERT_NE(frame.LogGotoBox(), nullptr);
    EXPECT_FALSE(frame.LogGotoBox()->isEnabled());
    EXPECT_FALSE(clearAll->isEnabled());

    ASSERT_TRUE(view->OpenLogFile(Fixture()));
    ASSERT_NE(gotoButton(), nullptr);
    EXPECT_TRUE(gotoButton()->isEnabled());
    EXPECT_TRUE(gotoKey->isEnabled());
    EXPECT_TRUE(frame.LogGotoBox()->isEnabled());

    // A picked line is something to clear; Clear All then leaves nothing.
    view->LogList()->selectRow(0);
    view->OnPickLine();
    ASSERT_TRUE(view->Editor().IsPicked());
    EXPECT_TRUE(clearAll->isEnabled());
    clearAll->click();
    EXPECT_FALSE(view->Editor().IsPicked());
    EXPECT_FALSE(clearAll->isEnabled());

    CLogView::Criteria().active = false;
    const size_t asked = prompt.asked.size();
    for (int key : {cmd::ID_FIND_NEXT_KEY, cmd::ID_FIND_PREV_KEY}) {
        delete view->FindDialog();
        view->LogList()->setFocus();
        view->LogList()->selectRow(2);
        frame.OnCommand(key);
        ASSERT_NE(view->FindDialog(), nullptr) << key;
        EXPECT_TRUE(view->FindDialog()->isVisible()) << key;
        EXPECT_EQ(view->SelectedLogRow(), 2) << key;  // nothing searched
        EXPECT_EQ(prompt.asked.size(), asked) << key;
    }
}

}  // namespace

// A profile that may only view the log formats sees them, but a delete is refused before its
// question (the signature that names the format keeps it), and a save before the name is asked
// (nothing stored); with Modify on the list the same profile deletes.
TEST_F(LogViewFlow, AProfileThatMayOnlyViewTheFormatsChangesNone)
{
    struct Case {
        const char* what;
        int listLevel;
        bool deleted;
    };
    for (const Case& c : {Case{"View on the list", 1, false}, Case{"Modify on the list", 2, true}}) {
        SCOPED_TRACE(c.what);
        g_god["Logs"].erase("Filters");
        StoreFilter("fw1->drop", "DROP src=10.0.0.1", "Action", 4);
        g_god["Logs"]["Signatures"]["Sig"]["FilterList"].set_str("fw1->drop;");
        logtest::GrantAll(g_god, "superusers");
        logtest::GrantAll(g_god, "viewers", 1);
        g_god.rights()["viewers"] = 2;
        g_god["Logs"]["Filters"].rights()["viewers"] = c.listLevel;
        g_god["Logs"]["Filters"][0].rights() = {{"superusers", 2}};  // made before the profile
        g_god["Logs"]["Filters"][0]["Name"].rights() = {{"superusers", 2}};
        g_god.set_user("viewers");
        prompt.asked.clear();
        history.clear();

        CLogView view;
        view.resize(900, 600);
        view.show();
        view.OnInitialUpdate();
        view.OnUpdate();
        QTreeWidget* list = view.FilterListCtrl();
        ASSERT_EQ(list->topLevelItemCount(), 1);
        EXPECT_GE(view.FilterCombo()->findText(QStringLiteral("fw1->drop")), 0);

        if (!c.deleted) {
            view.EditFilter("fw1->drop");
            view.OnSaveFilter();  // no answer is scripted: a save dialog would fail the test
            ASSERT_FALSE(prompt.asked.empty());
            EXPECT_EQ(prompt.asked.back().text,
                      "Your profile \"viewers\" does not allow changes to the log format \"fw1->drop\".");
            EXPECT_EQ(history, std::vector<std::string>{"3 Filters drop"});
            view.SelectTab(0);
            history.clear();
        }
        list->setFocus();
        list->setCurrentItem(list->topLevelItem(0));
        prompt.asked.clear();
        prompt.answers = {PROMPT_YES};
        view.OnFilterCommand(CLogView::ID_FILTER_DELETE);
        if (c.deleted) {
            EXPECT_EQ(prompt.asked.front().caption, "Confirm Filter Delete");
            EXPECT_EQ(list->topLevelItemCount(), 0);
            EXPECT_EQ(history, std::vector<std::string>{"4 Filters fw1->drop"});
        } else {
            ASSERT_EQ(prompt.asked.size(), 1u);
            EXPECT_EQ(prompt.asked[0].text,
                      "Your profile \"viewers\" does not allow changes to the log format \"fw1->drop\".");
            EXPECT_EQ(list->topLevelItemCount(), 1);
            EXPECT_EQ(logsconf::FilterNames(), std::vector<std::string>{"fw1->drop"});
            EXPECT_EQ(logsconf::SignatureValue("Sig", "FilterList"), "fw1->drop;");
            EXPECT_EQ(history, std::vector<std::string>{"5 Filters fw1->drop"});
        }
        g_god.set_user("superusers");
    }
}
