#pragma once
// The entries of the lists beside those the installation's fixture makes, each made through its
// view as the administrator makes it: a chart and a summary of the applied format, a
// data-mapping rule, a split tool, a reference log, a service, a gateway, an equipment type, a
// signature and a function.

#include "tests/console/FreshInstallFixture.h"

#include "console/Environment/ui/BoardView.h"
#include "console/Environment/ui/CCollectorGateway.h"
#include "console/Environment/ui/CMapPane.h"
#include "console/Environment/ui/CNetView.h"
#include "console/Environment/ui/CEquipmentTypeDlg.h"
#include "console/admin/ui/CServices.h"
#include "console/datamapping/ui/CDataMapConditionDlg.h"
#include "console/datamapping/ui/CRules.h"
#include "console/datamapping/ui/CRulesDefine.h"
#include "console/filters/ui/CApplyFilterDlg.h"
#include "console/filters/ui/CApplyFilterOptionsDlg.h"
#include "console/frame/ui/AnalysisProgressDlg.h"
#include "console/logs/ui/CLogNewDlg.h"
#include "console/logs/ui/CSignatureDlg.h"
#include "console/results/ui/CSummary.h"
#include "console/results/ui/CSummaryDlg.h"
#include "console/results/ui/CViewGraphDlg.h"
#include "console/tools/ui/CListToolsView.h"
#include "console/tools/ui/CMainToolsView.h"
#include "console/tools/ui/CSplitToolsView.h"
#include "console/frame/NavItems.h"

#include <QTextEdit>

#include <QMimeData>

namespace fresh_install {

inline void AddModelTexts(const QAbstractItemModel& model, const QModelIndex& parent, std::set<std::string>& out)
{
    for (int r = 0; r < model.rowCount(parent); ++r) {
        for (int c = 0; c < model.columnCount(parent); ++c) {
            const QModelIndex at = model.index(r, c, parent);
            out.insert(model.data(at).toString().toStdString());
            out.insert(model.data(at, Qt::ToolTipRole).toString().toStdString());
        }
        const QModelIndex first = model.index(r, 0, parent);
        if (model.hasChildren(first))
            AddModelTexts(model, first, out);
    }
}

// Every text `root` holds: the cells of its lists, tables and trees (hidden pages too), its
// fields, labels and drop-down lists, and the nodes of a map.
inline std::set<std::string> TextsOf(QWidget& root)
{
    std::set<std::string> texts;
    for (QAbstractItemView* view : root.findChildren<QAbstractItemView*>())
        if (view->model())
            AddModelTexts(*view->model(), QModelIndex(), texts);
    for (QComboBox* box : root.findChildren<QComboBox*>())
        for (int i = 0; i < box->count(); ++i)
            texts.insert(box->itemText(i).toStdString());
    for (QLineEdit* edit : root.findChildren<QLineEdit*>())
        texts.insert(edit->text().toStdString());
    for (QLabel* label : root.findChildren<QLabel*>())
        texts.insert(label->text().toStdString());
    for (QPlainTextEdit* edit : root.findChildren<QPlainTextEdit*>())
        texts.insert(edit->toPlainText().toStdString());
    for (QTextEdit* edit : root.findChildren<QTextEdit*>())
        texts.insert(edit->toPlainText().toStdString());
    if (auto* net = qobject_cast<CNetView*>(&root)) {
        for (const auto& node : net->Map()->Board().Nodes())
            texts.insert(node->Name());
        NetworkDocument& document = net->Map()->Document();
        for (int id = 0; id < int(document.NodeCount()); ++id)
            if (const TiXmlElement* e = document.NodeElement(id); e && e->Attribute("name"))
                texts.insert(e->Attribute("name"));
    }
    return texts;
}

// The texts of `texts` that name `name` (as a whole or within a longer text).
inline std::vector<std::string> Naming(const std::set<std::string>& texts, const std::string& name)
{
    std::vector<std::string> found;
    for (const std::string& t : texts)
        if (t.find(name) != std::string::npos)
            found.push_back(t);
    return found;
}


// Navigation slots of the lists made here beside those of the installation's fixture.
enum MoreSlots : int { kGateways = 12, kSignatures = 16, kFiles = 17, kTools = 19, kGraphs = 23, kMapping = 31,
                       kServices = 36 };

class EntryMakers : public FreshInstall {
protected:
    // ---- the console killed and started again ------------------------------------------------

