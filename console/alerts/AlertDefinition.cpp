#include "console/alerts/AlertDefinition.h"

#include "common/config/GodNode.h"

std::string_view ActionTypeName(int32_t type)
{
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
    static constexpr std::string_view words[] = {"IF ", "AND ", "OR ", "XOR "};
    return oper >= 0 && oper <= 3 ? words[oper] : std::string_view{};
}

std::string_view TriggerConditionWord(int32_t cond)
{
    static constexpr std::string_view words[] = {" = ",          " # ",        " > ",        " >= ",
                                                 " < ",          " <= ",       " BETWEEN (", " NOT BETWEEN (",
                                                 " CONTAINS ",   " MISSES ",   " STARTS WITH ", " ENDS WITH ",
                                                 " IP MASK "};
    return cond >= 0 && cond <= 12 ? words[cond] : std::string_view{};
}

bool IsValidActionName(std::string_view name)
{
    if (name.empty())
        return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
                        c == '-' || c == '_' || c == '=' || c == 0xE9 || c == 0xE8 || c == 0xE0 || c == 0xE7;
        if (!ok)
            return false;
    }
    return true;
}

std::string ActionText(const GodNode& action, std::string_view key)
{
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
