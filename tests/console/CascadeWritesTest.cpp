// A change that takes other entries along (a rename or delete of an equipment, an equipment
// type, an alias, a log format, a collector, a gateway) is written whole before anything of it is
// recorded: from a fresh installation, each is made with the mouse by the administrator; as soon as
// the history records it, every tree file and the main configuration hold what the session holds;
// then the console is killed and started again, and it holds and lists the same.

#include "tests/console/EntryMakers.h"

#include "common/config/ConfChange.h"
#include "common/config/GodLoad.h"
#include "console/collectors/ui/CCollectorDlg.h"
#include "console/collectors/ui/CCollectorView.h"
#include "console/collectors/ui/CLogCollect.h"
#include "console/collectors/ui/CLogCollectDlg.h"
#include "console/frame/LastWholeCopy.h"

#include <set>
#include <sstream>

using namespace fresh_install;

namespace {

// The trees that have a file of their own, with it.
const std::pair<const char*, const char*> kTreeFiles[] = {
    {"process", "tsr_job.gcf"},     {"environment", "tsr_equip.gcf"}, {"graph", "tsr_graph.gcf"},
    {"requester", "tsr_requester.gcf"}, {"alert", "tsr_alert.gcf"},  {"admin", "tsr_admin.gcf"},
    {"Logs", "tsr_logs.gcf"},
};

std::string WrittenText(const GodNode& node)
{
    std::ostringstream out;
    node.write(out);
    return out.str();
}

// The values of each tree of g_god, by tree.
std::map<std::string, std::string> SessionTrees()
{
    std::map<std::string, std::string> trees;
    for (const auto& [tree, file] : kTreeFiles)
        if (const GodNode* node = g_god.find_child(tree))
            trees[tree] = ValuesOf(*node);
    return trees;
}

// Where the files of the configuration folder `cfg` differ from what the session holds: each tree
// file against its tree, and the main file's trees against the session's. Empty: they hold it.
std::string FilesAgainstSession(const fs::path& cfg)
{
    std::string differ;
    const auto files = FolderBytes(cfg);
    GodNode main;
    if (!god_load_report((cfg / "TessaronConfiguration.gcf").string(), main).clean())
        differ += "the main file does not load\n";
    for (const auto& [tree, file] : kTreeFiles) {
        const GodNode* node = g_god.find_child(tree);
        if (!node)
            continue;
        if (!files.count(file) || files.at(file) != WrittenText(*node))
            differ += std::string(file) + " does not hold the tree " + tree + "\n";
        const GodNode* inMain = main.find_child(tree);
        if (!inMain || ValuesOf(*inMain) != ValuesOf(*node))
            differ += std::string("the main file does not hold the tree ") + tree + "\n";
    }
    main.clear();
    return differ;
}

// Where the entries of each list lie in the configuration, and the history's module (as
// history.log names it) that records them. The aliases are their type's own.
struct ListPlace {
    std::vector<const char*> path;
    const char* module;
    const char* nameKey;  // the entries of a vector are named by this key of theirs
};
const ListPlace kListPlaces[] = {
    {{"environment", "Equip_List"}, "Equipment", nullptr},
    {{"environment", "Admin_List"}, "Equipment Type", nullptr},
    {{"environment", "Gateway_List"}, "Gateway", nullptr},
    {{"environment", "Collector_List"}, "Collector", nullptr},
    {{"process", "Collect_List"}, "Collect", nullptr},
    {{"process", "Job_List"}, "Jobs", nullptr},
    {{"process", "LogFile_List"}, "File", nullptr},
    {{"process", "Summary_List"}, "Summary", nullptr},
    {{"process", "Rule_List"}, "Data Mapping", nullptr},
    {{"process", "Report_List"}, "Reports", nullptr},
    {{"process", "Scheduler", "task"}, "Scheduler", "name"},
    {{"Logs", "Filters"}, "Filters", "Name"},
    {{"Logs", "Signatures"}, "Signatures", nullptr},
    {{"requester"}, "Requester", nullptr},
    {{"alert", "alerts"}, "Rules", nullptr},
    {{"alert", "actions"}, "Actions", nullptr},
};

// Every entry of those lists in the main configuration file of `cfg`, by "<module>\t<name>", with
// its values.
std::map<std::string, std::string> EntriesOnDisk(const fs::path& cfg)
{
    GodNode main;
    god_load_report((cfg / "TessaronConfiguration.gcf").string(), main);
    std::map<std::string, std::string> entries;
    for (const ListPlace& place : kListPlaces) {
        GodNode* list = &main;
        for (const char* key : place.path)
            list = list ? list->find_child(key) : nullptr;
        if (!list)
            continue;
        const auto add = [&](const std::string& key, const GodNode& entry) {
            std::string name = key;
            if (place.nameKey) {
                const GodNode* n = entry.find_child(place.nameKey);
                name = n && n->is_str() ? n->str_value() : "#" + key;
            }
            entries[std::string(place.module) + "\t" + name] = ValuesOf(entry);
        };
        if (auto* map = list->smp_map())
            for (auto& [key, entry] : *map)
                add(key, *entry);
        if (auto* vec = list->vec_list())
            for (size_t i = 0; i < vec->size(); ++i)
                add(std::to_string(i), *(*vec)[i]);
    }
    main.clear();
    return entries;
}

// The entries made, changed or deleted between `before` and `after`.
std::set<std::string> EntriesChanged(const std::map<std::string, std::string>& before,
                                     const std::map<std::string, std::string>& after)
{
    std::set<std::string> changed;
    for (const auto& [entry, values] : before)
        if (!after.count(entry) || after.at(entry) != values)
            changed.insert(entry);
    for (const auto& [entry, values] : after)
        if (!before.count(entry))
            changed.insert(entry);
    return changed;
}

}  // namespace

