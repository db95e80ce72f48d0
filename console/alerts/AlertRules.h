#pragma once
// The alert rules view's logic on alert/alerts/<name>: the name, source and
// rules checks with their messages, the page state that the Define page
// shows and its mapping to and from the stored alert, the rows of the alert
// list, and the save, status and delete operations with their rights,
// "godlock" and the alert file. No questions are asked here; the caller asks
// first. Not thread-safe beyond the lock taken for each change.

#include "console/alerts/AlertActions.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class GodNode;
class SyncObject;

// Source types of the Define page, by their position in its list.
enum AlertSourceType : int { AST_LOG = 0, AST_FILE = 1, AST_COLLECT = 2, AST_ANY = 3 };

// One row of the statement list: its eight columns as shown.
struct StatementRow {
    std::string oper;   // "If", "And", "Or"
    std::string open;   // "(" per opening parenthesis
    std::string fun;    // "VALUE", a predefined or user function
    std::string name;   // "<type>-><format>-><field>"
    std::string cond;   // "=", "#", ... "IPMASK"
    std::string arg1, arg2;
    std::string close;  // ")" per closing parenthesis
    bool operator==(const StatementRow&) const = default;
};

// What the Define page holds.
struct AlertPage {
    std::string name;
    std::string comment;
    int sourceType = AST_ANY;
    std::string source;                 // the selected source (a FILE source as an absolute path)
    std::string filterType;             // the filter type shown: "(ALL TYPES)", "(NO TYPE)" or a type name
    std::string filter;                 // the log format selected in the Filters list
    std::vector<StatementRow> rows;
    std::vector<ActionForm> actions;    // the pending actions (no attachments, reports or wait)
};

// How a message is shown.
enum class AlertMessageKind { None, Plain, Error, Warning, Information };

struct AlertCheckResult {
    int count = 0;  // errors found (0: acceptable)
    std::string message;
    AlertMessageKind kind = AlertMessageKind::None;
};

// Trims white space in place; "" when acceptable, else "Please enter a name"
// (Plain) or "Invalid character in Alert name" (Error): the characters allowed are those of
// NameKind::Alert (letters, digits, blank # ( ) - < = > @ [ ] _ { } and à â ç è é ê ë î ô ù û,
// in UTF-8 or as Latin-1 bytes).
AlertCheckResult CheckAlertName(std::string& name);
// The file of a reference log by its name ("" when none is declared), as the reference log
// list resolves it (a stored ".\" path is made absolute by the caller).
using ReferenceLogResolver = std::function<std::string(const std::string& name)>;

// The source check. A LOG source passes when the reference log resolves to a file that
// exists ("The source file does not exist" otherwise, also without a resolver); "[COL] "
// never passes.
AlertCheckResult CheckAlertSource(GodNode& root, const GodNode& alert, const std::string& programFolder,
                                  const ReferenceLogResolver& resolveReferenceLog);
// The rules check: the last finding of the first failing statement.
AlertCheckResult CheckAlertRules(GodNode& root, const GodNode& alert);
// The whole check: name, source, rules, then "actions" present ("Syntax OK" when all pass;
// a missing "actions" fails with a warning that the alert has no action yet). A "[LOG] "
// source whose file is missing names the reference log and the path it was looked for at.
AlertCheckResult CheckAlert(GodNode& root, std::string& name, const GodNode& alert, const std::string& programFolder,
                            const ReferenceLogResolver& resolveReferenceLog);

// The FieldFormat of "<type>-><format>-><field>" in Logs/Filters; -1 when not found.
int32_t GetRuleFieldFormat(GodNode& root, const std::string& name);

// Writes "source", "rules" and "actions" of the page into the empty `node`.
void BuildAlertNode(GodNode& root, const AlertPage& page, GodNode& node, const std::string& programFolder);
// The page of a stored alert; `warning` gets "Source not found in current configuration"
// when the source is not declared (a LOG source: its reference log resolves to no file; the
// rest is loaded all the same). Statements without "fun" get "VALUE", also in the stored alert.
AlertPage LoadAlertPage(GodNode& root, const std::string& name, GodNode& alert, const std::string& programFolder,
                        const ReferenceLogResolver& resolveReferenceLog, std::string* warning);

// One row of the alert list.
struct AlertListRow {
    bool on = false;
    std::array<std::string, 8> columns;  // column 0 is empty (the check box)
};
inline constexpr std::array<const char*, 8> kAlertListColumns = {"On/Off", "Name", "Action(s)", "Source",
                                                                 "Parser", "Fields", "Comment", "# Rules"};
AlertListRow AlertRowOf(const std::string& name, const GodNode& alert, const std::string& programFolder);
// Rows of every alert the profile may read, in key order.
std::vector<AlertListRow> ListAlertRows(GodNode& root, const std::string& programFolder);

struct AlertRuleContext {
    GodNode* root = nullptr;              // g_god; its user is the acting profile
    std::string programFolder;
    std::filesystem::path alertFile;      // tsr_alert.gcf
    std::filesystem::path jobFile;        // tsr_job.gcf
    std::shared_ptr<SyncObject> lock;     // "godlock"; null: GodLock()
    std::chrono::milliseconds wait{5000};
    std::function<void(int action, const std::string& name)> history;  // module "rules"
    // The reference logs: their names (the LOG sources of the Define page) and the file of one.
    std::function<std::vector<std::string>()> listReferenceLogs;
    ReferenceLogResolver resolveReferenceLog;
};

// Save: "Please add at least one Action" (Warning), the duplicate (Error), "Syntax Error in
// alert" (Plain), rights and busy refusals; then the alert is replaced, status "On",
// written to tsr_alert.gcf and the main file, then history Create or Modify then Enable. A write
// that fails puts the alert back as it was, records one Create or Modify Attempt and says which
// file (WriteFailed). `page.name` is trimmed.
FunctionChangeResult SaveAlertPage(const AlertRuleContext& context, const std::string& loadedName, AlertPage& page);
// Sets the status ("On" when `on`), writes tsr_job.gcf and tsr_alert.gcf, then records Enable or
// Disable when it changed. A status that could not be written is put back, one Modify Attempt
// recorded, the file named (WriteFailed). `changed` tells whether the status changed.
FunctionChangeResult SetAlertStatus(const AlertRuleContext& context, const std::string& name, bool on,
                                    bool* changed = nullptr);
// Toggle: "On" becomes "Off", anything else "On"; written to tsr_alert.gcf before Enable or
// Disable is recorded (a failed write as for SetAlertStatus).
FunctionChangeResult ToggleAlertStatus(const AlertRuleContext& context, const std::string& name);
// Deletes one alert (level 2 on it), writes tsr_alert.gcf, then records Delete; a failed write
// puts it back, records one Delete Attempt and names the file.
// With `checkOnly` nothing is deleted nor written: a refusal for want of rights comes back (and
// is recorded) as it would for the delete, Done when the delete would be allowed.
FunctionChangeResult DeleteAlert(const AlertRuleContext& context, const std::string& name, bool checkOnly = false);
// Deletes what the profile may delete, writes tsr_alert.gcf, then records one Delete each (a
// failed write puts them all back); reports the rest.
// A profile that may not change the list of alerts is refused before anything is deleted ("the
// alerts", recorded once as Delete Attempt of "(all)"); with `checkOnly` only that refusal is
// looked for (Done: the delete may go on), so that a view refuses before its question.
FunctionChangeResult DeleteAllAlerts(const AlertRuleContext& context, std::vector<std::string>* removed,
                                     bool checkOnly = false);
// The status of a stored alert is "On".
bool IsAlertOn(GodNode& root, const std::string& name);
