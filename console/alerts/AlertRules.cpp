/*
 * Checks, edits, lists and stores the alerts kept in the configuration tree under alert/alerts. An
 * edit page and a tree node are turned into each other by LoadAlertPage and BuildAlertNode, which
 * must agree on keys, source tags and codes. SaveAlertPage first builds the page into a scratch
 * tree and runs CheckAlert on it, and only then takes the configuration lock and rewrites the real
 * node. Saving and status changes follow one order: check the rights, take the lock, change the
 * tree, write the file, then record history. If the file cannot be written, the change in the tree
 * is taken back.
 */
#include "console/alerts/AlertRules.h"

#include "common/config/ConfVisible.h"
#include "common/platform/InputFiles.h"
#include "common/platform/RegularFile.h"

#include "console/alerts/EntryMaps.h"

#include "common/config/ConfigSet.h"
#include "common/config/GodNode.h"
#include "common/platform/NameCheck.h"
#include "common/platform/NamedSync.h"
#include "common/platform/StoredPath.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/ReferenceLogFile.h"
#include "common/config/GodValues.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

namespace {

using entry_maps::Record;
using entry_maps::Result;

constexpr const char* kSourceMissing = "The source does not exist in current configuration";
constexpr const char* kNoActionYet =
    "The source and the rules are correct, but the alert has no action: please add at least one Action";

// The fallback covers a key that is missing or holds no integer. CheckAlertRules passes -1 so that
// a missing operator or condition is told apart from a stored 0.
int32_t Int(const GodNode* node, std::string_view key, int32_t fallback = 0)
{
    const GodNode* n = ChildOf(node, key);
    return n && n->is_int() ? n->int_value() : fallback;
}

// The patterns used here are under 80 characters, so 160 holds them with any int; snprintf would
// cut a longer one, not overrun the buffer.
std::string Format(const char* pattern, int n)
{
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, pattern, n);
    return buffer;
}

// A source is a six-character tag followed by a name: "[LOG] Main" gives "Main". A text of six
// characters or fewer comes back whole, since substr(6) throws on one shorter than six.
std::string SourceName(const std::string& source)
{
    return source.size() > 6 ? source.substr(6) : source;
}

// The element of Logs/Filters named `format`.
const GodNode* FindFilter(GodNode& root, const std::string& format)
{
    const GodNode* filters = ChildOf(ChildOf(&root, "Logs"), "Filters");
    if (!filters || !filters->vec_list())
        return nullptr;
    // The first filter with the name decides, even if a later one has the same name;
    // GetRuleFieldFormat goes on to the later ones.
    for (const auto& f : *filters->vec_list())
        if (StrOf(f.get(), "Name") == format)
            return f.get();
    return nullptr;
}

// Looks the map up and creates nothing, so callers must expect null while the configuration has no
// alerts.
GodNode* AlertMap(const AlertRuleContext& c)
{
    return ChildOf(ChildOf(c.root, "alert"), "alerts");
}

// The alerts written where the next start reads it: nothing when written, else the file.
std::optional<std::filesystem::path> StoreAlerts(const AlertRuleContext& c)
{
    // AlertTreeStore returns the function that writes; it is called at once here, while the delete
    // functions below hand it on uncalled.
    return entry_maps::AlertTreeStore(c.root, c.alertFile)();
}

// Turns a stored parenthesis count back into text: 2 gives "((". A negative count gives an empty
// text; cast to size_t it would ask for a huge string.
std::string Repeat(char c, int32_t n)
{
    return n > 0 ? std::string(static_cast<size_t>(n), c) : std::string();
}

// For "Win->Events->User" this gives the field, "User", and BeforeLastArrow gives the filter,
// "Win->Events". A name without an arrow comes back whole from both.
std::string AfterLastArrow(const std::string& name)
{
    const size_t p = name.rfind("->");
    return p == std::string::npos ? name : name.substr(p + 2);
}

std::string BeforeLastArrow(const std::string& name)
{
    const size_t p = name.rfind("->");
    return p == std::string::npos ? name : name.substr(0, p);
}

} // namespace

