/*
 * Turns stored query nodes into list rows, checks queries before a run, and saves or deletes them
 * in the requester tree and its files. Checks hand back text: an empty string means allowed,
 * anything else is the message for the user. A change follows a fixed order: rights are tested,
 * the old content is copied, the tree is changed, and then the files are written. When that write
 * fails, the copy goes back into the tree and the files are written again, so memory and disk
 * agree as far as possible. Single and bulk deletion share the same delete and restore helpers.
 */
#include "console/queries/QueryStore.h"

#include "common/config/ConfRights.h"
#include "common/config/ConfVisible.h"
#include "common/config/ConfigMainFile.h"
#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/platform/PathName.h"
#include "common/platform/NameCheck.h"
#include "common/platform/StoredPath.h"
#include "common/platform/AsciiLowered.h"
#include "console/frame/ReferenceLogFile.h"
#include "console/logs/HitLineFiles.h"
#include "console/queries/values/ValueList.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

// The tree of the queries written where the console keeps it: its own file (`file`, empty: its
// default one) and its place in the main file that the next login loads.
bool WriteQueries(const GodNode& requester, const std::filesystem::path& file)
{
    // A tree that does not hang directly under g_god skips the main-file step. For the others a
    // failed main-file write stops here, and the tree's own file is not attempted.
    const bool inMain = requester.parent() != &g_god || conf_WriteTreeInMainFile(requester);
    return inMain && conf_WriteTreeFile(requester, file);
}

// After a write that failed and the tree put back: the files as the tree is again, as far as
// they can be written.
void RewriteQueries(const GodNode& requester, const std::filesystem::path& file)
{
    (void)WriteQueries(requester, file);
}

std::string StatementText(size_t n, const char* text)
{
    // The text brings its own separator: number 2 with " : Operand 1 must be set" gives "Statement
    // 2 : Operand 1 must be set".
    return "Statement " + std::to_string(n) + text;
}

bool FileExists(const std::string& path)
{
    // With the error_code overload, a path that cannot be examined counts as not found instead of
    // throwing.
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

// The entry of Logs/Filters named `key`; null when none.
const GodNode* FindFilter(const GodNode* logs, const std::string& key)
{
    const GodNode* filters = logs ? logs->find_child("Filters") : nullptr;
    if (!filters || !filters->is_vec())
        return nullptr;
    // Keys are compared exactly, null entries are skipped, and the first entry wins if two share a
    // name.
    for (const auto& f : *filters->vec_list()) {
        const GodNode* name = f ? f->find_child("Name") : nullptr;
        if (name && name->str_value() == key)
            return f.get();
    }
    return nullptr;
}

bool FilterHasField(const GodNode& filter, const std::string& field)
{
    const GodNode* data = filter.find_child("Data");
    if (!data || !data->is_vec())
        return false;
    for (const auto& d : *data->vec_list()) {
        const GodNode* name = d ? d->find_child("Name") : nullptr;
        if (name && name->str_value() == field)
            return true;
    }
    return false;
}

} // namespace

QueryRowTexts MakeQueryRow(const std::string& name, const GodNode& node, const std::string& programFolder)
{
    const QueryDefinition q = ReadQueryDefinition(node);
    QueryRowTexts row;
    row[0] = name;
    // The stored method is a plain number, so it is range-checked before it indexes the name
    // table; an unknown one leaves the cell blank.
    row[1] = q.method >= 0 && q.method < static_cast<int32_t>(kQueryMethodNames.size())
                 ? kQueryMethodNames[static_cast<size_t>(q.method)]
                 : "";
    row[2] = q.method != QMETHOD_ALL ? std::to_string(q.rcount) : "";
    const SourceSpec s = SourceSpec::Parse(q.source);
    // Six characters is the length of a prefix such as "[LOG] ", so a text this short has no room
    // for a source name. "[LOG] " alone therefore shows ANY, whatever kind was parsed.
    if (q.source.size() <= 6)
        row[3] = "ANY";
    else if (s.kind == SourceKind::File)
        row[3] = MakeAbsolutePath(s.name, programFolder);
    else
        row[3] = s.name;
    // This count is read from the node itself, and a query that has none shows 0.
    const GodNode* count = node.find_child("scount");
    row[4] = std::to_string(count ? count->int_value() : 0);
    return row;
}

