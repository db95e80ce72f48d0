/*
 * Turns alert and action nodes of the configuration tree into plain structs and back, and stored
 * codes into display words. Reading is tolerant: ActionText and ActionInt replace a missing or
 * wrongly typed key with a default, so a damaged node still gives a usable struct.
 * ReadAlertDefinition passes the entries of "actions" to ReadActionCopy, and WriteAlertDefinition
 * mirrors that with WriteActionCopy. The functions share no state, so they can be called in any
 * order.
 */
#include "console/alerts/AlertDefinition.h"

#include "common/config/GodNode.h"

std::string_view ActionTypeName(int32_t type)
{
    // The stored code is the index, so the order must follow ActionType and the bound below must
    // grow with the table: 3 gives "PopUp", 5 and -1 give an empty view.
    static constexpr std::string_view names[] = {"Email", "Net Send", "Command", "PopUp", "No Action"};
    return type >= 0 && type <= 4 ? names[type] : std::string_view{};
}

std::string_view RuleConditionWord(int32_t cond)
{
    static constexpr std::string_view words[] = {"=",        "#",         ">",        ">=",          "<",
                                                 "<=",       "BETWEEN",   "NOT BETWEEN", "CONTAINS", "MISSES",
                                                 "STARTS WITH", "ENDS WITH", "IPMASK"};
    return cond >= 0 && cond <= 12 ? words[cond] : std::string_view{};
}

std::string_view RuleOperatorWord(int32_t oper)
{
    // The trailing blank matters: the engine appends the opening parentheses and the function name
    // directly, as in "AND (VALUE(".
    static constexpr std::string_view words[] = {"IF ", "AND ", "OR ", "XOR "};
    return oper >= 0 && oper <= 3 ? words[oper] : std::string_view{};
}

std::string_view TriggerConditionWord(int32_t cond)
{
    // The two BETWEEN words open a parenthesis that the engine closes after the second operand,
    // giving for example "VALUE(x) BETWEEN (1,5)".
    static constexpr std::string_view words[] = {" = ",          " # ",        " > ",        " >= ",
                                                 " < ",          " <= ",       " BETWEEN (", " NOT BETWEEN (",
                                                 " CONTAINS ",   " MISSES ",   " STARTS WITH ", " ENDS WITH ",
                                                 " IP MASK "};
    return cond >= 0 && cond <= 12 ? words[cond] : std::string_view{};
}

std::string ActionText(const GodNode& action, std::string_view key)
{
    // The result does not tell an absent key from an empty text; a caller with a non-empty default
    // has to look at the child itself.
    const GodNode* n = action.find_child(key);
    return n && n->is_str() ? n->str_value() : std::string();
}

int32_t ActionInt(const GodNode& action, std::string_view key, int32_t fallback)
{
    const GodNode* n = action.find_child(key);
    return n && n->is_int() ? n->int_value() : fallback;
}

bool IsValidStoredAction(const GodNode& action)
{
    // A missing type reads as -1, matches neither test below and so counts as valid.
    const int32_t type = ActionInt(action, "type", -1);
    if (type == AT_NET_SEND)
        return !ActionText(action, "host").empty();
    if (type == AT_POPUP) {
        const GodNode* title = action.find_child("title");
        const GodNode* message = action.find_child("message");
        return title && title->is_str() && !title->str_value().empty() && message && message->is_str() &&
               !message->str_value().empty();
    }
    return true;
}

namespace {

int32_t IntOf(const GodNode& node, std::string_view key, int32_t fallback = 0)
{
    return ActionInt(node, key, fallback);
}

} // namespace

