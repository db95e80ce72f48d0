// Storage of mapping rules in process/Rule_List.

#include "console/datamapping/MappingRules.h"

#include "common/config/ConfVisible.h"

#include "common/config/ConfRights.h"
#include "common/config/ConfigMainFile.h"
#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/platform/NamedSync.h"
#include "common/platform/StoredPath.h"
#include "common/config/GodValues.h"

#include <chrono>
#include <memory>

namespace {

// Codes passed as `action` to the history callback. An attempt code is its operation's code plus
// one; enable and disable have none, so a status change that fails is recorded as kModifyAttempt.
enum {
    kCreate = 0, kCreateAttempt = 1, kModify = 2, kModifyAttempt = 3, kDelete = 4, kDeleteAttempt = 5, kEnable = 19,
    kDisable = 20
};

// Plain look-up without the guarded get() of GuardedRule; the operations that use it check the
// profile's rights separately.
GodNode* RuleList(const MappingRuleContext& c)
{
    return ChildOf(ChildOf(c.root, "process"), "Rule_List");
}

// A value of another type counts as missing: a status stored as the text "1" yields `missing`, not
// 1.
int32_t IntOf(GodNode* node, std::string_view key, int32_t missing)
{
    GodNode* c = ChildOf(node, key);
    return c && c->is_int() ? c->int_value() : missing;
}

// Takes a list kept either as a vector or as a map; null or another kind of node gives no
// elements. The tree keeps owning the nodes, so the pointers hold only until the list changes.
std::vector<GodNode*> ElementsOf(GodNode* list)
{
    std::vector<GodNode*> out;
    if (!list)
        return out;
    if (GodNode::VecList* v = list->vec_list())
        for (auto& e : *v)
            out.push_back(e.get());
    else if (GodNode::ImpMap* m = list->imp_map())
        for (auto& [key, e] : *m)
            out.push_back(e.get());
    return out;
}

// Stops at the first missing level: with levels 0, 1 and 3 stored, two outputs come back. A level
// that is present but not text becomes an empty output, so that those after it keep their column.
std::vector<std::string> OutputsOf(GodNode* cond)
{
    std::vector<std::string> outputs;
    for (int n = 0; n < kMaxMappingOutputs; ++n) {
        GodNode* level = ChildOf(cond, "level " + std::to_string(n));
        if (!level)
            break;
        outputs.push_back(level->is_str() ? level->str_value() : std::string());
    }
    return outputs;
}

void Record(const MappingRuleContext& c, int action, const std::string& rule)
{
    if (c.history)
        c.history(action, rule);
}

// The rule node through guarded access; null when refused. With `mustExist`
// nothing is created.
GodNode* GuardedRule(const MappingRuleContext& c, const std::string& name, bool mustExist)
{
    if (!c.root)
        return nullptr;
    // Asked by plain look-up before the first get(), because a guarded get() of an absent name can
    // add the entry.
    if (mustExist && !ChildOf(RuleList(c), name))
        return nullptr;
    GodNode& process = c.root->get("process");
    // A refused get() answers with the node it was called on, so an address equal to the parent's
    // means refusal. Going on without this test would write into the parent instead of the child.
    if (&process == c.root)
        return nullptr;
    GodNode& list = process.get("Rule_List");
    if (&list == &process)
        return nullptr;
    GodNode& rule = list.get(name);
    if (&rule == &list)
        return nullptr;
    return &rule;
}

// The child is compared with its parent before the put: after a refused get() the put would
// replace the whole rule node by one text. False stands for a refused child as well as a failed
// put.
bool PutText(GodNode& node, std::string_view key, const std::string& value)
{
    GodNode& child = node.get(key);
    return &child != &node && GodNode::is_ok_status(child.put(value));
}

bool PutInt(GodNode& node, std::string_view key, int32_t value)
{
    GodNode& child = node.get(key);
    return &child != &node && GodNode::is_ok_status(child.put(value));
}

// The rules written where the next start reads them (RewriteRuleTreeFile); true with nothing to
// write: no file named and no configuration's files (an engine used without files).
bool StoreRules(const MappingRuleContext& c)
{
    // With no file named, a tree other than g_god, or no installed set, counts as stored and the
    // change stays in memory. A named treeFile is written whatever the root is.
    if (c.treeFile.empty() && (c.root != &g_god || !installedConfigSet()))
        return true;
    return RewriteRuleTreeFile(c);
}

// Shared by the click (onlyChange and recordHistory true) and the toggle (both false). The order
// is rights, look-up, comparison, change in memory, file, history, so that history tells of an
// enable or disable only after the file holds it.
StatusWrite WriteStatus(const MappingRuleContext& c, const std::string& name, bool on, bool onlyChange,
                        bool recordHistory)
{
    // A profile that may not change the rule (a missing one: the list) writes no byte: the refusal
    // of a change is recorded once as its attempt and returned; nothing else is written.
    const bool mayWrite = MappingRuleRefusal(c, name).empty();
    GodNode* stored = ChildOf(RuleList(c), name);
    if (!stored) {
        if (mayWrite)
            RewriteRuleTreeFile(c);
        return StatusWrite::Missing;
    }
    const int32_t value = on ? 1 : 0;
    GodNode* status = ChildOf(stored, "status");
    // A status that is absent or no integer is a change even for Off: the list shows such a rule
    // as off, yet a click to Off still writes 0.
    const bool change = !status || !status->is_int() || status->int_value() != value;
    StatusWrite result = StatusWrite::Unchanged;
    if (change || !onlyChange) {
        // Taken before the put, which overwrites the very node `status` points to; afterwards the
        // old value could no longer be read.
        const bool hadStatus = status && status->is_int();
        const int32_t was = hadStatus ? status->int_value() : 0;
        // Refused without a guarded look-up, which would leave a level-0 entry behind.
        GodNode* rule = mayWrite ? GuardedRule(c, name, true) : nullptr;
        result = rule && PutInt(*rule, "status", value) ? StatusWrite::Written : StatusWrite::Refused;
        if (result == StatusWrite::Refused) {
            Record(c, kModifyAttempt, name);
            return result;
        }
        // Changed once written where the next start reads it.
        if (!StoreRules(c)) {
            // Memory is taken back so that it does not run ahead of the file: an old integer is
            // put again, otherwise the entry is erased.
            if (hadStatus)
                PutInt(*rule, "status", was);
            else
                rule->erase("status");
            Record(c, kModifyAttempt, name);
            return StatusWrite::Unwritten;
        }
        if (recordHistory && change)
            Record(c, on ? kEnable : kDisable, name);
        return result;
    }
    // Nothing to change, but the file is rewritten all the same; the outcome is not looked at and
    // the result stays Unchanged.
    if (mayWrite)
        RewriteRuleTreeFile(c);
    return result;
}

} // namespace