// Trims the caller's own string, so a name that passes is also the one to store. A name of blanks
// only becomes empty and gets the first message, not the one about characters.
AlertCheckResult CheckAlertName(std::string& name)
{
    const char* blanks = " \t\n\r\v\f";
    const size_t first = name.find_first_not_of(blanks);
    // In "  Disk " the first other character is at 2 and the last at 5, so 5 - 2 + 1 = 4
    // characters are kept.
    name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(blanks) - first + 1);
    if (name.empty())
        return {1, "Please enter a name", AlertMessageKind::Plain};
    if (!IsNameText(name, NameKind::Alert))
        return {1, "Invalid character in Alert name", AlertMessageKind::Error};
    return {};
}

// Tells the kinds of source apart by the six-character tag. A count of 0 in the result means the
// source is usable; [ANY] names nothing that could be missing and passes at once.
AlertCheckResult CheckAlertSource(GodNode& root, const GodNode& alert, const std::string& programFolder,
                                  const ReferenceLogResolver& resolveReferenceLog)
{
    AlertCheckResult r;
    const std::string source = StrOf(&alert, "source");
    if (source.empty()) {
        r = {1, "No source specified for this alert", AlertMessageKind::Error};
        return r;
    }
    const std::string name = SourceName(source);
    // A source shorter than six characters gives a shorter tag, which matches none of the known
    // ones and ends in the last branch.
    const std::string tag = source.substr(0, 6);
    std::error_code ec;
    if (tag == "[LOG] ") {
        // The reference log's file, as the run will read it, must be there.
        // The message names the log and the path it was looked for at.
        const std::string file = resolveReferenceLog ? resolveReferenceLog(name) : std::string();
        if (std::string missing = MissingReferenceLogFile(name, file, programFolder); !missing.empty())
            r = {1, "The source file does not exist\n" + missing, AlertMessageKind::Error};
    } else if (tag == "[FLE] ") {
        // BuildAlertNode passes the path through MakeRelativePath with the program folder, so it
        // is made absolute with the same folder before the test.
        if (!std::filesystem::exists(MakeAbsolutePath(name, programFolder), ec))
            r = {1, kSourceMissing, AlertMessageKind::Error};
    } else if (tag == "[COL] ") {
        // The count is 1 for a collect that exists and 2 for one that does not, so a collect
        // source never passes the check.
        r.count = ChildOf(ChildOf(ChildOf(&root, "process"), "Collect_List"), name) ? 0 : 1;
        r.count += 1;
        r.message = "Collect based alerts aren't currently supported";
        r.kind = AlertMessageKind::Error;
    } else if (tag != "[ANY] ") {
        r = {1, kSourceMissing, AlertMessageKind::Error};
    }
    return r;
}

