/*
 * Builds formulas token by token under simple grammar rules and keeps them in the configuration
 * tree, one entry per function. A formula grows through the checked adders, or unchecked when a
 * stored one is loaded, and its token list is what gets saved and read back. Saving checks name,
 * duplicates and rights first, then takes the lock, changes the tree in memory and writes it out,
 * undoing the change if the write fails. Deleting hands the same writer to helpers shared with
 * other alert entries.
 */
#include "console/alerts/UserFunctions.h"

#include "common/config/ConfVisible.h"

#include "console/alerts/EntryMaps.h"

#include "common/config/ConfigSet.h"
#include "common/config/GodNode.h"
#include "common/platform/NameCheck.h"
#include "common/platform/NamedSync.h"
#include "console/frame/HistoryManager.h"

#include <algorithm>
#include <memory>
#include <cctype>

namespace {

using namespace entry_maps;

// Indexed by token kind, so the order must match FTK_PLUS (0) to FTK_CLOSE (5).
constexpr const char* kOperatorTexts[] = {"+", "-", "/", "*", "(", ")"};
constexpr const char* kOperandFollows = "Invalid entry, <argument/value> followed by <argument/value>";

// Callers test the result for null: the map may not exist until a first save creates it.
GodNode* FunctionMap(const UserFunctionContext& c)
{
    return Child(Child(c.root, "alert"), "functions");
}

// The rights level that the acting profile, the user of the root, has on this node. Both arguments
// are references, so callers rule out null beforehand.
int32_t Level(GodNode& node, const GodNode& root)
{
    return node.get_right(root.user());
}

std::shared_ptr<SyncObject> LockOf(const UserFunctionContext& c)
{
    return c.lock ? c.lock : GodLock();
}

} // namespace

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference.
const std::vector<std::string>& PredefinedFunctionNames()
{
    static const std::vector<std::string> names = {"Average", "Count", "Length", "Max",
                                                   "Min",     "Root",  "Square", "Sum"};
    return names;
}

void FunctionFormula::Append(int32_t kind, std::string value, std::string extra)
{
    // The text must be extended before the value is moved into the token; after the move the
    // string may be empty.
    m_text += value;
    m_tokens.push_back(FunctionToken{kind, std::move(value), std::move(extra)});
    m_lastKind = kind;
}

std::string FunctionFormula::AddFunction(const std::string& name)
{
    // Kinds from FTK_CLOSE up (closing parenthesis, argument, value, function) end an operand, so
    // another one needs an operator between. After "+" (0) or "(" (4) a function is welcome.
    if (!m_tokens.empty() && m_lastKind >= FTK_CLOSE)
        return kOperandFollows;
    Append(FTK_FUNCTION, name, {});
    return {};
}

std::string FunctionFormula::AddOperand(int32_t kind, const std::string& text, const std::string& type)
{
    if (!m_tokens.empty() && m_lastKind >= FTK_CLOSE)
        return kOperandFollows;
    Append(kind == FTK_VALUE ? FTK_VALUE : FTK_ARGUMENT, text, type);
    return {};
}

std::string FunctionFormula::AddOperator(int32_t kind)
{
    // This range also keeps the index into kOperatorTexts within bounds.
    if (kind < FTK_PLUS || kind > FTK_MULTIPLY)
        return "Invalid entry";
    // An empty formula has last kind 0, the same as FTK_PLUS, so an operator cannot come first
    // either: a leading "-" is refused with this message.
    if (m_lastKind < FTK_CLOSE)
        return "Invalid entry, <operator> followed by <operator>";
    Append(kind, kOperatorTexts[kind], {});
    return {};
}

std::string FunctionFormula::Open()
{
    // A parenthesis may start a formula or follow an operator, another "(" or a function name.
    // "Sum" then "(" passes because kind 8 is exempt, while ")" then "(" does not.
    if (m_lastKind >= FTK_CLOSE && m_lastKind != FTK_FUNCTION)
        return "Invalid entry";
    ++m_open;
    Append(FTK_OPEN, "(", {});
    return {};
}