// Several codes share one name, for example 7 and 12. A code without a case of its own, such as 4,
// falls to "Date".
std::string MappingTypeName(int32_t type)
{
    switch (type) {
    case 0:
    case 100:
        return "String Value";
    case 1:
        return "Decimal Value";
    case 2:
        return "Hexadecimal Value";
    case 3:
        return "IP V4";
    case 7:
    case 12:
        return "Date and Time";
    case 8:
    case 13:
    case 16:
        return "Time";
    default:
        return "Date";
    }
}

// The operator is compared exactly. BETWEEN with 10 and 20 gives "BETWEEN 10 and 20"; for other
// operators value2 is left out even when it is set.
std::string MappingConditionText(const std::string& op, const std::string& value1, const std::string& value2)
{
    std::string text = op + " " + value1;
    if (op == "BETWEEN" || op == "NOT BETWEEN")
        text += " and " + value2;
    return text;
}

// Builds one row per condition and repeats the rule's own fields in each. A rule without
// conditions therefore gives no row and does not appear in the list.
std::vector<MappingRuleRow> LoadRuleRows(const MappingRuleContext& c)
{
    std::vector<MappingRuleRow> rows;
    GodNode* list = RuleList(c);
    // conf_VisibleKeys and the user both need a real node, so a missing list, one of another kind
    // or a null root ends here with no rows.
    if (!list || !list->is_smp() || !c.root)
        return rows;
    const std::string profile = c.root->user();
    for (const std::string& name : conf_VisibleKeys(*list, profile)) {
        GodNode* rule = list->find_child(name);
        if (!rule)
            continue;
        const std::string header = StrOf(rule, "header");
        std::string source = StrOf(rule, "source");
        if (header == "FILE")
            source = MakeAbsolutePath(source, c.programFolder);
        else if (header == "ANY")
            source = "ANY";
        // Marks where a rule begins: three conditions give true, false, false.
        bool first = true;
        for (GodNode* cond : ElementsOf(ChildOf(rule, "conds"))) {
            MappingRuleRow row;
            row.rule = name;
            row.firstOfRule = first;
            row.on = IntOf(rule, "status", 0) == 1;
            row.source = source;
            row.filter = StrOf(rule, "filter");
            row.field = StrOf(rule, "field");
            row.type = IntOf(rule, "type", 0);
            row.condition = MappingConditionText(StrOf(cond, "op"), StrOf(cond, "val1"), StrOf(cond, "val2"));
            row.outputs = OutputsOf(cond);
            rows.push_back(std::move(row));
            first = false;
        }
    }
    return rows;
}