// Stops at the first rule with an error. The tests on that one rule all run, so count can exceed
// 1, and the message is the one set last.
AlertCheckResult CheckAlertRules(GodNode& root, const GodNode& alert)
{
    AlertCheckResult r;
    r.kind = AlertMessageKind::Plain;
    const GodNode* rules = alert.find_child("rules");
    if (!rules || !rules->is_vec()) {
        r.count = 1;
        r.message = "Warning : An alert must have at least one rule";
        return r;
    }
    int depth = 0;
    int i = 0;
    const GodNode* aliases = ChildOf(ChildOf(&root, "environment"), "Alias_List");
    for (const auto& entry : *rules->vec_list()) {
        // The messages count rules from 1, while i starts at 0 and marks the first rule for the
        // operator test.
        const int n = i + 1;
        std::string type, format, field;
        const bool split = SplitRuleName(StrOf(entry.get(), "name"), type, format, field);
        if (!split) {
            r.message = Format("Rule %d: This filter does not exist in current configuration", n);
            ++r.count;
        } else if (type != "(NoType)" && !ChildOf(aliases, type)) {
            r.message = Format("Rule %d: The equipment type does not exist in current configuration", n);
            ++r.count;
        } else if (const GodNode* filter = FindFilter(root, format); !filter) {
            r.message = Format("Rule %d: This filter does not exist in current configuration", n);
            ++r.count;
        } else {
            // The field must be in the Data list of this very filter; the same field name in
            // another filter does not count.
            bool found = false;
            if (const GodNode* data = filter->find_child("Data"); data && data->vec_list())
                for (const auto& f : *data->vec_list())
                    found = found || StrOf(f.get(), "Name") == field;
            if (!found) {
                r.message = Format("Rule %d: This field does not exist in current configuration", n);
                ++r.count;
            }
        }
        if (StrOf(entry.get(), "arg1").empty()) {
            r.message = Format("Statement %d : Argument 1 must be set", n);
            ++r.count;
        }
        // Only the two BETWEEN conditions need a second argument; the other conditions leave arg2
        // unchecked.
        const int32_t cond = Int(entry.get(), "cond", -1);
        if ((cond == RC_BETWEEN || cond == RC_NOT_BETWEEN) && StrOf(entry.get(), "arg2").empty()) {
            r.message = Format("Statement %d : Argument 2 must be set with BETWEEN like operators", n);
            ++r.count;
        }
        // If opens the statement and may stand only there: the first rule must have it and a later
        // one must not. A missing operator reads as -1.
        const int32_t oper = Int(entry.get(), "oper", -1);
        if (i == 0 && oper != ARO_IF) {
            r.message = "Statement 0 : Operator must be If";
            ++r.count;
        } else if (i > 0 && oper == ARO_IF) {
            r.message = Format("Statement %d : Operator can't be If", n);
            ++r.count;
        }
        // The running depth may not go below zero. One opening parenthesis in rule 1 and two
        // closing ones in rule 2 give 1, then -1, so rule 2 is reported. Once count is above 0
        // this test is skipped.
        if (r.count == 0) {
            depth += Int(entry.get(), "opc") - Int(entry.get(), "cpc");
            if (depth < 0) {
                r.message = Format("Statement %d : Too many closing parenthesis", n);
                ++r.count;
            }
        }
        if (r.count > 0)
            break;
        ++i;
    }
    return r;
}

// Runs the checks in the order name, source, rules, actions and returns the first that fails, so
// each may build on those before it. The caller's name is trimmed on the way, even if a later
// check fails.
AlertCheckResult CheckAlert(GodNode& root, std::string& name, const GodNode& alert, const std::string& programFolder,
                            const ReferenceLogResolver& resolveReferenceLog)
{
    if (AlertCheckResult r = CheckAlertName(name); r.count)
        return r;
    if (AlertCheckResult r = CheckAlertSource(root, alert, programFolder, resolveReferenceLog); r.count)
        return r;
    if (AlertCheckResult r = CheckAlertRules(root, alert); r.count)
        return r;
    // Without actions the alert cannot be saved: the check says so rather than nothing.
    if (!alert.has_key("actions"))
        return {1, kNoActionYet, AlertMessageKind::Warning};
    return {0, "Syntax OK", AlertMessageKind::Information};
}

// Gives -1 when the name does not split or no format is found. The name has the three parts that
// SplitRuleName separates, and both the filter and the field must match.
int32_t GetRuleFieldFormat(GodNode& root, const std::string& name)
{
    std::string type, format, field;
    if (!SplitRuleName(name, type, format, field))
        return -1;
    const GodNode* filters = ChildOf(ChildOf(&root, "Logs"), "Filters");
    if (!filters || !filters->vec_list())
        return -1;
    for (const auto& f : *filters->vec_list()) {
        if (StrOf(f.get(), "Name") != format)
            continue;
        const GodNode* data = f->find_child("Data");
        if (!data || !data->vec_list())
            continue;
        for (const auto& d : *data->vec_list()) {
            const GodNode* fmt = d->find_child("Format");
            // A stored format of -1 counts as none, so the search goes on to further fields and
            // filters of the same name.
            if (fmt && fmt->is_int() && fmt->int_value() != -1 && StrOf(d.get(), "Name") == field)
                return fmt->int_value();
        }
    }
    return -1;
}