AlertDefinition ReadAlertDefinition(const GodNode& node)
{
    AlertDefinition d;
    // Not read through ActionText, because the struct's default must survive a missing key, while
    // a stored empty text does replace it.
    if (const GodNode* s = node.find_child("source"); s && s->is_str())
        d.source = s->str_value();
    if (const GodNode* s = node.find_child("status"); s && s->is_str())
        d.status = s->str_value();
    d.comment = ActionText(node, "comment");
    if (const GodNode* rules = node.find_child("rules"); rules && rules->is_vec()) {
        for (const auto& e : *rules->vec_list()) {
            // Empty entries are skipped, so an index in d.rules can be lower than the entry's
            // index in the node.
            if (!e)
                continue;
            AlertRuleEntry r;
            r.oper = IntOf(*e, "oper");
            r.opc = IntOf(*e, "opc");
            if (const GodNode* f = e->find_child("fun"); f && f->is_str())
                r.fun = f->str_value();
            r.name = ActionText(*e, "name");
            r.type = IntOf(*e, "type", -1);
            r.cond = IntOf(*e, "cond");
            r.arg1 = ActionText(*e, "arg1");
            r.arg2 = ActionText(*e, "arg2");
            r.cpc = IntOf(*e, "cpc");
            d.rules.push_back(std::move(r));
        }
    }
    if (const GodNode* actions = node.find_child("actions"); actions && actions->is_vec())
        for (const auto& a : *actions->vec_list())
            if (a)
                d.actions.push_back(ReadActionCopy(*a));
    return d;
}

void WriteAlertDefinition(GodNode& node, const AlertDefinition& def)
{
    node.make_smp();
    node["source"].set_str(def.source);
    GodNode& rules = node["rules"];
    rules.make_vec();
    for (const AlertRuleEntry& r : def.rules) {
        GodNode& e = rules.push_back();
        e["oper"].set_int(r.oper);
        e["opc"].set_int(r.opc);
        e["fun"].set_str(r.fun);
        e["name"].set_str(r.name);
        e["type"].set_int(r.type);
        e["cond"].set_int(r.cond);
        e["arg1"].set_str(r.arg1);
        e["arg2"].set_str(r.arg2);
        e["cpc"].set_int(r.cpc);
    }
    GodNode& actions = node["actions"];
    actions.make_vec();
    for (const AlertActionCopy& a : def.actions)
        WriteActionCopy(actions.push_back(), a);
    node["status"].set_str(def.status);
    node["comment"].set_str(def.comment);
}

AlertActionCopy ReadActionCopy(const GodNode& node)
{
    AlertActionCopy c;
    c.name = ActionText(node, "name");
    c.desc = ActionText(node, "desc");
    // With no stored type, writing the copy back gives type -1 and just the four common keys.
    c.type = IntOf(node, "type", -1);
    c.notify = IntOf(node, "notify");
    // Texts are read whatever the type is; WriteActionCopy later drops those that do not belong to
    // it.
    c.email = ActionText(node, "email");
    c.subject = ActionText(node, "subject");
    c.body = ActionText(node, "body");
    c.host = ActionText(node, "host");
    c.message = ActionText(node, "message");
    c.path = ActionText(node, "path");
    c.params = ActionText(node, "params");
    c.title = ActionText(node, "title");
    return c;
}

void WriteActionCopy(GodNode& node, const AlertActionCopy& c)
{
    node.make_smp();
    node["name"].set_str(c.name);
    node["notify"].set_int(c.notify);
    node["desc"].set_str(c.desc);
    node["type"].set_int(c.type);
    // The type alone picks the keys, so changing c.type from Email to PopUp and writing loses the
    // email, subject and body.
    switch (c.type) {
    case AT_EMAIL:
        node["email"].set_str(c.email);
        node["subject"].set_str(c.subject);
        node["body"].set_str(c.body);
        break;
    case AT_NET_SEND:
        node["host"].set_str(c.host);
        node["message"].set_str(c.message);
        break;
    case AT_COMMAND:
        node["path"].set_str(c.path);
        node["params"].set_str(c.params);
        break;
    case AT_POPUP:
        node["message"].set_str(c.message);
        node["title"].set_str(c.title);
        break;
    // "No Action" and unknown codes have no keys of their own.
    default: break;
    }
}

bool SplitRuleName(std::string_view name, std::string& type, std::string& format, std::string& field)
{
    const size_t first = name.find("->");
    if (first == std::string_view::npos)
        return false;
    // Searching from first + 2 steps over the first arrow. For "FW->Web->User" first is 2 and
    // second is 7, giving type "FW", format "FW->Web" and field "User".
    const size_t second = name.find("->", first + 2);
    if (second == std::string_view::npos)
        return false;
    // The outputs are assigned just when both arrows exist, so a false return leaves them as they
    // were. `name` must not view one of these strings, since the first assignment would change it
    // before the later parts are cut.
    type = name.substr(0, first);
    format = name.substr(0, second);
    field = name.substr(second + 2);
    return true;
}