    // Puts the installation's files back as `files` holds them: the files the session removed or
    // wrote since are put back, those it made are removed.
    static void PutBack(const fs::path& root, const std::map<std::string, std::string>& files)
    {
        std::vector<fs::path> made;
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file() && !files.count(fs::relative(e.path(), root).string()))
                made.push_back(e.path());
        for (const fs::path& p : made)
            fs::remove(p);
        for (const auto& [name, bytes] : files) {
            fs::create_directories((root / name).parent_path());
            std::ofstream out(root / name, std::ios::binary | std::ios::trunc);
            out << bytes;
        }
    }

    // The console ends without a log off, as a killed process does: what is on disk at that
    // moment is what the next start finds (the objects of this process are freed, and every
    // file put back as it was at the kill). Then the console starts again and `login` logs in.
    // Returns the installation's files at the kill.
    std::map<std::string, std::string> KillAndStart(const std::string& login, const char* password)
    {
        const std::map<std::string, std::string> atTheKill = InstallBytes(m_install);
        m_watchdog.stop();
        m_shell->ExitInstance(0);
        m_shell.reset();
        m_app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PutBack(m_install, atTheKill);

        m_app = std::make_unique<CPilotdeskGUIApp>();
        PilotdeskShell::Options options;
        options.installGuiPrompt = false;
        options.showWindow = true;
        options.quit = [](int) {};
        m_shell = std::make_unique<PilotdeskShell>(*m_app, options);
        m_login = {login, password};
        m_loginAttempts = 0;
        EXPECT_EQ(m_shell->InitInstance(), PilotdeskShell::Start::Run) << Texts();
        m_frame = m_shell->MainFrame();
        if (m_frame)
            m_frame->resize(1280, 900);
        m_watchdog.start();
        Settle();
        return atTheKill;
    }

    // ---- profiles, their members and what an administrator assigns ----------------------------

    void LogInAs(const std::string& login, const char* password = kOperatorPassword)
    {
        m_login = {login, password};
        m_loginAttempts = 0;
        FrameCommand(cmd::ID_CONF_LOGOFF);
    }

    // Drags the equipment's row onto the collector's item of the assignment tree.
    void AssignTo(const std::string& collector, const std::string& equipment)
    {
        auto* view = qobject_cast<CCollcetorAssignment*>(Select(kAssignment));
        ASSERT_NE(view, nullptr);
        int row = -1;
        for (int r = 0; r < view->EquipmentList()->rowCount(); ++r)
            if (view->EquipmentList()->item(r, 0)->text().toStdString() == equipment)
                row = r;
        ASSERT_GE(row, 0) << equipment;
        QTreeWidgetItem* at = view->FindItem(kKindCollector, collector);
        ASSERT_NE(at, nullptr) << collector;
        QMimeData* mime = view->DragFromList(view->EquipmentList(), row);
        ASSERT_NE(mime, nullptr);
        view->Tree()->scrollToItem(at);
        const QPoint pos = view->Tree()->visualItemRect(at).center();
        QDragEnterEvent enter(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->Tree()->viewport(), &enter);
        QDragMoveEvent move(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->Tree()->viewport(), &move);
        QDropEvent dropped(QPointF(pos), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->Tree()->viewport(), &dropped);
        delete mime;
        Settle();
    }