std::string FunctionFormula::Close()
{
    if (m_tokens.empty() || m_lastKind < FTK_CLOSE)
        return "Invalid entry";
    // After "Sum", "(", an argument and ")", the count has gone from 0 to 1 and back to 0, so a
    // second ")" stops here.
    if (m_open <= 0)
        return "Enough closing parenthesis";
    --m_open;
    Append(FTK_CLOSE, ")", {});
    return {};
}

void FunctionFormula::Remove()
{
    if (m_tokens.empty())
        return;
    // Copied, not referenced, because pop_back destroys the element while its value and type are
    // still needed below.
    const FunctionToken last = m_tokens.back();
    m_tokens.pop_back();
    // Append added exactly this value to the end of the text, so cutting its length restores the
    // earlier text. The min keeps the unsigned subtraction from wrapping.
    m_text.resize(m_text.size() - std::min(m_text.size(), last.value.size()));
    if (last.type == FTK_OPEN)
        --m_open;
    else if (last.type == FTK_CLOSE)
        ++m_open;
    // Back to 0 when nothing is left, the state of a new formula.
    m_lastKind = m_tokens.empty() ? 0 : m_tokens.back().type;
}

void FunctionFormula::Clear()
{
    m_tokens.clear();
    m_text.clear();
    m_lastKind = 0;
    m_open = 0;
}

void FunctionFormula::Load(const FunctionToken& token)
{
    Append(token.type, token.value, token.extra);
}