class CascadeWrites : public EntryMakers {
protected:
    fs::path History() const { return fs::path(m_app->ResultPath) / "history.log"; }

    std::vector<std::string> Said(size_t from) const
    {
        std::vector<std::string> said;
        for (const std::string& line : HistoryLinesOf(History(), "superusers:admin", from)) {
            size_t at = line.find('\t');
            at = at == std::string::npos ? at : line.find('\t', at + 1);
            std::string what = at == std::string::npos ? line : line.substr(at + 1);
            if (!what.empty() && what.back() == '\t')
                what.pop_back();
            said.push_back(what);
        }
        return said;
    }

    // The Collect list's row of `collect`, its cells joined by '|' ("" when it is not listed).
    std::string CollectRow(const QString& collect)
    {
        auto* view = qobject_cast<CLogCollect*>(Select(kCollects));
        if (!view)
            return "<no view>";
        QTableWidget* list = view->CollectList();
        for (int r = 0; r < list->rowCount(); ++r) {
            if (!list->item(r, 0) || list->item(r, 0)->text() != collect)
                continue;
            std::string row;
            for (int c = 0; c < list->columnCount(); ++c)
                row += (c ? "|" : "") + (list->item(r, c) ? list->item(r, c)->text().toStdString() : std::string());
            return row;
        }
        return "";
    }

    void TypesTab(int tab)
    {
        auto* view = qobject_cast<CEquipListView*>(Select(kEquipment));
        ASSERT_NE(view, nullptr);
        QTabBar* tabs = view->findChild<QTabBar*>();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
        Settle();
    }

    // The log formats' list (Logs > Filters, its first tab) shows the format `name` of the alias
    // `alias`; `click` clicks its row.
    bool FormatListed(const QString& name, const QString& alias, bool click = false)
    {
        auto* view = qobject_cast<CLogView*>(Select(kFilters));
        if (!view)
            return false;
        QTabBar* tabs = view->findChild<QTabBar*>();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        Settle();
        QTreeWidget* list = view->FilterListCtrl();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            if (item->text(0) != name || item->text(2) != alias)
                continue;
            if (click) {
                list->setFocus();
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
                Settle();
            }
            return true;
        }
        return false;
    }

    // The list of `slot` lists `text` in one of its lists.
    bool Lists(int slot, const QString& text)
    {
        CNavView* view = Select(slot);
        if (!view)
            return false;
        for (QAbstractItemView* list : view->findChildren<QAbstractItemView*>())
            if (RowOf(list, text) >= 0)
                return true;
        return false;
    }
};