    // Drags the row `name` of the assignment view's list `listOf` onto the tree's item `target`.
    void DropOn(QAbstractItemView* (*listOf)(CCollcetorAssignment&), const std::string& name, int targetKind,
                const std::string& target)
    {
        auto* view = qobject_cast<CCollcetorAssignment*>(Select(kAssignment));
        ASSERT_NE(view, nullptr);
        auto* list = static_cast<AssignmentListWidget*>(listOf(*view));
        int row = -1;
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->item(r, 0)->text().toStdString() == name)
                row = r;
        ASSERT_GE(row, 0) << name;
        QTreeWidgetItem* at = view->FindItem(targetKind, target);
        ASSERT_NE(at, nullptr) << target;
        QMimeData* mime = view->DragFromList(list, row);
        ASSERT_NE(mime, nullptr);
        view->Tree()->scrollToItem(at);
        const QPoint pos = view->Tree()->visualItemRect(at).center();
        QDragEnterEvent enter(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->Tree()->viewport(), &enter);
        QDragMoveEvent move(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->Tree()->viewport(), &move);
        QDropEvent dropped(QPointF(pos), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->Tree()->viewport(), &dropped);
        delete mime;
        Settle();
    }

    // A collect on `equipment`, chosen in the collect dialog.
    void NewCollectOn(const QString& name, const QString& equipment)
    {
        Select(kCollects);
        Then<CLogCollectDlg>([name, equipment](CLogCollectDlg& d) {
            Type(d.NameEdit(), name);
            Choose(d.EquipmentBox(), equipment);
            Click(d.SaveOriginal());
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("New"));
        ASSERT_NE(Path(g_god, {"process", "Collect_List", name.toUtf8().constData()}), nullptr) << Texts();
    }

    // A profile made in the administration view box by box: `level(group, object)` is the level
    // wanted on a row (the object is empty on a list's title row; -1: the row is left alone). The
    // title and "(all)" rows are clicked first, then the boxes of the entries whose level differs
    // from the one wanted (a click carries a level on to the rows it names, so each row is looked
    // at as it is when its turn comes).
    void MakeProfileBy(const QString& name, const std::function<int(const QString& group, const QString& object)>& level)
    {
        auto* admins = qobject_cast<CWinconsoleView*>(Select(kAdministrators));
        ASSERT_NE(admins, nullptr);
        QTabBar* tabs = admins->Tabs();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        Settle();
        Then<CProfileDlg>([name, level](CProfileDlg& d) {
            Type(d.NameEdit(), name);
            CXXListCtrl* list = d.RightsList();
            const auto click = [list](int row, int column) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->GetCellRect(row, column).center());
            };
            for (int pass = 0; pass < 2; ++pass) {
                QString group;
                for (int r = 0; r < list->GetItemCount(); ++r) {
                    const QString object = list->GetItemText(r, 0).trimmed();
                    const bool title = list->GetItemText(r, 0) == object;
                    if (title)
                        group = object;
                    const bool entry = !title && object != QStringLiteral("(all)");
                    const int wanted = level(group, title ? QString() : object);
                    if (entry != (pass == 1) || wanted < 0)
                        continue;
                    const int now = list->GetCheckbox(r, 2) == 1 ? 2 : list->GetCheckbox(r, 1) == 1 ? 1 : 0;
                    if (now == wanted)
                        continue;
                    if (wanted == 0) {
                        click(r, now == 2 ? 2 : 1);
                        // Modify taken away leaves View: its box is clicked too.
                        if (list->GetCheckbox(r, 1) == 1)
                            click(r, 1);
                    } else if (wanted == 1 && now == 2) {
                        click(r, 2);  // Modify taken away leaves View
                    } else {
                        click(r, wanted);
                    }
                    // (An "(all)" row of a list without entries stays clear.)
                    if (object != QStringLiteral("(all)")) {
                        EXPECT_EQ(list->GetCheckbox(r, 2) == 1 ? 2 : list->GetCheckbox(r, 1) == 1 ? 1 : 0, wanted)
                            << object.toStdString();
                    }
                }
            }
            Click(d.OkButton());
        });
        Toolbar(QStringLiteral("New"));
        ASSERT_TRUE(m_script.empty()) << Texts();
    }

    // ---- what the views show ------------------------------------------------------------------

    // Every view of the navigation tree shown in turn, by a click on its item, and what it holds,
    // by the view's class.
    std::map<std::string, std::set<std::string>> WhatEveryViewShows()
    {
        std::map<std::string, std::set<std::string>> shown;
        for (const NavItem& item : NavItems()) {
            if (!m_frame->LeftView()->ItemOfSlot(item.slot))
                continue;
            CNavView* view = Select(item.slot);
            if (!view)
                continue;
            // The map is drawn from its document on a timer: given time to show its nodes.
            if (auto* net = qobject_cast<CNetView*>(view))
                PumpUntil([net] { return !net->Map()->Board().Nodes().empty(); }, 5000);
            Settle();
            std::set<std::string>& texts = shown[std::string(item.viewClass) + " (" + item.text + ")"];
            texts = TextsOf(*view);
            if (QWidget* right = m_frame->RightView(); right && right != view)
                texts.merge(TextsOf(*right));
        }
        return shown;
    }

    // ---- what the administrator makes beside the fixture's entries ----------------------------

    // The log the administrator's format was made from, applied with it: a run whose graphs a
    // chart shows.
    void ApplyTheFormat()
    {
        auto* view = qobject_cast<CLogView*>(Select(kFilters));
        ASSERT_NE(view, nullptr);
        // A person who did not make it chooses the stored format first.
        if (view->FilterCombo()->currentText() != QStringLiteral("(NoType)->ssh"))
            Choose(view->FilterCombo(), QStringLiteral("(NoType)->ssh"));
        const std::string log = m_root + "/auth.log";
        Then<CApplyFilterOptionsDlg>([log](CApplyFilterOptionsDlg& d) {
            Type(d.LogFileEdit(), QString::fromStdString(log));
            for (QCheckBox* box : {d.DisplayBox(), d.GraphBox()})
                if (!box->isChecked())
                    Click(box);
            Press(d, QStringLiteral("OK"));
        });
        Then<CApplyFilterDlg>([](CApplyFilterDlg& d) {
            ASSERT_TRUE(PumpUntil([&] { return d.Completed(); }, 60000));
            Click(d.OkButton());
        });
        Click(view->Button(CLogView::IDC_APPLY));
        EXPECT_TRUE(m_script.empty()) << Texts();
    }

    // A chart of the applied format's events, made in the chart view's graph dialog.
    void NewChart(const QString& name)
    {
        Select(kChart);
        Then<CViewGraphDlg>([name](CViewGraphDlg& d) {
            ASSERT_GT(d.RunBox()->count(), 0) << "no run with graphs";
            Press(d, QStringLiteral("Results"));
            QTreeWidget* fields = d.FieldList();
            ASSERT_GT(fields->topLevelItemCount(), 0);
            QTreeWidgetItem* first = fields->topLevelItem(0);
            QTest::mouseClick(fields->viewport(), Qt::LeftButton, {}, fields->visualItemRect(first).center());
            Press(d, QStringLiteral("Add >>"));
            ASSERT_EQ(d.SelectedList()->topLevelItemCount(), 1);
            Type(d.NameBox(), name);
            Press(d, QStringLiteral("Save"));
        });
        Toolbar(QStringLiteral("New"));
        EXPECT_TRUE(m_script.empty()) << Texts();
        EXPECT_TRUE(fs::exists(fs::path(m_app->ResultPath) / "Charts" / name.toStdString() / "Chart.gcf")) << Texts();
    }

    void NewSummary(const QString& name)
    {
        auto* view = qobject_cast<CSummary*>(Select(kSummary));
        ASSERT_NE(view, nullptr);
        Toolbar(QStringLiteral("New"));
        ClickItem(view->DefinePage()->findChild<QListWidget*>(QStringLiteral("list1997")), QStringLiteral("(NoType)->ssh"));
        Click(view->DefinePage()->findChild<QPushButton*>(QStringLiteral("button1991")));  // Add All
        Type(view->DefinePage()->findChild<QLineEdit*>(QStringLiteral("edit1981")), name);
        Toolbar(QStringLiteral("Save"));
        EXPECT_NE(Path(g_god, {"process", "Summary_List", name.toUtf8().constData()}), nullptr) << Texts();
    }

    // A data-mapping rule on the format's first field, one condition.
    void NewMappingRule(const QString& name)
    {
        auto* view = qobject_cast<CRules*>(Select(kMapping));
        ASSERT_NE(view, nullptr);
        Toolbar(QStringLiteral("New"));
        CRulesDefine* page = view->Define();
        ASSERT_NE(page, nullptr);
        page->runConditionDialog = [this](CDataMapConditionDlg& d) { return Drive(d) == QDialog::Accepted; };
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
        Toolbar(QStringLiteral("Save"));
    }

    // A split tool of the format's log, its parts written beside it.
    void NewSplitTool(const QString& name)
    {
        auto* view = qobject_cast<CMainToolsView*>(Select(kTools));
        ASSERT_NE(view, nullptr);
        QTabBar* tabs = view->TabControl()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(CMainToolsView::PageSplit).center());
        Settle();
        CSplitToolsView* split = view->SplitView();
        fs::create_directories(m_root + "/parts");
        Type(split->NameField(), name);
        Type(split->SourceField(), QString::fromStdString(m_root + "/auth.log"));
        Type(split->OutputDirectoryField(), QString::fromStdString(m_root + "/parts/"));
        Type(split->OutputNameField(), QStringLiteral("part"));
        Type(split->NumberField(), QStringLiteral("2"));
        Toolbar(QStringLiteral("Save"));
        EXPECT_GE(RowOf(view->ListView()->List(), name), 0) << Texts();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(CMainToolsView::PageList).center());
        Settle();
    }

    // A collect on `equipment` of the type `type` through the log format `filter`.
    void NewCollectOf(const QString& name, const QString& equipment, const QString& type, const QString& filter)
    {
        Select(kCollects);
        Then<CLogCollectDlg>([name, equipment, type, filter](CLogCollectDlg& d) {
            Type(d.NameEdit(), name);
            Choose(d.EquipmentBox(), equipment);
            Choose(d.TypeBox(), type);
            Choose(d.FilterBox(), filter);
            Click(d.SaveOriginal());
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("New"));
        ASSERT_TRUE(m_script.empty()) << Texts();
    }

    void NewReferenceLog(const QString& name)
    {
        auto* view = Select(kFiles);
        ASSERT_NE(view, nullptr);
        Then<CLogNewDlg>([this, name](CLogNewDlg& d) {
            Type(d.NameEdit(), name);
            m_nextFile = m_root + "/auth.log";
            Press(d, QStringLiteral("Browse"));
            Type(d.CommentEdit(), QStringLiteral("sshd"));
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("New"));
        EXPECT_TRUE(m_script.empty()) << Texts();
        Settle();
        QAbstractItemView* list = view->findChild<QAbstractItemView*>();
        EXPECT_TRUE(PumpUntil([&] { return RowOf(list, name) >= 0; }, 10000)) << Texts();
    }

    void NewGateway(const QString& name)
    {
        Select(kGateways);
        Then<CGatewayDlg>([name](CGatewayDlg& d) {
            const QList<QLineEdit*> fields = d.findChildren<QLineEdit*>();
            ASSERT_GE(fields.size(), 2);
            Type(fields[0], name);
            Type(fields[1], QStringLiteral("127.0.0.3"));
            Type(fields[2], QStringLiteral("514"));
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("New"));
        EXPECT_NE(Path(g_god, {"environment", "Gateway_List", name.toUtf8().constData()}), nullptr) << Texts();
    }

    // An equipment type, on the Type tab of the equipment view.
    void NewEquipmentType(const QString& name)
    {
        auto* view = Select(kEquipment);
        ASSERT_NE(view, nullptr);
        QTabBar* tabs = view->findChild<QTabBar*>();
        ASSERT_NE(tabs, nullptr);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        Settle();
        Then<CEquipmentTypeDlg>([name](CEquipmentTypeDlg& d) {
            Type(d.NameEdit(), name);
            Type(d.AliasEdit(), name.toLower());
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("New"));
        EXPECT_TRUE(m_script.empty()) << Texts();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        Settle();
    }

    // A signature of the administrator's log format.
    void NewSignature(const QString& name)
    {
        Select(kSignatures);
        Then<CSignatureDlg>([name](CSignatureDlg& d) {
            Type(d.NameEdit(), name);
            QListWidget* available = d.findChildren<QListWidget*>().front();
            ASSERT_GT(available->count(), 0);
            ClickItem(available, available->item(0)->text());
            Press(d, QStringLiteral("Add  >>"));
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("New"));
        EXPECT_TRUE(m_script.empty()) << Texts();
    }

    void NewFunction(const QString& name)
    {
        auto* view = qobject_cast<CAlertFunction*>(Select(kFunctions));
        ASSERT_NE(view, nullptr);
        Toolbar(QStringLiteral("New"));
        Type(view->NameEdit(), name);
        Toolbar(QStringLiteral("Save"));
    }

    void NewService(const QString& name, const QString& port)
    {
        Select(kServices);
        Then<CServiceDlg>([name, port](CServiceDlg& d) {
            Type(d.NameEdit(), name);
            Type(d.PortEdit(), port);
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("New"));
        EXPECT_TRUE(m_script.empty()) << Texts();
    }

    // The result tab's Summary saved as the summary `name` (every field, COUNT), for whoever may.
    void SaveResultAsSummary(const QString& name)
    {
        auto* view = qobject_cast<CLogView*>(Select(kFilters));
        ASSERT_NE(view, nullptr);
        Then<CSummaryDlg>([name](CSummaryDlg& d) {
            Type(d.NameBox(), name);
            Press(d, QStringLiteral("Add All"));
            Press(d, QStringLiteral("Save"));
        });
        Then<AnalysisProgressDlg>([](AnalysisProgressDlg& p) {
            EXPECT_TRUE(PumpUntil([&] { return !p.isVisible(); }, 60000));
        });
        Click(view->Button(CLogView::IDC_SUMMARY));
        EXPECT_TRUE(m_script.empty()) << Texts();
        EXPECT_TRUE(fs::exists(fs::path(m_app->ResultPath) / "Summaries" / name.toStdString() / "sum.gcf")) << Texts();
    }
};

}  // namespace fresh_install
