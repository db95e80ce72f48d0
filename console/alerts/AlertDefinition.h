#pragma once
// The stored form of alerts and actions in the configuration tree "alert":
// alert/alerts/<name> (source, rules, actions, status, comment) and
// alert/actions/<name>, with the codes and words of their values.
// Thread-safe: constants and functions without state.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class GodNode;

// How a statement combines with the result so far ("oper").
enum AlertRuleOperator : int32_t { ARO_IF = 0, ARO_AND = 1, ARO_OR = 2, ARO_XOR = 3 };

// The comparison of a statement ("cond"): the codes of the query operators.
enum RuleCondition : int32_t {
    RC_EQUAL = 0,
    RC_DIFFERENT = 1,
    RC_GREATER = 2,
    RC_GREATER_EQ = 3,
    RC_LESS = 4,
    RC_LESS_EQ = 5,
    RC_BETWEEN = 6,
    RC_NOT_BETWEEN = 7,
    RC_CONTAINS = 8,
    RC_MISSES = 9,
    RC_STARTS_WITH = 10,
    RC_ENDS_WITH = 11,
    RC_IPMASK = 12,
};

// The kind of an action ("type").
enum ActionType : int32_t {
    AT_EMAIL = 0,
    AT_NET_SEND = 1,
    AT_COMMAND = 2,
    AT_POPUP = 3,
    AT_NO_ACTION = 4,
};

// "Email", "Net Send", "Command", "PopUp", "No Action"; empty for another code.
std::string_view ActionTypeName(int32_t type);
// "=", "#", ">", ... "IPMASK" as the Define page shows them; empty for another code.
std::string_view RuleConditionWord(int32_t cond);
// "IF ", "AND ", "OR ", "XOR " as the trigger text writes them; empty for another code.
std::string_view RuleOperatorWord(int32_t oper);
// " = ", " # ", ..., " IP MASK " as the trigger text writes them; empty for another code.
std::string_view TriggerConditionWord(int32_t cond);

// Whether a stored action can be saved: Net Send needs a non-empty "host";
// PopUp needs non-empty string "title" and "message".
bool IsValidStoredAction(const GodNode& action);

// The texts of one action key read as the action taker reads them: a text key
// the node lacks (or that is no text) reads as empty.
std::string ActionText(const GodNode& action, std::string_view key);
// An integer key; `fallback` when absent or not an integer.
int32_t ActionInt(const GodNode& action, std::string_view key, int32_t fallback = 0);

// One statement of an alert (alert/alerts/<name>/rules[i]).
struct AlertRuleEntry {
    int32_t oper = ARO_IF;
    int32_t opc = 0;
    std::string fun = "VALUE";
    std::string name;          // "<type>-><format>-><field>"
    int32_t type = -1;         // the field's format code; -1 when it was not found
    int32_t cond = RC_EQUAL;
    std::string arg1;
    std::string arg2;
    int32_t cpc = 0;
};

// The copy of an action kept inside an alert: name, desc, type, notify and the
// keys of its type only (never attachments nor the wait flag).
struct AlertActionCopy {
    std::string name;
    std::string desc;
    int32_t type = AT_NO_ACTION;
    int32_t notify = 0;
    std::string email, subject, body;   // Email
    std::string host, message;          // Net Send; message also PopUp
    std::string path, params;           // Command
    std::string title;                  // PopUp
};

// An alert as stored: source, rules, actions, status ("On"/"Off"), comment.
struct AlertDefinition {
    std::string source = "[ANY] ";
    std::vector<AlertRuleEntry> rules;
    std::vector<AlertActionCopy> actions;
    std::string status = "Off";
    std::string comment;
};

// Reads an alert node: a missing status reads "Off", a missing source
// "[ANY] ", a missing comment "", a rule without "fun" "VALUE"; integers that
// are absent read 0 (type -1).
AlertDefinition ReadAlertDefinition(const GodNode& node);
// Makes `node` a map holding the five keys of `def` (its earlier content goes).
void WriteAlertDefinition(GodNode& node, const AlertDefinition& def);
AlertActionCopy ReadActionCopy(const GodNode& node);
// Makes `node` a map: "name", "notify", "desc", "type", then the keys of its type.
void WriteActionCopy(GodNode& node, const AlertActionCopy& copy);
// Splits a rule name at its first two "->": equipment type, format (type and
// "->" included, as log formats are named) and field; false with fewer than two.
bool SplitRuleName(std::string_view name, std::string& type, std::string& format, std::string& field);
