#pragma once
// Mapping rules as the configuration keeps them (process/Rule_List, one
// string-keyed record per rule: header, source, filter, field, ctgry, desc,
// type, status and the conditions "conds"), and the storage side of every
// operation of the rule views: list, load, save, status changes, delete.
// Writes go through the configuration's guarded accessors, so the acting
// user's rights apply. Not thread-safe: the caller owns the tree (the UI thread).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class GodNode;
class SyncObject;

inline constexpr const char* kMappingHistoryModule = "datamapping";
inline constexpr int kMaxMappingOutputs = 10;

// One condition of a rule: operator, values and up to ten outputs ("level 0" first).
struct MappingConditionRow {
    std::string op;
    std::string value1;
    std::string value2;
    std::vector<std::string> outputs;   // in column order; empty texts possible
};

struct MappingRuleDefinition {
    std::string name;
    std::string header = "ANY";   // "LOG", "FILE", "COLLECT" or "ANY"
    std::string source;           // FILE: an absolute path (stored relative to the program folder)
    std::string filter;           // log format name
    std::string field;
    std::string category = "(ALL TYPES)";
    std::string comment;
    int32_t type = 0;             // FieldFormat of the field
    int32_t status = 1;
    std::vector<MappingConditionRow> conditions;
};

// What the rule operations need of the application.
struct MappingRuleContext {
    GodNode* root = nullptr;            // the configuration database; its user is the acting profile
    std::string programFolder;          // for ".\" paths of FILE sources
    std::filesystem::path treeFile;     // tsr_job.gcf; empty: the configuration's default file of "process"
    std::shared_ptr<SyncObject> lock;   // "godlock" for the file rewrite; null: GodLock()
    std::function<void(int action, const std::string& rule)> history;  // module "datamapping"
};

// One row of the rule list: a condition of a visible rule.
struct MappingRuleRow {
    std::string rule;
    bool firstOfRule = false;
    bool on = false;            // "status" is 1
    std::string source;         // "ANY", an absolute path or a name
    std::string filter;
    std::string field;
    int32_t type = 0;
    std::string condition;      // "op val1", "op val1 and val2" for (NOT) BETWEEN
    std::vector<std::string> outputs;
};

// The name shown for a FieldFormat in the rule list ("String Value", "Decimal Value", ...).
std::string MappingTypeName(int32_t type);
// "op val1", or "op val1 and val2" for BETWEEN and NOT BETWEEN.
std::string MappingConditionText(const std::string& op, const std::string& value1, const std::string& value2);

// Every condition of every rule on which the acting profile's right is at
// least 1, rules by name in byte order, conditions in their order.
std::vector<MappingRuleRow> LoadRuleRows(const MappingRuleContext& context);

// Reads rule `name` (FILE sources made absolute). False when it does not exist
// or the profile may not read it.
bool LoadMappingRule(const MappingRuleContext& context, const std::string& name, MappingRuleDefinition& rule);

struct MappingSaveResult {
    bool saved = false;
    std::string message;   // why nothing was saved
};

// Saves `rule` (name already checked). Refuses: no condition ("Rule not
// defined"); a name that another stored rule has, unless it is the rule
// loaded for editing ("Rule name %s already exists"); an edited rule on which
// the profile's right is below 2, or a new rule in a list on which it is below 2
// (MappingRuleRefusalText). The stored
// rule is replaced only when the profile may write all of it, then written to the per-tree file
// and the main file. Records Modify (the loaded rule saved under its own name) or Create once
// written; `loadedName` empties. A write that fails puts the rule back as it was, records one
// Create or Modify Attempt, and the message names the file.
MappingSaveResult SaveMappingRule(const MappingRuleContext& context, const MappingRuleDefinition& rule, bool editMode,
                                  std::string& loadedName);

// "Your profile ... does not allow changes to the data mapping rule "<name>"." for the
// context's acting profile.
std::string MappingRuleRefusalText(const MappingRuleContext& context, const std::string& name);
// That text when the acting profile may not write the rule `name` (a new rule: the list
// Rule_List; an existing one: the rule itself), found without touching the tree; empty when it
// may.
std::string MappingRuleRefusal(const MappingRuleContext& context, const std::string& name);

enum class StatusWrite { Unchanged, Written, Refused, Missing, Unwritten };
// A click on a rule's check box: writes "status" (1 On, 0 Off) when it differs
// (a missing one counts as different), rewrites the per-tree file, then records
// Enable or Disable only for a write that the rights allowed. A status that cannot
// be written is put back and recorded once as Modify Attempt (Unwritten;
// MappingRulesUnwrittenText says which file). A profile that
// may not change the rule writes nothing at all: a refused change is recorded
// once as Modify Attempt (MappingRuleRefusalText says why).
StatusWrite ClickRuleStatus(const MappingRuleContext& context, const std::string& name, bool on);
// Toggle: always writes "status" and rewrites the per-tree file; no history but the
// attempt of a status that cannot be written (Unwritten, as for a click).
StatusWrite ToggleRuleStatus(const MappingRuleContext& context, const std::string& name, bool on);

enum class RuleDeletion { Deleted, Missing, Refused, Unwritten };
// Deletes rule `name` when the profile's right on it is 2; a missing rule is
// no failure. The per-tree file is rewritten and then Delete recorded unless refused
// (a file that cannot be written: the rule put back, Delete Attempt recorded, Unwritten);
// a refusal (the rule, or the list for a missing one) is recorded once as Delete
// Attempt and nothing is written. With `checkOnly` only the rights are looked at
// (Deleted or Missing: the delete may go on), so that a view refuses before its
// question.
RuleDeletion DeleteMappingRule(const MappingRuleContext& context, const std::string& name, bool checkOnly = false);

// The words of a change of rule `name` that could not be written ("saved", "deleted",
// "changed"), naming the file.
std::string MappingRulesUnwrittenText(const MappingRuleContext& context, const std::string& name,
                                      std::string_view done);

// Writes the tree "process" to the per-tree file, atomically, under the lock.
// False (the old file kept) when it cannot.
bool RewriteRuleTreeFile(const MappingRuleContext& context);