// Only adds keys and removes none, so node should start empty. Rules and actions are left out when
// the page has none, which is how CheckAlert can tell that an alert has no action. Status and
// comment are not written here; SaveAlertPage adds them.
void BuildAlertNode(GodNode& root, const AlertPage& page, GodNode& node, const std::string& programFolder)
{
    // A log, file or collect source with no name chosen stays an empty text without its tag, so
    // CheckAlertSource reports that no source was specified.
    std::string source;
    switch (page.sourceType) {
    case AST_ANY: source = "[ANY] "; break;
    case AST_LOG: source = page.source.empty() ? "" : "[LOG] " + page.source; break;
    case AST_FILE: source = page.source.empty() ? "" : "[FLE] " + MakeRelativePath(page.source, programFolder); break;
    case AST_COLLECT: source = page.source.empty() ? "" : "[COL] " + page.source; break;
    default: break;
    }
    node.get("source").put(source);
    if (!page.rows.empty()) {
        GodNode& rules = node.get("rules");
        rules.make_vec();
        for (const StatementRow& row : page.rows) {
            GodNode& e = rules.push_back_user();
            // A word other than these three leaves "oper" unset, which CheckAlertRules then reads
            // as -1.
            if (row.oper == "If")
                e.get("oper").put(ARO_IF);
            else if (row.oper == "And")
                e.get("oper").put(ARO_AND);
            else if (row.oper == "Or")
                e.get("oper").put(ARO_OR);
            // Parentheses are stored as a number, the length of the text: "((" becomes 2.
            // LoadAlertPage turns it back with Repeat.
            e.get("opc").put(static_cast<int32_t>(row.open.size()));
            e.get("fun").put(row.fun);
            e.get("name").put(row.name);
            // The field's format is looked up in the configuration now and stored with the rule,
            // so a later change to the filter does not reach it until the alert is saved again.
            e.get("type").put(GetRuleFieldFormat(root, row.name));
            // Finds the code by comparing the words of all conditions from RC_EQUAL to RC_IPMASK.
            // A word that matches none leaves "cond" unset.
            for (int32_t c = RC_EQUAL; c <= RC_IPMASK; ++c)
                if (RuleConditionWord(c) == row.cond) {
                    e.get("cond").put(c);
                    break;
                }
            e.get("arg1").put(row.arg1);
            e.get("arg2").put(row.arg2);
            e.get("cpc").put(static_cast<int32_t>(row.close.size()));
        }
    }
    if (!page.actions.empty()) {
        GodNode& actions = node.get("actions");
        actions.make_vec();
        for (const ActionForm& a : page.actions) {
            GodNode& e = actions.push_back_user();
            e.get("name").put(a.name);
            e.get("desc").put(a.comment);
            e.get("type").put(a.type);
            e.get("notify").put(a.notify ? 1 : 0);
            // Writes just the fields of the chosen type. Net send and popup share the key
            // "message", so the type must be read to know which form the text belongs to.
            switch (a.type) {
            case AT_EMAIL:
                e.get("email").put(a.email);
                e.get("subject").put(a.subject);
                e.get("body").put(a.body);
                break;
            case AT_NET_SEND:
                e.get("host").put(a.host);
                e.get("message").put(a.netMessage);
                break;
            case AT_COMMAND:
                e.get("path").put(a.path);
                e.get("params").put(a.params);
                break;
            case AT_POPUP:
                e.get("message").put(a.popupMessage);
                e.get("title").put(a.title);
                break;
            default: break;
            }
        }
    }
}