// `out` stays untouched when false is returned. A right of 1 is enough to read; saving and
// deleting ask for 2.
bool LoadMappingRule(const MappingRuleContext& c, const std::string& name, MappingRuleDefinition& out)
{
    GodNode* rule = ChildOf(RuleList(c), name);
    if (!rule || !c.root || rule->get_right(c.root->user()) < 1)
        return false;
    // Starts from a fresh definition so that conditions of an earlier load do not remain. A
    // missing status then reads as 0, not as the definition's default of 1.
    out = MappingRuleDefinition{};
    out.name = name;
    out.filter = StrOf(rule, "filter");
    out.field = StrOf(rule, "field");
    out.header = StrOf(rule, "header");
    out.source = StrOf(rule, "source");
    out.category = StrOf(rule, "ctgry");
    out.type = IntOf(rule, "type", 0);
    out.status = IntOf(rule, "status", 0);
    out.comment = StrOf(rule, "desc");
    if (out.header == "FILE" && !out.source.empty())
        out.source = MakeAbsolutePath(out.source, c.programFolder);
    for (GodNode* cond : ElementsOf(ChildOf(rule, "conds")))
        out.conditions.push_back({StrOf(cond, "op"), StrOf(cond, "val1"), StrOf(cond, "val2"), OutputsOf(cond)});
    return true;
}

MappingSaveResult SaveMappingRule(const MappingRuleContext& c, const MappingRuleDefinition& rule, bool editMode,
                                  std::string& loadedName)
{
    MappingSaveResult result;
    // Determined before GuardedRule, which may create the entry; asked later, a new rule would
    // look like an existing one and be rolled back and recorded wrongly.
    const bool exists = ChildOf(RuleList(c), rule.name) != nullptr;
    // Rights before the checks of the form: a profile that may not write is told so at once,
    // and the attempt is recorded.
    if (const std::string refusal = MappingRuleRefusal(c, rule.name); !refusal.empty()) {
        Record(c, exists ? kModifyAttempt : kCreateAttempt, rule.name);
        result.message = refusal;
        return result;
    }
    if (rule.conditions.empty()) {
        result.message = "Rule not defined";
        return result;
    }
    // Only the loaded rule may overwrite a stored one. Editing "A" and saving it as "B" is refused
    // when "B" exists; otherwise "B" is created, "A" stays, and the history says Create.
    const bool ownName = editMode && rule.name == loadedName;
    if (exists && !ownName) {
        result.message = "Rule name " + rule.name + " already exists";
        return result;
    }
    GodNode* node = GuardedRule(c, rule.name, false);
    if (!node || node->get_right(node->user()) < 2) {
        result.message = MappingRuleRefusalText(c, rule.name);
        return result;
    }
    // What the rule was, put back when its file cannot be written.
    std::unique_ptr<GodNode> previous;
    if (exists) {
        previous = std::make_unique<GodNode>();
        // Copied before clear() empties the node, since the file is written only after the new
        // content is in the tree.
        previous->assign(*node);
    }
    // The profile may write the whole rule: its children inherit that right.
    if (exists)
        node->clear();
    // The reverse of loading: a FILE path is made relative to the program folder, and ANY stores
    // an empty source, which LoadRuleRows shows as "ANY" again.
    const std::string source =
        rule.header == "FILE" ? MakeRelativePath(rule.source, c.programFolder)
                              : (rule.header == "ANY" ? std::string() : rule.source);
    // The chain stops at the first refused write and leaves `ok` false, which also skips the
    // conditions. Status is written as 1 whatever rule.status holds, so a saved rule is on.
    bool ok = PutText(*node, "header", rule.header) && PutText(*node, "source", source) &&
              PutText(*node, "filter", rule.filter) && PutText(*node, "field", rule.field) &&
              PutText(*node, "ctgry", rule.category) && PutText(*node, "desc", rule.comment) &&
              PutInt(*node, "type", rule.type) && PutInt(*node, "status", 1);
    // Counts the elements appended below. It starts at 0 because the node is new or was just
    // cleared, so index n is the element that the n-th push_back_user() added.
    int32_t index = 0;
    for (const MappingConditionRow& row : rule.conditions) {
        if (!ok)
            break;
        GodNode& conds = node->get("conds");
        if (&conds == node) {
            ok = false;
            break;
        }
        conds.push_back_user();
        GodNode& element = conds.get(index++);
        if (&element == &conds) {
            ok = false;
            break;
        }
        ok = PutText(element, "op", row.op) && PutText(element, "val1", row.value1) &&
             PutText(element, "val2", row.value2);
        // Ends at an empty output, just as OutputsOf ends at the first missing level, and writes
        // no more than "level 0" to "level 9".
        for (size_t n = 0; ok && n < row.outputs.size() && n < static_cast<size_t>(kMaxMappingOutputs); ++n) {
            if (row.outputs[n].empty())
                break;
            ok = PutText(element, "level " + std::to_string(n), row.outputs[n]);
        }
    }
    if (!ok) {
        // Never leave half a rule behind.
        result.message = MappingRuleRefusalText(c, rule.name);
        GodNode* list = RuleList(c);
        if (list && !exists)
            list->erase(rule.name);
        return result;
    }
    // Saved once written where the next start reads it; else the rule is put back as it was.
    if (!StoreRules(c)) {
        if (previous)
            node->assign(*previous);
        else if (GodNode* list = RuleList(c))
            list->erase(rule.name);
        Record(c, exists ? kModifyAttempt : kCreateAttempt, rule.name);
        result.message = MappingRulesUnwrittenText(c, rule.name, "saved");
        return result;
    }
    Record(c, ownName ? kModify : kCreate, rule.name);
    // With no loaded name, a further save in edit mode is no longer the rule's own: the same name
    // is then refused as already existing.
    loadedName.clear();
    result.saved = true;
    return result;
}

