#pragma once
// CHistoryManager: the audit history of user actions. Keeps the entries per
// module in a configuration tree saved as history.gcf after every entry,
// appends one TAB-separated line per entry to history.log, shows the entry in
// status pane 1 and feeds the history lists of the monitor views.
// Thread-safe: AddEntry may be called from job threads while the UI thread
// uses the manager; the status text reaches the GUI through SetMainStatusText,
// which never waits for the GUI thread.

#include "common/config/GodNode.h"

#include <array>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Action codes of AddEntry.
enum HistoryAction : int {
    HIST_CREATE = 0, HIST_CREATE_ATTEMPT, HIST_MODIFY, HIST_MODIFY_ATTEMPT, HIST_DELETE,
    HIST_DELETE_ATTEMPT, HIST_REASSIGN, HIST_REASSIGN_ATTEMPT, HIST_UNASSIGN, HIST_UNASSIGN_ATTEMPT,
    HIST_RUN, HIST_RUN_ATTEMPT, HIST_STOP, HIST_STOP_ATTEMPT, HIST_PAUSE, HIST_PAUSE_ATTEMPT,
    HIST_RESUME, HIST_RESUME_ATTEMPT, HIST_ALERT_RAISED, HIST_ENABLE, HIST_DISABLE, HIST_CONTROL,
    HIST_CONTROL_ATTEMPT, HIST_UPLOAD, HIST_FINISHED, HIST_VIEW, HIST_CANCEL, HIST_FINISHED_SUCCESSFULLY,
    HIST_FAILED, HIST_APPLY, HIST_STOP_APPLY, HIST_ARCHIVE, HIST_GENERATE, HIST_CLEAR, HIST_EXPORT,
    HIST_OPEN,
};
inline constexpr int kHistoryActionCount = 36;

// The 21 module keys and their display names, in the order of a new tree.
struct HistoryModule {
    const char* key;
    const char* displayName;
};
extern const std::array<HistoryModule, 21> kHistoryModules;

class CHistoryManager {
public:
    // A monitor view's history list (columns date, login, action, module, item,
    // optional). Called with the manager's lock held, on the thread that calls
    // FillList, Clear or AddEntry; AddEntry may run on a job thread, so a list
    // backed by a widget queues the row to the GUI thread and never waits for it.
    class ListSink {
    public:
        virtual ~ListSink() = default;
        virtual void AppendRow(const std::array<std::string, 6>& columns) = 0;
        virtual void DeleteAllRows() = 0;
    };

    using Clock = std::function<std::tm()>;  // local time of an entry

    // Loads history.gcf from `resultPath`, or builds a new tree of the 21 modules. A file not
    // read whole is kept as "history.gcf.damaged" at the first save, which then writes what
    // was read (with every module) and says so in a notice. Each save first takes in the entries
    // another console on the same installation wrote to the file since (none is dropped), and
    // keeps a file damaged meanwhile.
    explicit CHistoryManager(std::string resultPath);
    // Saves history.gcf.
    ~CHistoryManager();
    CHistoryManager(const CHistoryManager&) = delete;
    CHistoryManager& operator=(const CHistoryManager&) = delete;

    // The logged-in user written into each entry as "profile:login".
    void SetUser(const std::string& profile, const std::string& login);

    // Records one entry; nothing when the module key is not in the tree.
    void AddEntry(int action, const char* module, const char* item, const char* optional = nullptr);
    // The same, recorded under `login` ("profile:login" or what stands for it, such as
    // "task:<task>" for what a scheduler task started); empty: the logged-in user.
    void AddEntryAs(const std::string& login, int action, const char* module, const char* item,
                    const char* optional = nullptr);

    // Makes `list` the module's registered list (when the tree has the module).
    void RegisterList(const char* module, ListSink* list);
    // Drops every registration of `list` (a view that owns it is being destroyed).
    void UnregisterList(ListSink* list);
    // Appends the module's stored entries, oldest first, to its registered list.
    void FillList(const char* module);
    // Empties the entries of the modules whose registered list is the current
    // list; returns their keys. Writes no file.
    std::vector<std::string> Clear();
    // The list most recently written by NotifyLists; null until then.
    ListSink* CurrentList() const;

    // One stored entry as a module's history keeps it.
    struct Entry {
        std::string date, login, action, item, optional;
    };
    // The module's stored entries, oldest first; none for a module not in the tree.
    std::vector<Entry> Entries(const char* module) const;

    static std::string ActionName(int action);
    // Writes history.gcf; false when it could not be written.
    bool Save();

    void SetClock(Clock clock);
    const std::string& GcfPath() const { return m_gcfPath; }
    const std::string& LogPath() const { return m_logPath; }
    // A copy of the tree as it would be saved (for tests and the archive).
    std::string TreeText() const;

private:
    void NotifyLists(const std::string& date, const std::string& login, const std::string& action,
                     const std::string& module, const std::string& item, const std::string& optional);
    bool SaveLocked();
    // Puts in the tree the entries another console wrote to history.gcf since this one last read
    // or wrote it (the file's entries that the text it last knew did not hold), in date order; a
    // file not read whole is kept (KeepDamagedCopy) and said. False when a damaged file cannot be
    // kept: it is then not written over.
    bool TakeEntriesWrittenElsewhere();
    std::string DateText() const;

    mutable std::mutex m_mutex;
    ListSink* m_currentList = nullptr;
    GodNode m_tree;
    std::map<std::string, ListSink*> m_lists;
    std::string m_login = ":";  // "profile:login"
    std::string m_gcfPath;
    bool m_damaged = false;  // history.gcf was not read whole: kept aside before it is written over
    // The bytes of history.gcf as this console last read or wrote them: other bytes there were
    // written by another console on the same installation, whose entries are kept.
    std::string m_knownText;
    std::string m_logPath;
    Clock m_clock;
};