// Fills the page even if the source is gone: the source then stays blank and warning, when given,
// says so. Only the first rule sets the filter shown, although each row keeps its full name.
AlertPage LoadAlertPage(GodNode& root, const std::string& name, GodNode& alert, const std::string& programFolder,
                        const ReferenceLogResolver& resolveReferenceLog, std::string* warning)
{
    AlertPage page;
    page.name = name;
    page.comment = StrOf(&alert, "comment");
    const std::string source = StrOf(&alert, "source");
    const std::string n = SourceName(source);
    const std::string tag = source.substr(0, std::min<size_t>(6, source.size()));
    // Set for file and [ANY] sources, where the type to show is taken from the first rule. Log and
    // collect sources leave the page's filterType as it is.
    bool typeFromRules = false;
    bool missing = false;
    if (tag == "[LOG] ") {
        page.sourceType = AST_LOG;
        if (resolveReferenceLog && !resolveReferenceLog(n).empty())
            page.source = n;
        else
            missing = true;
    } else if (tag == "[FLE] ") {
        page.sourceType = AST_FILE;
        // The file is not looked for here, so a path that no longer exists still shows on the page
        // without a warning.
        page.source = MakeAbsolutePath(n, programFolder);
        typeFromRules = true;
    } else if (tag == "[COL] ") {
        page.sourceType = AST_COLLECT;
        if (ChildOf(ChildOf(ChildOf(&root, "process"), "Collect_List"), n))
            page.source = n;
        else
            missing = true;
    } else if (tag == "[ANY] ") {
        page.sourceType = AST_ANY;
        typeFromRules = true;
    } else {
        missing = true;
    }
    if (missing && warning)
        *warning = "Source not found in current configuration";

    GodNode* rules = alert.find_child("rules");
    const bool hasRules = rules && rules->vec_list() && !rules->vec_list()->empty();
    if (typeFromRules) {
        page.filterType = "(ALL TYPES)";
        if (hasRules) {
            const std::string first = StrOf((*rules->vec_list())[0].get(), "name");
            // The type is the part before the first arrow: "Win" in "Win->Events->User". Without
            // an arrow, find gives npos and the whole name is taken.
            const std::string type = first.substr(0, first.find("->"));
            if (const GodNode* alias = ChildOf(ChildOf(ChildOf(&root, "environment"), "Alias_List"), type))
                page.filterType = StrOf(alias, "name");
            else if (type == "(NoType)")
                page.filterType = "(NO TYPE)";
        }
    }
    if (hasRules) {
        page.filter = BeforeLastArrow(StrOf((*rules->vec_list())[0].get(), "name"));
        for (const auto& e : *rules->vec_list()) {
            StatementRow row;
            const int32_t oper = Int(e.get(), "oper");
            // A code other than ARO_IF and ARO_OR shows as And.
            row.oper = oper == ARO_IF ? "If" : oper == ARO_OR ? "Or" : "And";
            row.open = Repeat('(', Int(e.get(), "opc"));
            const GodNode* fun = e->find_child("fun");
            // The default is written into the alert's own node and not only into the row, so
            // loading a page can change the tree.
            if (!fun || !fun->is_str())
                (*e)["fun"].set_str("VALUE");
            row.fun = StrOf(e.get(), "fun");
            row.name = StrOf(e.get(), "name");
            const int32_t cond = Int(e.get(), "cond");
            // The range test keeps RuleConditionWord to the codes from RC_DIFFERENT to RC_IPMASK;
            // what lies outside, RC_EQUAL or an unknown code, shows as "=".
            row.cond = cond >= RC_DIFFERENT && cond <= RC_IPMASK ? std::string(RuleConditionWord(cond)) : "=";
            row.arg1 = StrOf(e.get(), "arg1");
            row.arg2 = StrOf(e.get(), "arg2");
            row.close = Repeat(')', Int(e.get(), "cpc"));
            page.rows.push_back(std::move(row));
        }
    }
    if (const GodNode* actions = alert.find_child("actions"); actions && actions->vec_list()) {
        for (const auto& a : *actions->vec_list()) {
            ActionForm f;
            f.name = StrOf(a.get(), "name");
            f.comment = StrOf(a.get(), "desc");
            f.type = Int(a.get(), "type", AT_NO_ACTION);
            f.notify = Int(a.get(), "notify") != 0;
            f.email = StrOf(a.get(), "email");
            f.subject = StrOf(a.get(), "subject");
            f.body = StrOf(a.get(), "body");
            f.host = StrOf(a.get(), "host");
            f.path = StrOf(a.get(), "path");
            f.params = StrOf(a.get(), "params");
            f.title = StrOf(a.get(), "title");
            // Both types keep their text under "message"; the type decides which of the two page
            // fields gets it.
            if (f.type == AT_NET_SEND)
                f.netMessage = StrOf(a.get(), "message");
            else if (f.type == AT_POPUP)
                f.popupMessage = StrOf(a.get(), "message");
            page.actions.push_back(std::move(f));
        }
    }
    return page;
}

