#pragma once
// The stored queries of the tree "requester": the texts of the query list's
// rows, the checks of a query before it is saved or run (ValidateQuery), the
// save that replaces a query only once the new one is written, and deletes
// that keep what the configuration refuses to remove.
// Not thread-safe: callers serialise access to the configuration tree.

#include "console/queries/QueryDefinition.h"

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class GodNode;

// The five columns of a query list row: name, method, count, source, statements.
using QueryRowTexts = std::array<std::string, 5>;
// `node` is the stored query `name`; `programFolder` makes stored file paths absolute.
QueryRowTexts MakeQueryRow(const std::string& name, const GodNode& node, const std::string& programFolder);

// What ValidateQuery needs of the configuration.
struct QueryCheckContext {
    const GodNode* logs = nullptr;          // the tree Logs (its "Filters" list)
    const GodNode* collectList = nullptr;   // process/Collect_List; null: none
    std::function<std::string(const std::string& name)> resolveReferenceLog;
    std::string programFolder;
    // The Define form is shown and offers no source while the type is not ANY.
    bool formWithoutSource = false;
};

struct QueryCheck {
    int failures = 0;
    std::string message;         // the last failure's message
    std::string missingSource;   // when the source's file is gone: MissingSourceFile's sentence
};

// When the query reads a file ("[FLE] " or "[LOG] " source) that is not on disk, a sentence
// naming that file (or the reference log that names none); else empty.
std::string MissingSourceFile(const QueryDefinition& query, const QueryCheckContext& context);

// Why a query that failed ValidateQuery is not run, for the user: a source file that is gone,
// when nothing else failed, is said so, naming it (no syntax error); any other failure is
// "Syntax Error in query" and the check's message.
std::string QueryRunRefusal(const QueryCheck& check, const std::string& name);

// The checks of a query before it is run or saved, in the stated order (the
// last failing check's message is kept); also refuses a value file with an
// operator that cannot take one.
QueryCheck ValidateQuery(const QueryDefinition& query, const QueryCheckContext& context);

// Trims blanks at both ends of `name`; returns "" when the name is acceptable,
// else the message: "Please enter a Query name" or "Invalid character in Query
// name". Allowed: the characters of NameKind::Entry (ASCII letters and digits,
// blank, '-', '_', '=', and é, è, à, ç in UTF-8 or as Latin-1 bytes).
std::string CheckQueryName(std::string& name);

// Why the acting profile (the user of `requester`, as the guarded access of g_god gives it) may
// not create, change or delete stored queries, in the words of a refusal ("the queries"); empty
// when it may. Every profile that may write in the tree "requester" may make queries of its own
// there. Changes nothing.
std::string QueryChangeRefusal(const GodNode& requester);
// Why the acting profile may not change or delete the stored query `name` (its key): the
// list's refusal, else its level on the query itself ("the query "<name>""). A profile holds
// level 0 on each query stored before it was made, so it changes only the queries it made
// or was given. Empty when it may, or when no such query is stored and the list allows new
// ones. Changes nothing.
std::string QueryChangeRefusal(const GodNode& requester, const std::string& name);
// The words for `names`, stored queries refused to the acting profile: the list's refusal, or
// the queries named ("the query "a"", "the queries "a", "b"").
std::string QueriesRefusal(const GodNode& requester, const std::vector<std::string>& names);
// Why Delete All is refused before its question: the list's refusal, or, when queries are
// stored and the profile may delete none of them, the refusal naming the queries. Empty when
// at least one may go. Changes nothing.
std::string QueryDeleteAllRefusal(const GodNode& requester);

struct QuerySaveResult {
    bool saved = false;      // kept in the tree and written to its file
    bool replaced = false;   // the loaded query was written over
    bool refused = false;    // for want of rights (the message says so)
    bool unwritten = false;  // the file could not be written: the tree is as it was
    std::string message;     // why nothing was saved
};

// Saves `query` under `name` (already checked by CheckQueryName) in
// `requester`. `loadedName` is the query loaded into the form (empty: a new
// one). Refuses first a profile that may not write queries (QueryChangeRefusal,
// `refused` set), then a query without statements, a name that another stored query
// has in another case or that is not the loaded one, the loaded query when the profile
// may not change it (`refused` set), and a source without name unless it is "[ANY] ". The stored node is written over only once the
// new content is complete, keeping the levels it holds (a new query: the maker's level on the
// list and "superusers" level 2); a refused write leaves the tree unchanged. The tree is then
// written to `file` (empty: its own file, tsr_requester.gcf) and, for g_god's tree, in its place
// in the main file that the next login loads (conf_WriteTreeInMainFile); when either fails the
// tree is put back as it was, `unwritten` is set and the message names the file.
QuerySaveResult SaveQuery(GodNode& requester, const std::string& name, const std::string& loadedName,
                          const QueryDefinition& query, const std::filesystem::path& file = {});

enum class QueryRemoval { Removed, Missing, Refused, Unwritten };
// Deletes the stored query `name` (exact key) when the profile may change it
// (QueryChangeRefusal with the name says why not: nothing is deleted then), then writes the
// tree to `file` (as SaveQuery); a failed write puts the query back (Unwritten).
QueryRemoval RemoveQuery(GodNode& requester, const std::string& name, const std::filesystem::path& file = {});
// Deletes every stored query the acting profile may view (conf_VisibleKeys), in key order; the
// names removed in `removed`, those refused in `refused` (all of them for a profile that may not
// change the queries); a query the profile may not view is neither deleted nor named. The tree is written once at the end; when that fails every query removed is put
// back, `removed` is emptied and false is returned.
bool DeleteAllQueries(GodNode& requester, std::vector<std::string>& removed, std::vector<std::string>& refused,
                      const std::filesystem::path& file = {});
// The words of a write of the queries' file that failed.
std::string QueriesUnwrittenText(const GodNode& requester, const std::filesystem::path& file = {});

// The base path of a query's hit-line run: tmp/<name><seconds>-<ms> under the
// result folder, the name only when it is a safe file name part, else "query".
std::filesystem::path MakeQueryRunBase(const std::filesystem::path& resultFolder, const std::string& queryName,
                                       std::string* error = nullptr);