std::string MappingRuleRefusalText(const MappingRuleContext& c, const std::string& name)
{
    return conf_RefusalText(c.root ? c.root->user() : std::string(), conf_EntryText("Rule_List", name));
}

std::string MappingRuleRefusal(const MappingRuleContext& c, const std::string& name)
{
    // A null root is refused first, which also keeps it from being dereferenced for the rights
    // check.
    if (!c.root || conf_WriteRefusedAt(*c.root, {"process", "Rule_List", name}, c.root->user()))
        return MappingRuleRefusalText(c, name);
    return {};
}

StatusWrite ClickRuleStatus(const MappingRuleContext& c, const std::string& name, bool on)
{
    return WriteStatus(c, name, on, true, true);
}

StatusWrite ToggleRuleStatus(const MappingRuleContext& c, const std::string& name, bool on)
{
    return WriteStatus(c, name, on, false, false);
}

RuleDeletion DeleteMappingRule(const MappingRuleContext& c, const std::string& name, bool checkOnly)
{
    GodNode* list = RuleList(c);
    GodNode* rule = ChildOf(list, name);
    // Rights first (a missing rule: the list), the refusal recorded once as its attempt.
    if (!MappingRuleRefusal(c, name).empty() || (rule && (!c.root || rule->get_right(c.root->user()) < 2))) {
        Record(c, kDeleteAttempt, name);
        return RuleDeletion::Refused;
    }
    // Leaves before the tree or file changes. A refusal has already been recorded above, in this
    // mode too.
    if (checkOnly)
        return rule ? RuleDeletion::Deleted : RuleDeletion::Missing;
    RuleDeletion result = RuleDeletion::Missing;
    std::unique_ptr<GodNode> kept;
    if (rule) {
        // Copied before the clear and erase, so that a file that cannot be written does not cost
        // the rule.
        kept = std::make_unique<GodNode>();
        kept->assign(*rule);
        rule->clear();
        list->erase(name);
        result = RuleDeletion::Deleted;
    }
    // Deleted once written where the next start reads it; else the rule is put back.
    if (!StoreRules(c)) {
        // `kept` is set only when the rule was found, so `list` is not null here; the entry was
        // erased and has to be made anew under its name.
        if (kept)
            (*list)[name].assign(*kept);
        Record(c, kDeleteAttempt, name);
        return RuleDeletion::Unwritten;
    }
    // Reached for a missing rule as well: the file has been rewritten and Delete is recorded,
    // while the result still says Missing.
    Record(c, kDelete, name);
    return result;
}

std::string MappingRulesUnwrittenText(const MappingRuleContext& c, const std::string& name, std::string_view done)
{
    GodNode* process = ChildOf(c.root, "process");
    // The same choice as in RewriteRuleTreeFile, so the message names the file that was tried.
    // Without a "process" node the path is empty.
    const std::filesystem::path file =
        !c.treeFile.empty() ? c.treeFile : (process ? conf_DefaultTreeFile(*process) : std::filesystem::path());
    return conf_UnwrittenText(file, conf_EntryText("Rule_List", name), done);
}

bool RewriteRuleTreeFile(const MappingRuleContext& c)
{
    GodNode* process = ChildOf(c.root, "process");
    if (!process)
        return false;
    // Waits at most ten seconds, then gives up with false. The hold lasts to the end of the
    // function and so covers the write.
    SyncHold lock(c.lock ? c.lock : GodLock(), std::chrono::seconds(10));
    if (!lock.owns())
        return false;
    const std::filesystem::path file = c.treeFile.empty() ? conf_DefaultTreeFile(*process) : c.treeFile;
    return !file.empty() && conf_WriteTreeFile(*process, file);
}
