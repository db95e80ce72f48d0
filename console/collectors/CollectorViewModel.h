#pragma once
// What the collector list and the collector control dialog show, without
// widgets: the rows of environment/Collector_List with the poller's states,
// the background colour of a state cell, and the buttons of the control
// dialog as the collector's messages set them.
// ReadCollectorRows takes "godlock" itself; the rest is pure.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class GodNode;
class SyncObject;
class ThreadScanner;

struct CollectorRow {
    std::string name, address, location, comment;
    std::string link, status, configuration;   // empty unless `full`
    bool full = false;                         // the entry has IPAddr, Location and Comment
};

// The rows of `environment`/Collector_List that `profile` may view (conf_VisibleKeys), in key
// order (an absent or nil list becomes an empty list node). Nullopt when `lock` is not had
// within `wait` (the caller keeps its old rows).
std::optional<std::vector<CollectorRow>> ReadCollectorRows(GodNode& environment, ThreadScanner* poller,
                                                           const std::shared_ptr<SyncObject>& lock,
                                                           std::chrono::milliseconds wait,
                                                           const std::string& profile = "superusers");

// Column of the list: 4 "Link", 5 "Status", 6 "Configuration".
enum CollectorColumn { kColName = 0, kColAddress, kColLocation, kColComment, kColLink, kColStatus, kColConfiguration };
// The cell's background as 0xRRGGBB, or nullopt for the window colour.
std::optional<std::uint32_t> CollectorCellColour(int column, const std::string& text);

// The buttons of the collector control dialog.
struct ControlButtons {
    bool run = true, stop = true, update = true, ok = true, cancel = true;
    bool waitCursor = false;
    bool operator==(const ControlButtons&) const = default;
};
// Applies one "Info" message ("Info,Run ok", "Info,Stop ok", "Info,STATUS:dddddd"); other
// messages, and STATUS texts of fewer than six digits, change nothing. True when it changed.
bool ApplyControlMessage(ControlButtons& buttons, const std::string& message);
// The text of a received message as the control dialog's result row shows it, in words: a
// STATUS reply with its digits after them ("Stopped, configured, configuration up to date
// (STATUS:010001)"), the ping, file, collect, equipment and checksum lists, the download's start
// and the refusals; a message that is not the collector's "Info" as it came.
std::string ControlMessageText(const std::string& message);

// Which of the collector's "Info" messages are the control dialog's: the collector answers every
// console command on one connection, the poller's own (CONFCRC, LISTCOLLECT, FILES, PINGALL every
// scan) too. Each command the dialog sends waits for its kind of reply; a status that changes
// what the collector does (running, configured, restarting) is shown even unasked.
// Not thread-safe: the dialog's GUI thread.
class ControlReplies {
public:
    // The dialog sent `command` (a command line).
    void Sent(const std::string& command);
    // The row text of `message` when it is the dialog's (ControlMessageText), else nullopt.
    std::optional<std::string> Accept(const std::string& message);

private:
    struct Pending {
        std::vector<std::string> kinds;
    };
    std::vector<Pending> m_pending;   // oldest first, at most a few dozen
    std::string m_state;              // the last status seen (digits, or "Run ok" / "Stop ok")
    std::string m_filesPages;         // the records of the pages of a long FILES reply so far
};
