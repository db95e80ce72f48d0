#pragma once
// One collector's connection record in the poller's collector table: its link
// and receive thread, the events and queues of its consumers, its file list.
// Not thread-safe: guarded by the poller's "AllCollectors" lock.

#include "console/collectors/CollectorLink.h"
#include "console/collectors/CollectorProtocol.h"
#include "console/logs/CollectorFiles.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>

class NamedEvent;
class NamedSemaphore;

// Consumer kinds of a collector's messages.
enum ConsumerKind : int {
    kLiveCollects = 0,   // forwarded "Collect" lines, queue of Options::liveQueueLimit, drops counted
    kCollectorControl = 1,   // every "Info" message
    kStatusWait = 2,     // a signal per "Info" message whose parse result is 0 or more
    kJobCollects = 3,    // forwarded "Collect" lines, queue of at most 1000
};

// Three events of one consumer group: 0 a message was queued, 1 the consumer's own stop
// signal, 2 the connection ended. Auto-reset.
using ConsumerEvents = std::array<std::shared_ptr<NamedEvent>, 3>;

// One collector's connection record; owned by the collector table, guarded by "AllCollectors".
struct CollectorEntry {
    CollectorEntry();
    ~CollectorEntry();
    CollectorEntry(const CollectorEntry&) = delete;
    CollectorEntry& operator=(const CollectorEntry&) = delete;

    bool connected = false;
    bool reloadPending = false;
    std::thread receiveThread;
    int lastStatusCode = -1;
    std::unique_ptr<CollectorLink> socket;
    ConsumerEvents liveEvents, controlEvents, jobEvents;
    std::shared_ptr<NamedEvent> statusWaitEvent;
    // Lines queued for live collects and jobs, counted per collector (a consumer never takes a
    // unit released for another collector's line).
    std::shared_ptr<NamedSemaphore> forwardedCollect, forwardedJob;
    std::shared_ptr<NamedEvent> reloadRequested, reloadDone;
    // Set by "Info,Upload ko ..." and by the end of the connection: they end a reload wait.
    std::shared_ptr<NamedEvent> uploadFailed, linkLost;
    std::array<bool, 4> consumers{};
    std::deque<std::string> liveQueue, controlQueue, jobQueue;
    // Live-collect and job lines a full queue could not take, per collect name, until taken.
    std::map<std::string, std::uint64_t> liveDropped, jobDropped;
    std::map<std::string, std::unique_ptr<CollectorFileInfo>> files;
    // The files of the DOWNLOAD commands sent on this connection and not answered yet, in the
    // order sent, and the answers come ("launched" or the collector's refusal), file by file, the
    // oldest first, until their downloads take them (a bounded few).
    std::deque<std::string> downloadsAsked;
    std::deque<std::pair<std::string, std::string>> downloadAnswers;
    FilesReplyReader filesReader;   // the pages of a long FILES reply, until its last one
    // Collect-list replies so far, and the up-to-date text when the last one came: the STATUS
    // that answers a CONFCRC precedes the reply to a LISTCOLLECT sent right after it.
    std::uint64_t listReplies = 0;
    std::string confChkAtList;
    // The LISTCOLLECT commands sent on this connection (the collector answers its commands in
    // order: the reply to the nth is the nth list reply), and the collector's answers to COLLECT
    // commands that were not a STATUS ("Collect ko - collector not configured", "Collect Run ko",
    // ...): how many came, and the last one.
    std::uint64_t listsSent = 0;
    std::uint64_t collectAnswers = 0;
    std::string lastCollectAnswer;
};