// Returns the message for a source file that cannot be found. Empty means it was found, or that
// this kind of source is not looked up on disk.
std::string MissingSourceFile(const QueryDefinition& query, const QueryCheckContext& context)
{
    const SourceSpec source = SourceSpec::Parse(query.source);
    std::string path;
    if (source.kind == SourceKind::Log) {
        // Without a resolver the path stays empty, and MissingReferenceLogFile gets the log name
        // with that empty path.
        const std::string resolved =
            context.resolveReferenceLog ? context.resolveReferenceLog(source.name) : std::string();
        return MissingReferenceLogFile(source.name, resolved, context.programFolder);
    } else if (source.kind == SourceKind::File) {
        path = MakeAbsolutePath(source.name, context.programFolder);
    } else {
        return {};
    }
    return FileExists(path) ? std::string() : "The file \"" + path + "\" is not found on disk";
}

// Checks the statements in order up to the first bad one, then the source, then the parentheses
// left open. The source is checked even when a statement failed, so failures can count problems
// from both.
QueryCheck ValidateQuery(const QueryDefinition& query, const QueryCheckContext& context)
{
    QueryCheck check;
    // Each call replaces the message, so the last failure is the one shown while the count keeps
    // them all. A statement with an unknown filter and an empty operand 1 gives 2 failures and the
    // operand message.
    auto fail = [&check](std::string message) {
        ++check.failures;
        check.message = std::move(message);
    };
    int balance = 0;
    if (query.statements.empty()) {
        fail("A query must have at least one statement");
    } else {
        for (size_t i = 0; i < query.statements.size(); ++i) {
            const QueryStatement& s = query.statements[i];
            const size_t n = i + 1;
            const int before = check.failures;
            const GodNode* filter = FindFilter(context.logs, s.FormatKey());
            if (!filter)
                fail(StatementText(n, ": This filter does not exist in current configuration"));
            else if (!FilterHasField(*filter, s.field))
                fail(StatementText(n, ": This field does not exist in current configuration"));
            if (s.operand1.empty())
                fail(StatementText(n, " : Operand 1 must be set"));
            if ((s.op == QOP_BETWEEN || s.op == QOP_NOT_BETWEEN) && s.operand2.empty())
                fail(StatementText(n, " : Operand 2 must be set with BETWEEN like operators"));
            if (i == 0 && s.relationship != QREL_WHERE)
                fail("Statement 0 : Relationship must be WHERE");
            else if (i > 0 && s.relationship == QREL_WHERE)
                fail(StatementText(n, " : Relationship must be set"));
            // ModeTakesFile is passed the operator number plus one, not the operator itself.
            if (s.FromFile() && !ValueList::ModeTakesFile(s.op + 1))
                fail(StatementText(n, " : A value file cannot be used with ") + QueryOperatorName(s.op));
            // Parentheses are counted as a net per statement. With one opened in statement 1 and
            // two closed in statement 2, the balance goes 1, then -1, and statement 2 is reported.
            if (check.failures == 0) {
                balance += s.opCount - s.cpCount;
                if (balance < 0)
                    fail(StatementText(n, " : Too many closing parenthesis"));
            }
            // Stopping here keeps the message on the first bad statement instead of letting later
            // ones overwrite it.
            if (check.failures > before)
                break;
        }
    }
    const SourceSpec source = SourceSpec::Parse(query.source);
    if (context.formWithoutSource) {
        fail("A query must have a source selected");
    } else {
        switch (source.kind) {
        case SourceKind::Log:
            if (std::string missing = MissingSourceFile(query, context); !missing.empty()) {
                fail("The source file does not exist\n" + missing);
                check.missingSource = std::move(missing);
            }
            break;
        case SourceKind::File:
            if (std::string missing = MissingSourceFile(query, context); !missing.empty()) {
                fail("The source does not exist in current configuration\n" + missing);
                check.missingSource = std::move(missing);
            }
            break;
        case SourceKind::Collect:
            if (!context.collectList || !context.collectList->find_child(source.name))
                fail("The source does not exist in current configuration");
            // This follows the lookup above unconditionally, so a collect source is refused even
            // when it exists, and this message replaces the lookup's.
            fail("Collect based queries aren't currently supported");
            break;
        case SourceKind::Any:
            break;
        default:
            fail("The source does not exist in current configuration");
            break;
        }
    }
    // An open balance means something only if the loop reached the last statement, which zero
    // failures guarantees. Two opened and one closed leave 1 and fail here.
    if (check.failures == 0 && balance > 0)
        fail("Invalid parenthesis count");
    return check;
}

