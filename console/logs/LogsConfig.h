#pragma once
// What the log module reads and writes of the configuration database g_god:
// the stored log formats' names, equipment types and their aliases, the
// signatures under Logs/Signatures, the write of the tree Logs to its file
// and the cascade after a log format is deleted. One place, so that the view,
// the dialogs and the tests go through the configuration store's INI-style
// layer in the same way.
// Run on the GUI thread (or with "godlock" held), like the layer itself.

#include "common/config/WrittenChange.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct LogFormat;
using FilterModel = LogFormat;

namespace logsconf {

// The file of the tree Logs (tsr_logs.gcf in the configuration folder).
void SetLogsTreeFile(const std::string& path);
const std::string& LogsTreeFile();

// The full names of the stored log formats, in stored order.
std::vector<std::string> FilterNames();
// The equipment type of an alias (environment/Alias_List/<alias>); "" when none.
std::string AliasType(const std::string& alias);
// The keys of environment/Admin_List, in key order.
std::vector<std::string> EquipTypes();
// The alias of an equipment type (environment/Admin_List/<type>/AliasName,
// at most 31 bytes); "(NoType)" for "(NO TYPE)"; "" when none.
std::string TypeAlias(const std::string& type);

// Why the acting profile may not change or delete the stored log format `fullName`, in the words
// of a refusal (`Your profile "<p>" does not allow changes to the log format "<name>".`); a name
// no stored format has needs Modify on the list of formats ("the log formats" for an empty name).
// Empty when it may. Changes nothing.
std::string FilterChangeRefusal(const std::string& fullName);

// The same for the signature `name` (a new one: Modify on Logs/Signatures).
std::string SignatureChangeRefusal(const std::string& name);

// Writes the tree Logs to its file; false when it could not be written.
bool SaveLogsTree();
// Before a change of the Logs tree: its file (and the main file) written again as they are. False
// when they cannot be written, the words said naming the file and `what` (as conf_EntryText names
// an entry) that is not `done`; the change is then not made. True without a Logs tree or a file
// to write (an engine used without files).
bool LogsTreeWritable(const std::string& what, std::string_view done);
// Saves the format `model` shows (saveFilter) and writes the tree Logs, by the one rule of a
// written change (conf_WriteEntryChange): the store may refuse it (NotMade: it said why and,
// refusing before it changes anything, changed nothing); a Logs file that cannot be written
// (NotWritten) puts the stored formats back as they were, says so naming the file and the
// format `fullName`, and records one attempt `attempt` of `historyItem`.
EntryWrite SaveFormatWritten(const FilterModel* model, const std::string& fullName, int attempt,
                             const std::string& historyItem);
// The configuration drops a deleted log format from signatures and collects.
void OnFilterDeleted(const std::string& fullName);

// Signatures: names (keys of Logs/Signatures), one text value, guarded write
// of one value (the tree is then saved to its file; false on a refused write,
// reported by the store).
std::vector<std::string> SignatureNames();
std::string SignatureValue(const std::string& name, const std::string& key);
bool WriteSignatureValue(const std::string& name, const std::string& key, const std::string& value);
// Deletes Logs/Signatures/<name> through the guarded list delete (rights checked, the store shows
// its refusals) and writes the tree Logs; then tells the store. True when it was deleted.
bool DeleteSignature(const std::string& name);
// True when the acting user may see Logs/Signatures/<name> (guarded access succeeds).
bool SignatureAccessible(const std::string& name);

// Records a history entry (action, module key, item) through the configuration
// store's history hook, which the console installs at start-up; a hook set by
// SetHistoryHook (tests) replaces it. Nothing is recorded when neither is set.
void AddHistory(int action, const char* module, const std::string& item);
using HistoryHook = std::function<void(int action, const std::string& module, const std::string& item)>;
HistoryHook SetHistoryHook(HistoryHook hook);

}  // namespace logsconf