// Every cascade the console has, each by clicks, then a kill and a start.
TEST_F(CascadeWrites, EveryCascadeIsWrittenWholeBeforeItIsRecordedAndSurvivesAKill)
{
    MakeTheBasics();  // fw1 on col1, "mail", "(NoType)->ssh", job1
    NewEquipmentType(QStringLiteral("Router"));                           // alias "router"
    NewLogFormat(QStringLiteral("sshr"), true, QStringLiteral("Router"));  // "router->sshr"
    NewEquipment(QStringLiteral("eq2"));
    Assign("col1", "eq2");
    NewCollectOf(QStringLiteral("c2"), QStringLiteral("eq2"), QStringLiteral("Router"), QStringLiteral("router->sshr"));
    NewCollectOf(QStringLiteral("c3"), QStringLiteral("fw1"), QStringLiteral("(NO TYPE)"), QStringLiteral("(NoType)->ssh"));
    NewGateway(QStringLiteral("gw1"));
    NewCollector(QStringLiteral("col2"), QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    ASSERT_EQ(TextAt(g_god, {"process", "Collect_List", "c2", "Filter"}), "router->sshr") << Texts();
    ASSERT_EQ(TextAt(g_god, {"process", "Collect_List", "c3", "Filter"}), "(NoType)->ssh") << Texts();
    ASSERT_EQ(FilesAgainstSession(ConfigFolder()), "");

    struct Case {
        ConfCascade kind;
        std::function<void()> act;
        std::function<void()> stored;  // what the session holds (and the Collect list shows)
        std::function<void()> shown;   // what the views of a console started on the files show
    };
    auto equipment = [this] { return qobject_cast<CEquipListView*>(Select(kEquipment)); };
    const std::vector<Case> cases = {
        {ConfCascade::EquipmentEdited,
         [&] {
             ClickRow(equipment()->EquipmentList(), QStringLiteral("eq2"));
             Then<CEquipmentDlg>([](CEquipmentDlg& d) {
                 Type(d.NameEdit(), QStringLiteral("eq2b"));
                 Press(d, QStringLiteral("OK"));
             });
             Toolbar(QStringLiteral("Edit"));
         },
         [&] {
             EXPECT_EQ(TextAt(g_god, {"process", "Collect_List", "c2", "Equipment"}), "eq2b");
             EXPECT_NE(CollectRow(QStringLiteral("c2")).find("|eq2b|"), std::string::npos)
                 << CollectRow(QStringLiteral("c2"));
         },
         [&] {
             EXPECT_NE(CollectRow(QStringLiteral("c2")).find("col1"), std::string::npos)
                 << CollectRow(QStringLiteral("c2"));
         }},
        {ConfCascade::AliasChanged,
         [&] {
             TypesTab(1);
             ClickRow(equipment()->TypeList(), QStringLiteral("Router"));
             Then<CEquipmentTypeDlg>([](CEquipmentTypeDlg& d) {
                 Type(d.AliasEdit(), QStringLiteral("rtr"));
                 Press(d, QStringLiteral("OK"));
             });
             Toolbar(QStringLiteral("Edit"));
             TypesTab(0);
         },
         [&] { EXPECT_EQ(TextAt(g_god, {"process", "Collect_List", "c2", "Filter"}), "rtr->sshr"); },
         [&] {
             EXPECT_TRUE(FormatListed(QStringLiteral("sshr"), QStringLiteral("rtr")));
             EXPECT_NE(CollectRow(QStringLiteral("c2")).find("rtr->sshr"), std::string::npos);
         }},
        {ConfCascade::TypeEdited,
         [&] {
             TypesTab(1);
             ClickRow(equipment()->TypeList(), QStringLiteral("Router"));
             Then<CEquipmentTypeDlg>([](CEquipmentTypeDlg& d) {
                 Type(d.NameEdit(), QStringLiteral("Router2"));
                 Press(d, QStringLiteral("OK"));
             });
             Toolbar(QStringLiteral("Edit"));
             TypesTab(0);
         },
         [&] {
             EXPECT_NE(Path(g_god, {"environment", "Admin_List", "Router2"}), nullptr);
             EXPECT_EQ(Path(g_god, {"environment", "Admin_List", "Router"}), nullptr);
             EXPECT_EQ(TextAt(g_god, {"process", "Collect_List", "c2", "EquipType"}), "Router2");
         },
         [&] {
             TypesTab(1);
             EXPECT_TRUE(Lists(kEquipment, QStringLiteral("Router2")));
         }},
        {ConfCascade::FormatDeleted,
         [&] {
             ASSERT_TRUE(FormatListed(QStringLiteral("ssh"), QStringLiteral("(NoType)"), true));
             Toolbar(QStringLiteral("Delete"));
         },
         [&] {
             EXPECT_EQ(TextAt(g_god, {"process", "Collect_List", "c3", "Filter"}), "(NO FILTER)");
             EXPECT_NE(CollectRow(QStringLiteral("c3")).find("(NO FILTER)"), std::string::npos)
                 << CollectRow(QStringLiteral("c3"));
         },
         [&] {
             EXPECT_FALSE(FormatListed(QStringLiteral("ssh"), QStringLiteral("(NoType)")));
         }},
        {ConfCascade::TypeDeleted,
         [&] {
             TypesTab(1);
             ClickRow(equipment()->TypeList(), QStringLiteral("Router2"));
             Toolbar(QStringLiteral("Delete"));
             TypesTab(0);
         },
         [&] {
             EXPECT_EQ(TextAt(g_god, {"process", "Collect_List", "c2", "Filter"}), "(NoType)->sshr");
             EXPECT_EQ(TextAt(g_god, {"process", "Collect_List", "c2", "EquipType"}), "(NO TYPE)");
         },
         [&] { EXPECT_TRUE(FormatListed(QStringLiteral("sshr"), QStringLiteral("(NoType)"))); }},
        {ConfCascade::EquipmentDeleted,
         [&] {
             ClickRow(equipment()->EquipmentList(), QStringLiteral("eq2b"));
             Toolbar(QStringLiteral("Delete"));
         },
         [&] { EXPECT_EQ(Path(g_god, {"process", "Collect_List", "c2"}), nullptr); },
         [&] {
             EXPECT_EQ(CollectRow(QStringLiteral("c2")), "");
             EXPECT_NE(CollectRow(QStringLiteral("c3")), "");
         }},
        {ConfCascade::GatewayEdited,
         [&] {
             auto* gateways = qobject_cast<CCollectorGateway*>(Select(kGateways));
             ASSERT_NE(gateways, nullptr);
             ClickRow(gateways->List(), QStringLiteral("gw1"));
             Then<CGatewayDlg>([](CGatewayDlg& d) {
                 Type(d.findChildren<QLineEdit*>()[0], QStringLiteral("gw2"));
                 Press(d, QStringLiteral("OK"));
             });
             Toolbar(QStringLiteral("Edit"));
         },
         [&] { EXPECT_NE(Path(g_god, {"environment", "Gateway_List", "gw2"}), nullptr); },
         [&] { EXPECT_TRUE(Lists(kGateways, QStringLiteral("gw2"))); }},
        {ConfCascade::GatewayDeleted,
         [&] {
             auto* gateways = qobject_cast<CCollectorGateway*>(Select(kGateways));
             ASSERT_NE(gateways, nullptr);
             ClickRow(gateways->List(), QStringLiteral("gw2"));
             Toolbar(QStringLiteral("Delete"));
         },
         [&] { EXPECT_EQ(Path(g_god, {"environment", "Gateway_List", "gw2"}), nullptr); },
         [&] { EXPECT_FALSE(Lists(kGateways, QStringLiteral("gw2"))); }},
        {ConfCascade::CollectorEdited,
         [&] {
             auto* view = qobject_cast<CCollectorView*>(Select(kCollectors));
             ASSERT_NE(view, nullptr);
             ClickRow(view->List(), QStringLiteral("col2"));
             Then<CCollectorDlg>([](CCollectorDlg& d) {
                 Type(d.NameEdit(), QStringLiteral("col3"));
                 Press(d, QStringLiteral("OK"));
             });
             Toolbar(QStringLiteral("Edit"));
         },
         [&] { EXPECT_NE(Path(g_god, {"environment", "Collector_List", "col3"}), nullptr); },
         [&] { EXPECT_TRUE(Lists(kCollectors, QStringLiteral("col3"))); }},
        {ConfCascade::CollectorDeleted,
         [&] {
             auto* view = qobject_cast<CCollectorView*>(Select(kCollectors));
             ASSERT_NE(view, nullptr);
             ClickRow(view->List(), QStringLiteral("col3"));
             Toolbar(QStringLiteral("Delete"));
         },
         [&] { EXPECT_EQ(Path(g_god, {"environment", "Collector_List", "col3"}), nullptr); },
         [&] { EXPECT_FALSE(Lists(kCollectors, QStringLiteral("col3"))); }},
    };

    // Every cascade of the console is walked.
    std::set<ConfCascade> walked;
    for (const Case& c : cases)
        walked.insert(c.kind);
    for (const ConfCascadeInfo& info : conf_Cascades())
        EXPECT_TRUE(walked.count(info.kind)) << info.what << " is not walked";

    for (const Case& c : cases) {
        SCOPED_TRACE(conf_CascadeInfo(c.kind).what);
        const size_t historyBefore = Lines(History()).size();
        const size_t textsBefore = m_prompt.texts.size();
        const std::string before = ValuesOf(g_god);
        c.act();
        ASSERT_TRUE(m_script.empty()) << Texts();
        for (size_t t = textsBefore; t < m_prompt.texts.size(); ++t)
            for (const char* failure : {"not ", "rror"})
                EXPECT_EQ(m_prompt.texts[t].find(failure), std::string::npos) << m_prompt.texts[t];
        EXPECT_NE(ValuesOf(g_god), before) << "nothing changed";
        const std::vector<std::string> said = Said(historyBefore);
        EXPECT_FALSE(said.empty());
        for (const std::string& line : said)
            EXPECT_EQ(line.find(" Attempt\t"), std::string::npos) << line;
        // Recorded: every file holds what the session holds.
        EXPECT_EQ(FilesAgainstSession(ConfigFolder()), "") << ::testing::PrintToString(said);
        c.stored();
        const auto held = SessionTrees();

        KillAndStart("admin", kPassword);
        ASSERT_EQ(m_app->m_profile, "superusers") << Texts();
        EXPECT_EQ(SessionTrees(), held);
        c.stored();
        c.shown();
    }
}

// While a file the cascade changes cannot be written, an equipment rename that would take a
// collect along is said with that file, recorded once as its attempt, and changes nothing.
TEST_F(CascadeWrites, ACascadeWhoseFileCannotBeWrittenChangesNothing)
{
    MakeTheBasics();
    NewCollectOf(QStringLiteral("c1"), QStringLiteral("fw1"), QStringLiteral("(NO TYPE)"), QStringLiteral("(NoType)->ssh"));
    const fs::path job = ConfigFolder() / "tsr_job.gcf";
    fs::remove(job);
    fs::create_directories(job / "blocked");
    const std::string before = ValuesOf(g_god);
    const auto filesBefore = FolderBytes(ConfigFolder());
    const size_t historyBefore = Lines(History()).size();
    const size_t textsBefore = m_prompt.texts.size();
    auto* view = qobject_cast<CEquipListView*>(Select(kEquipment));
    ASSERT_NE(view, nullptr);
    ClickRow(view->EquipmentList(), QStringLiteral("fw1"));
    Then<CEquipmentDlg>([](CEquipmentDlg& d) {
        Type(d.NameEdit(), QStringLiteral("fw9"));
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("Edit"));
    m_script.clear();
    std::vector<std::string> said(m_prompt.texts.begin() + static_cast<long>(textsBefore), m_prompt.texts.end());
    ASSERT_EQ(said.size(), 1u) << Texts();
    EXPECT_EQ(said[0], "The configuration file could not be written: " + job.string() +
                           "\nThe equipment \"fw1\" is not saved.");
    EXPECT_EQ(Said(historyBefore), std::vector<std::string>{"Modify Attempt\tfw1\tEquipment"});
    EXPECT_EQ(ValuesOf(g_god), before);
    EXPECT_EQ(FolderBytes(ConfigFolder()), filesBefore);
    EXPECT_NE(CollectRow(QStringLiteral("c1")).find("|fw1|"), std::string::npos);
    fs::remove_all(job);
}

namespace {

// The answers of an administrator to the questions of a damaged main configuration: No to its
// backup, Blank, and `replace` to the question that names the last whole copy; every other
// question Yes. Everything said is logged in `log` too.
class DamageAnswers : public AnsweringPrompt {
public:
    explicit DamageAnswers(AnsweringPrompt& log) : m_log(log) {}
    int ask(const PromptRequest& request) override
    {
        m_log.texts.push_back(request.text);
        if (request.text.find("Load backup configuration?") != std::string::npos) {
            texts.push_back(request.text);
            return PROMPT_NO;
        }
        if (request.buttons == PromptButtons::Custom) {
            texts.push_back(request.text);
            return 0;  // Blank
        }
        if (request.text.find("Replace the last whole copy") != std::string::npos) {
            texts.push_back(request.text);
            ++replaceQuestions;
            return replace ? PROMPT_YES : PROMPT_NO;
        }
        return AnsweringPrompt::ask(request);
    }
    void notice(const PromptRequest& request) override
    {
        m_log.texts.push_back(request.text);
        AnsweringPrompt::notice(request);
    }
    // The texts said since the last call, and forgets them.
    std::vector<std::string> Take() { return std::exchange(texts, {}); }

    bool replace = false;
    int replaceQuestions = 0;

private:
    AnsweringPrompt& m_log;
};

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The file with its last closing brace removed.
std::string WithoutLastBrace(std::string text)
{
    text.erase(text.rfind('}'), 1);
    return text;
}

// The equipments of the configuration file `file`, by name; {"<does not load>"} when it does not.
std::set<std::string> EquipmentsIn(const fs::path& file)
{
    GodNode tree;
    if (!god_load_report(file.string(), tree).clean())
        return {"<does not load>"};
    std::set<std::string> names;
    if (const GodNode* list = Path(tree, {"environment", "Equip_List"}); list && list->smp_map())
        for (const auto& [name, entry] : *list->smp_map())
            names.insert(name);
    tree.clear();
    return names;
}

bool AnySays(const std::vector<std::string>& texts, const std::string& part)
{
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

}  // namespace

class DamagedMainFile : public CascadeWrites {
protected:
    void SetUp() override
    {
        CascadeWrites::SetUp();
        m_previous = installPrompt(&m_answers);
    }
    void TearDown() override
    {
        installPrompt(m_previous);
        CascadeWrites::TearDown();
    }
    fs::path Main() const { return ConfigFolder() / "TessaronConfiguration.gcf"; }
    fs::path LastWholeCopy() const { return ConfigFolder() / "TessaronConfiguration.pgcf"; }

    DamageAnswers m_answers{m_prompt};
    Prompt* m_previous = nullptr;
};

// The main configuration damaged (a closing brace removed) with a last whole copy of three
// equipments; the console started again: No to the backup, Blank. An equipment made in that
// session is written in a main file that loads, the damaged file kept. Killed and started again,
// and at every start after, the console says where the configuration from before is kept; a save
// replaces the last whole copy only after a question naming it: No keeps it (in a later session
// too), Yes replaces it, and then nothing more is said.
TEST_F(DamagedMainFile, TheLastWholeCopyIsReplacedOnlyWhenAPersonSaysSoInAnyLaterSession)
{
    for (const char* name : {"fw1", "fw2", "fw3"})
        NewEquipment(QString::fromLatin1(name));
    FrameCommand(cmd::ID_CONF_SAVE);  // the main file before these becomes the previous copy
    FrameCommand(cmd::ID_CONF_SAVE);  // and now the previous copy holds all three
    const std::set<std::string> whole = {"fw1", "fw2", "fw3"};
    ASSERT_EQ(EquipmentsIn(LastWholeCopy()), whole) << Texts();
    const std::string wholeCopy = ReadAll(LastWholeCopy());
    const std::string damaged = WithoutLastBrace(ReadAll(Main()));
    WriteAll(Main(), damaged);
    m_answers.Take();

    KillAndStart("admin", kPassword);
    ASSERT_EQ(m_app->m_profile, "superusers") << Texts();
    std::vector<std::string> said = m_answers.Take();
    EXPECT_TRUE(AnySays(said, "An empty configuration is in use")) << ::testing::PrintToString(said);
    EXPECT_EQ(Path(g_god, {"environment", "Equip_List", "fw1"}), nullptr);

    // Made in the empty session: in a main file that loads, the damaged one kept.
    const size_t historyBefore = Lines(History()).size();
    NewEquipment(QStringLiteral("eqlive"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    EXPECT_EQ(Said(historyBefore), std::vector<std::string>{"Create\teqlive\tEquipment"});
    EXPECT_EQ(EquipmentsIn(Main()), std::set<std::string>{"eqlive"});
    EXPECT_EQ(ReadAll(ConfigFolder() / "TessaronConfiguration.gcf.damaged"), damaged);
    EXPECT_EQ(ReadAll(LastWholeCopy()), wholeCopy);

    // Each later start says where the configuration from before is; a save asks, No keeps it.
    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE(session);
        KillAndStart("admin", kPassword);
        ASSERT_EQ(m_app->m_profile, "superusers") << Texts();
        said = m_answers.Take();
        EXPECT_TRUE(AnySays(said, "The configuration in use was started empty")) << ::testing::PrintToString(said);
        EXPECT_TRUE(AnySays(said, "the last whole copy \"" + LastWholeCopy().string() + "\""))
            << ::testing::PrintToString(said);
        EXPECT_NE(Path(g_god, {"environment", "Equip_List", "eqlive"}), nullptr);
        NewEquipment(QString::fromStdString("eq" + std::to_string(session)));
        m_answers.replace = false;
        m_answers.replaceQuestions = 0;
        FrameCommand(cmd::ID_CONF_SAVE);
        EXPECT_EQ(m_answers.replaceQuestions, 1);
        said = m_answers.Take();
        EXPECT_TRUE(AnySays(said, "Replace the last whole copy \"" + LastWholeCopy().string() + "\"?"))
            << ::testing::PrintToString(said);
        EXPECT_EQ(ReadAll(LastWholeCopy()), wholeCopy);
    }

    // Yes: replaced, and the next start says nothing of it.
    m_answers.replace = true;
    m_answers.replaceQuestions = 0;
    FrameCommand(cmd::ID_CONF_SAVE);
    EXPECT_EQ(m_answers.replaceQuestions, 1);
    EXPECT_NE(ReadAll(LastWholeCopy()), wholeCopy);
    EXPECT_FALSE(fs::exists(StartedEmptyNotePath(Main())));
    m_answers.Take();
    KillAndStart("admin", kPassword);
    said = m_answers.Take();
    EXPECT_FALSE(AnySays(said, "started empty")) << ::testing::PrintToString(said);
    m_answers.replaceQuestions = 0;
    FrameCommand(cmd::ID_CONF_SAVE);
    EXPECT_EQ(m_answers.replaceQuestions, 0);
}

// The main configuration damaged on disk while the console runs: an equipment made then is
// written with everything the session holds in a main file that loads, the damaged bytes kept and
// said; damaged again, a save writes it whole too. Killed and started again: no damage question,
// everything there.
TEST_F(DamagedMainFile, ChangesWhileTheMainFileOnDiskIsDamagedSurviveAKill)
{
    NewEquipment(QStringLiteral("fw1"));
    const std::string damaged = WithoutLastBrace(ReadAll(Main()));
    WriteAll(Main(), damaged);
    m_answers.Take();
    const size_t historyBefore = Lines(History()).size();
    NewEquipment(QStringLiteral("eqlive"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    EXPECT_EQ(Said(historyBefore), std::vector<std::string>{"Create\teqlive\tEquipment"});
    std::vector<std::string> said = m_answers.Take();
    EXPECT_TRUE(AnySays(said, "It is kept as \"" + Main().string() + ".damaged\"")) << ::testing::PrintToString(said);
    EXPECT_EQ(ReadAll(ConfigFolder() / "TessaronConfiguration.gcf.damaged"), damaged);
    EXPECT_EQ(EquipmentsIn(Main()), (std::set<std::string>{"fw1", "eqlive"}));
    EXPECT_EQ(FilesAgainstSession(ConfigFolder()), "");

    // Damaged again, then the configuration saved.
    const std::string damagedAgain = WithoutLastBrace(ReadAll(Main()));
    WriteAll(Main(), damagedAgain);
    FrameCommand(cmd::ID_CONF_SAVE);
    EXPECT_EQ(EquipmentsIn(Main()), (std::set<std::string>{"fw1", "eqlive"}));
    EXPECT_EQ(ReadAll(ConfigFolder() / "TessaronConfiguration.gcf.damaged.2"), damagedAgain);
    m_answers.Take();

    KillAndStart("admin", kPassword);
    ASSERT_EQ(m_app->m_profile, "superusers") << Texts();
    said = m_answers.Take();
    EXPECT_FALSE(AnySays(said, "Error loading configuration")) << ::testing::PrintToString(said);
    EXPECT_NE(Path(g_god, {"environment", "Equip_List", "eqlive"}), nullptr);
    EXPECT_NE(Path(g_god, {"environment", "Equip_List", "fw1"}), nullptr);
}

// The history after every cascade, by clicks from a fresh installation, against the entries whose
// lines in the installation's files changed: each is recorded once, under its new name, a rename
// with its old name and its new one, and nothing else is recorded.
TEST_F(CascadeWrites, TheHistoryRecordsEachEntryACascadeRewroteOnce)
{
    NewCollector(QStringLiteral("col1"), QStringLiteral("127.0.0.1"));
    NewEquipment(QStringLiteral("fw1"));
    NewEquipment(QStringLiteral("rt2"));
    Assign("col1", "fw1");
    Assign("col1", "rt2");
    NewEquipmentType(QStringLiteral("Firewall"));
    NewEquipmentType(QStringLiteral("Router"));  // alias "router"
    auto equipment = [this] { return qobject_cast<CEquipListView*>(Select(kEquipment)); };
    for (const auto& [name, type] : {std::pair{QStringLiteral("fw1"), QStringLiteral("Firewall")},
                                     std::pair{QStringLiteral("rt2"), QStringLiteral("Router")}}) {
        ClickRow(equipment()->EquipmentList(), name);
        const QString chosen = type;
        Then<CEquipmentDlg>([chosen](CEquipmentDlg& d) {
            Choose(d.TypeCombo(), chosen);
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("Edit"));
    }
    NewMailAction(QStringLiteral("mail"));
    NewLogFormat(QStringLiteral("rlog"), true, QStringLiteral("Router"));
    NewLogFormat(QStringLiteral("ssh"));
    NewCollectOf(QStringLiteral("crt2"), QStringLiteral("rt2"), QStringLiteral("Router"), QStringLiteral("router->rlog"));
    NewCollectOf(QStringLiteral("c5"), QStringLiteral("rt2"), QStringLiteral("(NO TYPE)"), QStringLiteral("(NoType)->ssh"));
    NewCollectOn(QStringLiteral("c9"), QStringLiteral("fw1"));
    {
        auto* view = qobject_cast<CJobLog*>(Select(kJobs));
        ASSERT_NE(view, nullptr);
        Toolbar(QStringLiteral("New"));
        JobDefine* define = view->findChild<JobDefine*>();
        ASSERT_NE(define, nullptr);
        Type(define->NameField(), QStringLiteral("job1"));
        Then<CJobItemDlg>([](CJobItemDlg& d) {
            Choose(d.ItemList(), QStringLiteral("router->rlog"));
            Choose(d.TypeList(), QStringLiteral("ANY"));
            Press(d, QStringLiteral("OK"));
        });
        Click(define->AddButton(0));  // Apply Filter
        Toolbar(QStringLiteral("Save"));
    }
    NewAlert(QStringLiteral("al1"), QStringLiteral("router->rlog"), QStringLiteral("mail"));
    NewTask(QStringLiteral("t1"), QStringLiteral("job1"));
    // eq3 behind the gateway gw1 of col1; eqZ on col2.
    NewGateway(QStringLiteral("gw1"));
    DropOn([](CCollcetorAssignment& v) -> QAbstractItemView* { return v.GatewayList(); }, "gw1", kKindCollector,
           "col1");
    NewEquipment(QStringLiteral("eq3"));
    DropOn([](CCollcetorAssignment& v) -> QAbstractItemView* { return v.EquipmentList(); }, "eq3", kKindGateway,
           "gw1");
    NewCollector(QStringLiteral("col2"), QStringLiteral("127.0.0.2"));
    NewEquipment(QStringLiteral("eqZ"));
    Assign("col2", "eqZ");
    ASSERT_TRUE(m_script.empty()) << Texts();
    ASSERT_NE(Path(g_god, {"environment", "Equip_List", "eq3", "Gateway"}), nullptr) << Texts();
    ASSERT_NE(Path(g_god, {"process", "Job_List", "job1"}), nullptr) << Texts();
    ASSERT_NE(Path(g_god, {"alert", "alerts", "al1"}), nullptr) << Texts();
    ASSERT_TRUE(Path(g_god, {"environment", "Equip_List", "fw1", "EquipType"}) &&
                Path(g_god, {"environment", "Equip_List", "fw1", "EquipType"})->is_link())
        << Texts();

    const auto editType = [this, equipment](const QString& type, const QString& name, const QString& alias) {
        return [this, equipment, type, name, alias] {
            TypesTab(1);
            ClickRow(equipment()->TypeList(), type);
            Then<CEquipmentTypeDlg>([name, alias](CEquipmentTypeDlg& d) {
                Type(d.NameEdit(), name);
                Type(d.AliasEdit(), alias);
                Press(d, QStringLiteral("OK"));
            });
            Toolbar(QStringLiteral("Edit"));
            TypesTab(0);
        };
    };
    struct Case {
        const char* what;
        std::function<void()> act;
        std::set<std::string> changed;  // what the issue saw, at least
    };
    const std::vector<Case> cases = {
        {"an alias changed", editType(QStringLiteral("Router"), QStringLiteral("Router"), QStringLiteral("rtx")),
         {"Equipment Type\tRouter", "Filters\trouter->rlog", "Filters\trtx->rlog", "Collect\tcrt2", "Jobs\tjob1",
          "Rules\tal1"}},
        {"an equipment renamed",
         [&] {
             ClickRow(equipment()->EquipmentList(), QStringLiteral("rt2"));
             Then<CEquipmentDlg>([](CEquipmentDlg& d) {
                 Type(d.NameEdit(), QStringLiteral("rt2b"));
                 Press(d, QStringLiteral("OK"));
             });
             Toolbar(QStringLiteral("Edit"));
         },
         {"Equipment\trt2", "Equipment\trt2b", "Collect\tcrt2", "Collect\tc5"}},
        {"a type renamed", editType(QStringLiteral("Firewall"), QStringLiteral("Firewall2"), QStringLiteral("firewall")),
         {"Equipment Type\tFirewall", "Equipment Type\tFirewall2", "Equipment\tfw1"}},
        {"a type deleted",
         [&] {
             TypesTab(1);
             ClickRow(equipment()->TypeList(), QStringLiteral("Router"));
             Toolbar(QStringLiteral("Delete"));
             TypesTab(0);
         },
         {"Equipment Type\tRouter", "Equipment\trt2b", "Filters\trtx->rlog", "Filters\t(NoType)->rlog", "Collect\tcrt2",
          "Jobs\tjob1", "Rules\tal1"}},
        {"a log format deleted",
         [&] {
             ASSERT_TRUE(FormatListed(QStringLiteral("ssh"), QStringLiteral("(NoType)"), true));
             Toolbar(QStringLiteral("Delete"));
         },
         {"Filters\t(NoType)->ssh", "Collect\tc5"}},
        {"an equipment deleted",
         [&] {
             ClickRow(equipment()->EquipmentList(), QStringLiteral("fw1"));
             Toolbar(QStringLiteral("Delete"));
         },
         {"Equipment\tfw1", "Collect\tc9"}},
        {"a gateway renamed",
         [&] {
             auto* gateways = qobject_cast<CCollectorGateway*>(Select(kGateways));
             ASSERT_NE(gateways, nullptr);
             ClickRow(gateways->List(), QStringLiteral("gw1"));
             Then<CGatewayDlg>([](CGatewayDlg& d) {
                 Type(d.findChildren<QLineEdit*>()[0], QStringLiteral("gw2"));
                 Press(d, QStringLiteral("OK"));
             });
             Toolbar(QStringLiteral("Edit"));
         },
         {"Gateway\tgw1", "Gateway\tgw2", "Equipment\teq3"}},
        {"a gateway deleted",
         [&] {
             auto* gateways = qobject_cast<CCollectorGateway*>(Select(kGateways));
             ASSERT_NE(gateways, nullptr);
             ClickRow(gateways->List(), QStringLiteral("gw2"));
             Toolbar(QStringLiteral("Delete"));
         },
         {"Gateway\tgw2", "Equipment\teq3"}},
        {"a collector deleted",
         [&] {
             auto* view = qobject_cast<CCollectorView*>(Select(kCollectors));
             ASSERT_NE(view, nullptr);
             ClickRow(view->List(), QStringLiteral("col2"));
             Toolbar(QStringLiteral("Delete"));
         },
         {"Collector\tcol2", "Equipment\teqZ"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = EntriesOnDisk(ConfigFolder());
        const size_t historyBefore = Lines(History()).size();
        const size_t textsBefore = m_prompt.texts.size();
        c.act();
        ASSERT_TRUE(m_script.empty()) << Texts();
        for (size_t t = textsBefore; t < m_prompt.texts.size(); ++t)
            EXPECT_EQ(m_prompt.texts[t].find(" is not "), std::string::npos) << m_prompt.texts[t];
        const std::set<std::string> changed = EntriesChanged(before, EntriesOnDisk(ConfigFolder()));
        for (const std::string& entry : c.changed)
            EXPECT_TRUE(changed.count(entry)) << entry << " did not change";
        // What the history says: each line names an entry by its module and name, a rename by
        // both of its names; no entry twice.
        std::map<std::string, int> recorded;
        const std::vector<std::string> said = Said(historyBefore);
        for (const std::string& line : said) {
            std::vector<std::string> fields;
            std::stringstream in(line);
            for (std::string field; std::getline(in, field, '\t');)
                fields.push_back(field);
            ASSERT_GE(fields.size(), 3u) << line;
            EXPECT_EQ(fields[0].find("Attempt"), std::string::npos) << line;
            ++recorded[fields[2] + "\t" + fields[1]];
            if (fields.size() > 3 && !fields[3].empty())
                ++recorded[fields[2] + "\t" + fields[3]];
        }
        std::set<std::string> named;
        for (const auto& [entry, times] : recorded) {
            EXPECT_EQ(times, 1) << entry << " recorded " << times << " times: " << ::testing::PrintToString(said);
            named.insert(entry);
        }
        EXPECT_EQ(named, changed) << ::testing::PrintToString(said);
    }
}