std::string QueryRunRefusal(const QueryCheck& check, const std::string& name)
{
    // The missing file is named as the cause only when it is the sole failure; with a bad
    // statement as well the count is 2 and the general text is used.
    if (check.failures == 1 && !check.missingSource.empty())
        return "The source file of the query \"" + name + "\" is missing\n" + check.missingSource;
    return "Syntax Error in query\n" + check.message;
}

// Trims the caller's string in place, and it stays trimmed even when the name is then refused.
// Only spaces are cut.
std::string CheckQueryName(std::string& name)
{
    const size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos) {
        name.clear();
        return "Please enter a Query name";
    }
    // For "  a b " the first kept index is 2 and the last is 4, so 3 characters remain: "a b".
    name = name.substr(first, name.find_last_not_of(' ') - first + 1);
    if (!IsNameText(name, NameKind::Entry))
        return "Invalid character in Query name";
    return {};
}

std::string QueryChangeRefusal(const GodNode& requester)
{
    const std::string& profile = requester.user();
    if (conf_ListChangeRefusedAt(requester, profile))
        return conf_RefusalText(profile, conf_ListText("requester"));
    return {};
}

std::string QueryChangeRefusal(const GodNode& requester, const std::string& name)
{
    if (std::string refusal = QueryChangeRefusal(requester); !refusal.empty())
        return refusal;
    // Entry rights apply only to a query that is already stored; a new name needs just the list
    // right tested above.
    const std::string& profile = requester.user();
    if (requester.find_child(name) && conf_EntryChangeRefusedAt(requester, name, profile))
        return conf_RefusalText(profile, conf_EntryText("requester", name));
    return {};
}

std::string QueriesRefusal(const GodNode& requester, const std::vector<std::string>& names)
{
    if (std::string refusal = QueryChangeRefusal(requester); !refusal.empty())
        return refusal;
    // The names are not tested here: the text is built for whatever the caller passes, so it
    // should pass names already found to be refused.
    return conf_RefusalText(requester.user(), conf_EntriesText("requester", names));
}

std::string QueryDeleteAllRefusal(const GodNode& requester)
{
    if (std::string refusal = QueryChangeRefusal(requester); !refusal.empty())
        return refusal;
    const GodNode::SmpMap* map = requester.smp_map();
    if (!map || map->empty())
        return {};
    // One deletable query is enough to allow the action; DeleteAllQueries reports the others as
    // refused.
    for (const auto& entry : *map)
        if (QueryChangeRefusal(requester, entry.first).empty())
            return {};
    return conf_RefusalText(requester.user(), conf_ListText("requester"));
}

QuerySaveResult SaveQuery(GodNode& requester, const std::string& name, const std::string& loadedName,
                          const QueryDefinition& query, const std::filesystem::path& file)
{
    QuerySaveResult result;
    // Rights before anything else: nothing of the tree is touched for a profile refused.
    if (std::string refusal = QueryChangeRefusal(requester); !refusal.empty()) {
        result.refused = true;
        result.message = std::move(refusal);
        return result;
    }
    if (query.statements.empty()) {
        result.message = "Warning : A query must have at least one statement";
        return result;
    }
    bool replacing = false;
    std::string replaced;
    if (const GodNode::SmpMap* map = requester.smp_map()) {
        for (const auto& [key, node] : *map) {
            // Names differing only in case collide, but the loaded name must match exactly. A
            // query loaded as "errors" and saved as "Errors" is therefore told that the name
            // already exists.
            if (!EqualNoCase(key, name))
                continue;
            if (loadedName != name) {
                result.message = "Query \"" + name + "\" already exists, please choose another name";
                return result;
            }
            replacing = true;
            replaced = key;
        }
    }
    if (replacing) {
        // The rights are asked for the key as stored in the tree, not for the name as typed.
        if (std::string refusal = QueryChangeRefusal(requester, replaced); !refusal.empty()) {
            result.refused = true;
            result.message = std::move(refusal);
            return result;
        }
    }
    const SourceSpec source = SourceSpec::Parse(query.source);
    if (source.kind != SourceKind::Any && source.name.empty()) {
        result.message = "Please select a source";
        return result;
    }
    // The new content is complete before the stored node is touched.
    GodNode fresh;
    WriteQueryDefinition(query, fresh);
    // What the query was, put back when its file cannot be written.
    const bool overSame = replacing && replaced == name;
    GodNode previous;
    // The copy has to be taken before the assign below overwrites the stored node.
    if (overSame)
        previous.assign(*requester.find_child(name));
    GodNode& node = requester.get(name);
    // Getting the tree itself back means no entry was given. Going on would assign the query over
    // the whole list, so the status is turned into a message instead.
    if (&node == &requester) {
        result.refused = conf_IsRightsRefusal(requester.status());
        result.message = conf_UserMessage(requester.status(), requester.user(), conf_EntryText("requester", name));
        return result;
    }
    // The query keeps the levels it holds (a new one: those its making gave it); its content
    // carries none of its own.
    const GodNode::Rights rights = node.rights();
    node.assign(fresh);
    node.rights() = rights;
    if (!WriteQueries(requester, file)) {
        // A query that was there under this exact name gets its content back; one created by this
        // call is removed again.
        if (overSame)
            node.assign(previous);
        else
            requester.erase(name);
        RewriteQueries(requester, file);
        result.unwritten = true;
        result.message = QueriesUnwrittenText(requester, file);
        return result;
    }
    result.saved = true;
    result.replaced = replacing;
    return result;
}

