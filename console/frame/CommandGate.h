#pragma once
// The rights every command of the console needs: one table that names, for each command a
// person can give, the object it acts on and the level the profile must hold there, and the
// check made before the command's handler. Immutable table; the check reads the configuration
// tree given to it (the caller holds "godlock" where the tree is shared) and changes nothing.
//
// Who checks:
//   - GateCheck::None    the command changes neither the configuration nor what runs
//                        (views, finds, copies, opening a log, clearing a form).
//   - GateCheck::Before  checked by the frame (routed commands) or by the view's own menu
//                        and key handlers through RefuseCommand, before the handler asks,
//                        shows progress or sends anything to a collector.
//   - GateCheck::Handler the handler checks the same right first, once it knows what it
//                        changes (a dialog's OK, the entry a form names, the whole
//                        configuration); the table still declares what it needs.

#include "common/config/GodNode.h"

#include <cstddef>
#include <optional>
#include <string>

enum class GateCheck { None, Before, Handler };

struct CommandGate {
    int command;
    GateCheck check;
    int level;            // level the profile needs on the object: 0 none, 2 Modify
    const char* tree;     // tree of the object ("environment", "process", "alert", ...); null: the
                          // configuration as a whole
    const char* list;     // list of the entry under the tree; null: the tree itself
    const char* module;   // history module key of the attempt
    int attempt;          // history action recorded once for a refusal (HIST_*_ATTEMPT)
    const char* doing;    // words of the refusal ("running" ...); null: "changes to"
    bool wholeList = false;  // acts on the list as a whole (New, Clear of a new entry's form):
                             // the list decides, whatever entry is selected
};

// Command ids of the checks that have no button of their own.
namespace gate {
// Sending a new configuration to a collector before a collect starts on it while it is out of
// date. (The control dialog's "Update Configuration" is reached through Control, which needs
// the same level on the same collector.)
inline constexpr int kUploadCollectorConfig = 1948;
}  // namespace gate

// The declared rights of `command`, or null when the table has none (which a test forbids for
// every command the frame routes).
const CommandGate* FindCommandGate(int command);
size_t CommandGateCount();
const CommandGate& CommandGateAt(size_t index);

// What a refusal says and records.
struct CommandRefusal {
    int attempt;
    std::string module;
    std::string item;
    std::string text;  // `Your profile "<p>" does not allow ...` naming the object
};

// Whether `profile` may give `command` on the entry `name` of the gate's list in `god` (the
// list itself when `name` names no entry, and always for a row on the whole list, whose
// refusal names the list; a New's item is empty, the history then naming the list by its
// caption, HistoryListCaption). nullopt when allowed: a command without a level,
// "superusers", an empty profile (no login yet), a command the table does not know, an empty
// `name` for a command on a list's entry (its handler finds no selection and says so).
// Only GateCheck::Before rows are decided unless `anyCheck` is set.
std::optional<CommandRefusal> CommandRefusedFor(int command, const std::string& name, const GodNode& god,
                                                const std::string& profile, bool anyCheck = false);

// The refusal of `command` on `name` for `profile` in the table's words and with its attempt,
// whatever the levels say: for a handler whose own rule is stricter than a level (the archive
// of the configuration, which only "superusers" may make). nullopt for a command the table does
// not know or that needs nothing.
std::optional<CommandRefusal> CommandRefusalOf(int command, const std::string& name, const std::string& profile);

// The check before a command's handler, made by the frame for the commands it routes and by a
// view for its own menu, key and tab commands (GateCheck::Before rows only): on refusal records
// the attempt once in the history, shows the refusal and returns true. Returns false, doing
// nothing, when the command may go on (also before a login and without an application
// object). Defined with the application object (PilotdeskGUIApp.cpp). UI thread.
bool RefuseCommand(int command, const std::string& name);
// The same check of a GateCheck::Handler row, made by the handler itself once it knows the
// entry it changes.
bool RefuseInHandler(int command, const std::string& name);
