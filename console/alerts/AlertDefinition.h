#pragma once
// The stored form of alerts and actions in the configuration tree "alert":
// alert/alerts/<name> (source, rules, actions, status, comment) and
// alert/actions/<name>, with the codes and words of their values.
// Thread-safe: constants and functions without state.

#include <cstdint>
#include <string>
#include <string_view>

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

// An action name as stored: not empty, only "A"-"Z", "a"-"z", digits, blank,
// "-", "_", "=" and the Latin-1 letters 0xE9, 0xE8, 0xE0, 0xE7 (the name is
// trimmed of blanks by the caller).
bool IsValidActionName(std::string_view name);

// Whether a stored action can be saved: Net Send needs a non-empty "host";
// PopUp needs non-empty string "title" and "message".
bool IsValidStoredAction(const GodNode& action);

// The texts of one action key read as the action taker reads them: a text key
// the node lacks (or that is no text) reads as empty.
std::string ActionText(const GodNode& action, std::string_view key);
// An integer key; `fallback` when absent or not an integer.
int32_t ActionInt(const GodNode& action, std::string_view key, int32_t fallback = 0);