// Only the space character counts as a blank; tabs stay. For "  ab " first is 2 and last is 3,
// giving two characters, "ab".
std::string TrimBlanks(std::string_view text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// Checks a trimmed copy and does not hand it back, so a caller that stores the name must trim it
// as well.
std::string CheckFunctionNameMessage(std::string_view name)
{
    const std::string trimmed = TrimBlanks(name);
    if (trimmed.empty())
        return "Please enter a name";
    if (!IsNameText(trimmed, NameKind::Entry))
        return "Invalid character in Function name";
    return {};
}

std::vector<UserFunctionRow> ListUserFunctions(const UserFunctionContext& context)
{
    std::vector<UserFunctionRow> rows;
    GodNode* map = FunctionMap(context);
    if (!map || !map->smp_map())
        return rows;
    // Only keys visible to the acting profile are listed. A comment that is missing or not a
    // string shows as empty, without dropping the row.
    for (const std::string& name : conf_VisibleKeys(*map, context.root->user())) {
        const GodNode* node = map->find_child(name);
        if (!node)
            continue;
        const GodNode* comment = node->find_child("comment");
        rows.push_back({name, comment && comment->is_str() ? comment->str_value() : std::string()});
    }
    return rows;
}

bool LoadUserFunction(const UserFunctionContext& context, const std::string& name, std::string& comment,
                      FunctionFormula& formula)
{
    // Cleared before the lookup, so a missing function leaves both outputs empty and not holding
    // the previous one.
    formula.Clear();
    comment.clear();
    GodNode* node = Child(FunctionMap(context), name);
    if (!node)
        return false;
    if (const GodNode* c = node->find_child("comment"); c && c->is_str())
        comment = c->str_value();
    const GodNode* fun = node->find_child("fun");
    if (fun && fun->vec_list()) {
        for (const auto& element : *fun->vec_list()) {
            // A field that is missing or of the wrong type keeps its default, so an element
            // without a usable type loads as kind 0, FTK_PLUS.
            FunctionToken token;
            if (const GodNode* t = element->find_child("type"); t && t->is_int())
                token.type = t->int_value();
            if (const GodNode* v = element->find_child("value"); v && v->is_str())
                token.value = v->str_value();
            if (const GodNode* x = element->find_child("extra"); x && x->is_str())
                token.extra = x->str_value();
            formula.Load(token);
        }
    }
    return true;
}

FunctionChangeResult SaveUserFunction(const UserFunctionContext& context, const std::string& editedName,
                                      const std::string& rawName, const std::string& comment,
                                      const FunctionFormula& formula)
{
    const std::string name = TrimBlanks(rawName);
    if (!CheckFunctionNameMessage(name).empty())
        return Result(FunctionChange::BadName, "Syntax Error in function");
    if (!context.root)
        return Result(FunctionChange::WriteFailed, "error saving alerts to file");
    if (NameTaken(FunctionMap(context), name, editedName))
        return Result(FunctionChange::Duplicate,
                      "Function \"" + name + "\" already exists, please choose another name");
    // Rights: level 2 on an existing entry, else on the map (or on "alert" while the map is missing).
    GodNode* alert = Child(context.root, "alert");
    GodNode* map = FunctionMap(context);
    // Whether the entry exists decides whose rights count and whether a failure is recorded as a
    // modify or a create attempt.
    GodNode* existing = Child(map, name);
    GodNode* owner = existing ? existing : map ? map : alert;
    const int attempt = existing ? HIST_MODIFY_ATTEMPT : HIST_CREATE_ATTEMPT;
    if (!owner || Level(*owner, *context.root) < 2)
        return entry_maps::Refused(context, attempt, "functions", name);

    // Taken after the rights check, so a refused profile never waits for it. It stays held through
    // the write and any rollback, until the function returns.
    SyncHold lock(LockOf(context), context.wait);
    if (!lock.owns())
        return Result(FunctionChange::Busy, kConfigBusyMessage);
    // What the function was, put back when its file cannot be written.
    std::unique_ptr<GodNode> previous;
    if (existing) {
        previous = std::make_unique<GodNode>();
        previous->assign(*existing);
    }
    GodNode& entry = context.root->get("alert").get("functions").get(name);
    if (!entry.status_ok())
        return entry_maps::Refused(context, attempt, "functions", name);
    // Emptied first, so that nothing of the earlier formula stays beside the new one.
    if (existing)
        entry.erase_all();
    entry.get("comment").put(comment);
    GodNode& fun = entry.get("fun");
    fun.make_vec();
    // Order is the formula itself. Type goes in as an integer, value and extra as strings, the
    // types LoadUserFunction tests for.
    for (const FunctionToken& token : formula.Tokens()) {
        GodNode& element = fun.push_back_user();
        element.get("type").put(token.type);
        element.get("value").put(token.value);
        element.get("extra").put(token.extra);
    }
    // Saved once written where the next start reads it; else the function is put back as it was.
    if (const auto unwritten = entry_maps::AlertTreeStore(context.root, context.file)()) {
        // A replaced entry gets its old content back, a new one is erased. The map is looked up
        // again because it may have been null before the get calls above.
        if (previous)
            entry.assign(*previous);
        else if (GodNode* functions = FunctionMap(context))
            functions->erase(name);
        return entry_maps::Unwritten(context, attempt, name, *unwritten, conf_EntryText("functions", name), "saved");
    }
    Record(context, editedName.empty() ? HIST_CREATE : HIST_MODIFY, name);
    return Result(FunctionChange::Done);
}

FunctionChangeResult DeleteUserFunction(const UserFunctionContext& context, const std::string& name, bool checkOnly)
{
    // The writer is passed along uncalled; with checkOnly the same path serves as a trial of the
    // rights.
    return DeleteEntry(context, FunctionMap(context), name, checkOnly,
                       entry_maps::AlertTreeStore(context.root, context.file));
}

FunctionChangeResult DeleteAllUserFunctions(const UserFunctionContext& context, std::vector<std::string>* removed,
                                            bool checkOnly)
{
    GodNode* map = FunctionMap(context);
    // Without a map there is nothing to delete, which counts as success; the removed list is left
    // untouched.
    if (!map)
        return Result(FunctionChange::Done);
    if (!map->smp_map())
        return entry_maps::RefuseDeleteAll(context, *map);
    return DeleteAllEntries(context, *map, removed, checkOnly, entry_maps::AlertTreeStore(context.root, context.file));
}