std::string QueriesUnwrittenText(const GodNode& requester, const std::filesystem::path& file)
{
    const std::filesystem::path target = file.empty() ? conf_DefaultTreeFile(requester) : file;
    return "The configuration file could not be written: " + target.string();
}

namespace {

// The queries deleted, each with a copy of what it was, put back when the write fails.
using KeptQueries = std::vector<std::pair<std::string, std::unique_ptr<GodNode>>>;

// Deletes the query `name`; a copy of what was deleted is added to `kept`.
QueryRemoval DeleteOne(GodNode& requester, const std::string& name, KeptQueries& kept)
{
    const GodNode* stored = requester.find_child(name);
    if (!stored)
        return QueryRemoval::Missing;
    if (!QueryChangeRefusal(requester, name).empty())
        return QueryRemoval::Refused;
    // Copied before the deletion, because the stored pointer must not be used afterwards.
    auto copy = std::make_unique<GodNode>();
    copy->assign(*stored);
    requester.del_key(name);
    // The entry joins the kept list only once it is really gone, so PutBack restores nothing that
    // was never deleted.
    if (!requester.status_ok() || requester.find_child(name))
        return QueryRemoval::Refused;
    kept.emplace_back(name, std::move(copy));
    return QueryRemoval::Removed;
}

void PutBack(GodNode& requester, const KeptQueries& kept)
{
    for (const auto& [name, copy] : kept)
        requester[name].assign(*copy);
}

}  // namespace

QueryRemoval RemoveQuery(GodNode& requester, const std::string& name, const std::filesystem::path& file)
{
    KeptQueries kept;
    const QueryRemoval removal = DeleteOne(requester, name, kept);
    if (removal != QueryRemoval::Removed)
        return removal;
    if (!WriteQueries(requester, file)) {
        PutBack(requester, kept);
        RewriteQueries(requester, file);
        return QueryRemoval::Unwritten;
    }
    return QueryRemoval::Removed;
}

// Returns false only when the write failed, and then nothing counts as removed. Refused queries
// still give true, so the caller has to look at both lists.
bool DeleteAllQueries(GodNode& requester, std::vector<std::string>& removed, std::vector<std::string>& refused,
                      const std::filesystem::path& file)
{
    std::vector<std::string> names;
    // The names are gathered first because DeleteOne changes the map.
    if (requester.smp_map())
        names = conf_VisibleKeys(requester, requester.user());
    if (!QueryChangeRefusal(requester).empty()) {
        refused = std::move(names);
        return true;
    }
    KeptQueries kept;
    for (const std::string& name : names) {
        if (DeleteOne(requester, name, kept) == QueryRemoval::Removed)
            removed.push_back(name);
        else
            refused.push_back(name);
    }
    // One write covers the whole batch, and none is made when nothing was deleted.
    if (!removed.empty() && !WriteQueries(requester, file)) {
        PutBack(requester, kept);
        RewriteQueries(requester, file);
        removed.clear();
        return false;
    }
    return true;
}

std::filesystem::path MakeQueryRunBase(const std::filesystem::path& resultFolder, const std::string& queryName,
                                       std::string* error)
{
    // A query name that cannot serve as a single path component does not stop the run; its files
    // are then based on "query".
    const bool safe = CheckPathComponent(queryName) == PathNameProblem::None;
    return MakeHitLineRunBase(resultFolder, safe ? queryName : std::string("query"), error);
}