// Builds the list line from the stored node alone. For rules "Win->Events->User" and
// "Win->Events->Code", column 4 is "Win->Events", column 5 is "User, Code" and column 7 is "2".
// columns[0] is not set here.
AlertListRow AlertRowOf(const std::string& name, const GodNode& alert, const std::string& programFolder)
{
    AlertListRow row;
    row.on = StrOf(&alert, "status") == "On";
    row.columns[1] = name;
    if (const GodNode* actions = alert.find_child("actions"); actions && actions->vec_list())
        for (const auto& a : *actions->vec_list())
            row.columns[2] += (row.columns[2].empty() ? "" : ", ") + StrOf(a.get(), "name");
    const std::string source = StrOf(&alert, "source");
    // "[ANY] " is exactly six characters long and has no name behind it, so length alone tells it;
    // an empty source also shows as ANY.
    if (source.size() <= 6)
        row.columns[3] = "ANY";
    else if (source.compare(0, 6, "[FLE] ") == 0)
        row.columns[3] = MakeAbsolutePath(source.substr(6), programFolder);
    else
        row.columns[3] = source.substr(6);
    const GodNode* rules = alert.find_child("rules");
    int count = 0;
    if (rules && rules->vec_list()) {
        for (const auto& e : *rules->vec_list()) {
            const std::string ruleName = StrOf(e.get(), "name");
            // count doubles as the mark of the first rule: at 0 the filter is taken and no comma
            // is written.
            if (count == 0)
                row.columns[4] = BeforeLastArrow(ruleName);
            row.columns[5] += (count ? ", " : "") + AfterLastArrow(ruleName);
            ++count;
        }
    }
    row.columns[6] = StrOf(&alert, "comment");
    row.columns[7] = std::to_string(count);
    return row;
}

std::vector<AlertListRow> ListAlertRows(GodNode& root, const std::string& programFolder)
{
    std::vector<AlertListRow> rows;
    GodNode* map = ChildOf(ChildOf(&root, "alert"), "alerts");
    if (!map || !map->smp_map())
        return rows;
    // Only names that conf_VisibleKeys gives for the tree's user are listed, in its order; one
    // that the map does not hold is passed over.
    for (const std::string& name : conf_VisibleKeys(*map, root.user()))
        if (GodNode* alert = map->find_child(name))
            rows.push_back(AlertRowOf(name, *alert, programFolder));
    return rows;
}

// Compares with the exact text "On", as AlertRowOf and ToggleAlertStatus do, so a status written
// in another case is not on.
bool IsAlertOn(GodNode& root, const std::string& name)
{
    return StrOf(ChildOf(ChildOf(ChildOf(&root, "alert"), "alerts"), name), "status") == "On";
}

