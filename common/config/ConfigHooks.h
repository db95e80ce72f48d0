#pragma once
// What the configuration store needs from the console without depending on
// it: the history log, the current profile, the views that refill their lists
// after a cascade, the busy cursor. The console installs them once at
// start-up; tests install their own observers. Every hook may stay empty.
// Thread-safe: setConfigHooks / configHooks may be called from any thread;
// a hook runs on the thread of the configuration call that fires it.

#include <functional>
#include <string>
#include <vector>

// History actions that the configuration store records.
enum ConfHistoryAction : int {
    CONF_HISTORY_MODIFY = 2,
    CONF_HISTORY_DELETE = 4,
    CONF_HISTORY_DELETE_ATTEMPT = 5,
};

struct ConfigHooks {
    // Records one history entry: action, module key, item, optional text ("" when none).
    std::function<void(int action, const std::string& module, const std::string& item, const std::string& text)>
        addHistory;
    // The current profile (the user under which g_god checks rights after a login).
    // Without it the profile is "superusers".
    std::function<std::string()> currentProfile;
    // The log-format view, when it exists, refills its list of log formats.
    std::function<void()> refillLogFormatList;
    // Tells the signature view to refill its list when it is next shown.
    std::function<void()> signatureListChanged;
    // Shows (true) or ends (false) the busy cursor around a load.
    std::function<void(bool busy)> setWaitCursor;
    // A top-level tree ("environment", "process", ...) was written to its file
    // or loaded: views that show it read it again.
    std::function<void(const std::string& tree)> treeChanged;
};

// Installs the hooks (replacing every earlier one). Returns the previous set.
ConfigHooks setConfigHooks(ConfigHooks hooks);
// A copy of the installed hooks.
ConfigHooks configHooks();

// Shorthands that do nothing when the hook is empty.
void confAddHistory(int action, const std::string& module, const std::string& item, const std::string& text = {});
std::string confCurrentProfile();  // "superusers" when no hook is installed
void confRefillLogFormatList();
void confSignatureListChanged();
void confSetWaitCursor(bool busy);
void confTreeChanged(const std::string& tree);

// An entry confAddHistory holds instead of recording it while a change is open on the calling
// thread (ConfChange.h): recorded once what it says is written, dropped when it could not be.
struct ConfHistoryEntry {
    int action;
    std::string module, item, text;
};
// While `held` is set on the calling thread, confAddHistory appends to it instead of calling the
// hook; null records at once again. Returns the previous one.
std::vector<ConfHistoryEntry>* confHoldHistory(std::vector<ConfHistoryEntry>* held);

// What one change recorded, each entry once, in the order first reached: an entry is its module
// and its name, and a Modify whose text is set (a rename: item the old name, text the new one)
// names it under both. A Modify or a Create of an entry already recorded is dropped; a Delete
// takes the place of the Modify recorded before it. Attempts and other actions are kept as they
// are.
void confMergeHistory(std::vector<ConfHistoryEntry>& entries);

// Installs hooks for the lifetime of the guard (tests).
class ConfigHooksGuard {
public:
    explicit ConfigHooksGuard(ConfigHooks hooks) : m_previous(setConfigHooks(std::move(hooks))) {}
    ~ConfigHooksGuard() { setConfigHooks(std::move(m_previous)); }
    ConfigHooksGuard(const ConfigHooksGuard&) = delete;
    ConfigHooksGuard& operator=(const ConfigHooksGuard&) = delete;

private:
    ConfigHooks m_previous;
};