// Stores the page under its trimmed name, which is also put back into page. loadedName is the name
// the page was opened with, empty for a new alert; it decides whether an existing name is a
// duplicate. The checks come before the lock, so a refused page leaves the tree as it was.
FunctionChangeResult SaveAlertPage(const AlertRuleContext& c, const std::string& loadedName, AlertPage& page)
{
    if (page.actions.empty())
        return Result(FunctionChange::BadName, "Please add at least one Action");
    // A log file as the source is read by every run of the alert: a named pipe, a device or a
    // folder there is refused now, as its Browse refuses it.
    if (page.sourceType == AST_FILE && !page.source.empty())
        if (std::string refusal = InputFileRefusal(MakeAbsolutePath(page.source, c.programFolder)); !refusal.empty())
            return Result(FunctionChange::BadName, refusal);
    const char* blanks = " \t\n\r\v\f";
    const size_t first = page.name.find_first_not_of(blanks);
    page.name = first == std::string::npos ? std::string()
                                           : page.name.substr(first, page.name.find_last_not_of(blanks) - first + 1);
    const std::string name = page.name;
    GodNode* map = AlertMap(c);
    GodNode* existing = ChildOf(map, name);
    // Saving over an alert is allowed only under the name it was loaded with; for a new or renamed
    // page an existing name is a duplicate.
    if (name != loadedName && existing)
        return Result(FunctionChange::Duplicate, "Alert \"" + name + "\" already exists, please choose another name");
    // Rights before the checks of the page: a profile that may not write is told so at once.
    GodNode* owner = existing ? existing : map ? map : ChildOf(c.root, "alert");
    const int attempt = existing ? HIST_MODIFY_ATTEMPT : HIST_CREATE_ATTEMPT;
    // An empty name is let through here so that CheckAlert refuses it below.
    if (!name.empty() && (!owner || owner->get_right(c.root->user()) < 2))
        return entry_maps::Refused(c, attempt, "alerts", name);
    {
        // The trial goes into a scratch tree of the same user, so a page with errors never touches
        // the stored alert. CheckAlert may trim the name it is given and so gets a copy.
        GodTree scratch(c.root->user());
        BuildAlertNode(*c.root, page, scratch, c.programFolder);
        std::string checked = name;
        if (CheckAlert(*c.root, checked, scratch, c.programFolder, c.resolveReferenceLog).count)
            return Result(FunctionChange::BadName, "Syntax Error in alert");
    }
    // The context's own lock is used if set, else the common one. When it is not obtained, Busy is
    // returned before anything changes.
    SyncHold lock(c.lock ? c.lock : GodLock(), c.wait);
    if (!lock.owns())
        return Result(FunctionChange::Busy, kConfigBusyMessage);
    // What the alert was, put back when its file cannot be written.
    std::unique_ptr<GodNode> previous;
    // Looked up again under the lock, as the tree may have changed since existing was found.
    // previous stays null for a new alert.
    if (GodNode* stored = ChildOf(AlertMap(c), name)) {
        previous = std::make_unique<GodNode>();
        previous->assign(*stored);
    }
    GodNode& node = c.root->get("alert").get("alerts").get(name);
    // Must come before erase_all: a node that reports a bad status is refused and keeps its
    // content.
    if (!node.status_ok())
        return entry_maps::Refused(c, attempt, "alerts", name);
    // BuildAlertNode only adds keys, so without this whatever it does not write would survive from
    // the old alert.
    node.erase_all();
    node.make_smp();
    BuildAlertNode(*c.root, page, node, c.programFolder);
    // Saving turns the alert on, even one that was off before; the HIST_ENABLE record below
    // belongs to this.
    node.get("status").put(std::string("On"));
    node.get("comment").put(page.comment);
    // Saved once written where the next start reads it.
    if (const auto unwritten = StoreAlerts(c)) {
        // An alert that existed gets its old content back; a new one is erased, so the tree does
        // not show an alert that is not in the file.
        if (previous)
            node.assign(*previous);
        else if (GodNode* map = AlertMap(c))
            map->erase(name);
        return entry_maps::Unwritten(c, attempt, name, *unwritten, conf_EntryText("alerts", name), "saved");
    }
    // Whether the page was loaded from an alert decides between create and modify here, while
    // attempt goes by whether the name was found.
    Record(c, loadedName.empty() ? HIST_CREATE : HIST_MODIFY, name);
    Record(c, HIST_ENABLE, name);
    return Result(FunctionChange::Done);
}

// Sets a given status, unlike ToggleAlertStatus, which flips the present one. changed, which may
// be null, becomes true only when the status differed and the file was written; Done alone does
// not say that anything changed.
FunctionChangeResult SetAlertStatus(const AlertRuleContext& c, const std::string& name, bool on, bool* changed)
{
    if (changed)
        *changed = false;
    GodNode* alert = ChildOf(AlertMap(c), name);
    if (!alert)
        return Result(FunctionChange::Missing);
    const GodNode* status = alert->find_child("status");
    // Steers the rest of the method: whether the status is set, put back after a failed write,
    // recorded in the history and reported as changed.
    const bool differs = status && status->is_str() && status->str_value() != (on ? "On" : "Off");
    if (alert->get_right(c.root->user()) < 2) {
        // A profile that may not change the alert writes no byte, even when the status stays.
        if (differs)
            return entry_maps::Refused(c, HIST_MODIFY_ATTEMPT, "alerts", name);
        return Result(FunctionChange::Done);
    }
    SyncHold lock(c.lock ? c.lock : GodLock(), c.wait);
    if (!lock.owns())
        return Result(FunctionChange::Busy, kConfigBusyMessage);
    const std::string was = StrOf(alert, "status");
    if (differs)
        (*alert)["status"].set_str(on ? "On" : "Off");
    // The process tree goes to the job file even if the status stays. Without that tree or a job
    // file name the step is skipped.
    if (GodNode* process = ChildOf(c.root, "process"); process && !c.jobFile.empty())
        conf_WriteTreeFile(*process, c.jobFile);  // not reported
    // Changed once written where the next start reads it.
    if (const auto unwritten = StoreAlerts(c)) {
        // Nothing in the tree was changed in this case, so there is nothing to put back and no
        // attempt to record.
        if (!differs)
            return Result(FunctionChange::WriteFailed, "error saving alerts to file");
        (*alert)["status"].set_str(was);
        return entry_maps::Unwritten(c, HIST_MODIFY_ATTEMPT, name, *unwritten, conf_EntryText("alerts", name),
                                     "changed");
    }
    if (differs) {
        Record(c, on ? HIST_ENABLE : HIST_DISABLE, name);
        if (changed)
            *changed = true;
    }
    return Result(FunctionChange::Done);
}

// Flips the status whatever it is: "On" becomes "Off" and any other text becomes "On". Unlike
// SetAlertStatus it refuses a profile without the right every time, since a flip is always a
// change, and it does not write the job file.
FunctionChangeResult ToggleAlertStatus(const AlertRuleContext& c, const std::string& name)
{
    GodNode* alert = ChildOf(AlertMap(c), name);
    if (!alert)
        return Result(FunctionChange::Missing);
    if (alert->get_right(c.root->user()) < 2)
        return entry_maps::Refused(c, HIST_MODIFY_ATTEMPT, "alerts", name);
    SyncHold lock(c.lock ? c.lock : GodLock(), c.wait);
    if (!lock.owns())
        return Result(FunctionChange::Busy, kConfigBusyMessage);
    // Read after the lock is held, so of two toggles at once the second sees the result of the
    // first. It is also the text put back if the write fails.
    const std::string was = StrOf(alert, "status");
    const bool on = was == "On";
    (*alert)["status"].set_str(on ? "Off" : "On");
    // Changed once written where the next start reads it.
    if (const auto unwritten = StoreAlerts(c)) {
        (*alert)["status"].set_str(was);
        return entry_maps::Unwritten(c, HIST_MODIFY_ATTEMPT, name, *unwritten, conf_EntryText("alerts", name),
                                     "changed");
    }
    // on holds the state before the flip, so the record is the opposite of it.
    Record(c, on ? HIST_DISABLE : HIST_ENABLE, name);
    return Result(FunctionChange::Done);
}

FunctionChangeResult DeleteAlert(const AlertRuleContext& c, const std::string& name, bool checkOnly)
{
    // The store function is passed on uncalled, so the shared delete code decides when the alerts
    // file is written.
    return entry_maps::DeleteEntry(c, AlertMap(c), name, checkOnly, entry_maps::AlertTreeStore(c.root, c.alertFile));
}

FunctionChangeResult DeleteAllAlerts(const AlertRuleContext& c, std::vector<std::string>* removed, bool checkOnly)
{
    GodNode* map = AlertMap(c);
    if (!map)
        return Result(FunctionChange::Missing);
    if (!map->smp_map()) {
        // A profile that may not change the list of alerts: refused before anything is deleted.
        const FunctionChangeResult refused = entry_maps::RefuseDeleteAll(c, *map);
        // A refusal is returned as it is. If RefuseDeleteAll has no objection, a check-only call
        // gets its Done, while a real delete gets Missing, because there is no map of entries to
        // delete from.
        return refused.outcome != FunctionChange::Done || checkOnly ? refused : Result(FunctionChange::Missing);
    }
    return entry_maps::DeleteAllEntries(c, *map, removed, checkOnly, entry_maps::AlertTreeStore(c.root, c.alertFile));
}
