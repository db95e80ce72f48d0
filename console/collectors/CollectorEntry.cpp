/*
 * Creates the events and semaphores of one collector's connection record, and waits for its
 * receive thread when the record is destroyed.
 */
#include "console/collectors/CollectorEntry.h"

#include "common/platform/NamedSync.h"
#include "console/collectors/ThreadScanner.h"

namespace {

std::shared_ptr<NamedEvent> NewEvent()
{
    return NamedEvent::create("", false, false);
}

ConsumerEvents NewGroup()
{
    return {NewEvent(), NewEvent(), NewEvent()};
}

}  // namespace

CollectorEntry::CollectorEntry()
    : liveEvents(NewGroup()),
      controlEvents(NewGroup()),
      jobEvents(NewGroup()),
      statusWaitEvent(NewEvent()),
      forwardedCollect(NamedSemaphore::create("", 0, static_cast<long>(ThreadScanner::kLiveQueueLimit))),
      forwardedJob(NamedSemaphore::create("", 0, static_cast<long>(ThreadScanner::kForwardQueueLimit))),
      reloadRequested(NewEvent()),
      reloadDone(NewEvent()),
      uploadFailed(NewEvent()),
      linkLost(NewEvent())
{
}

CollectorEntry::~CollectorEntry()
{
    // Destroying a joinable std::thread terminates the program, and joining one never started
    // throws. The join runs before the members are destroyed, so they outlive the thread.
    if (receiveThread.joinable())
        receiveThread.join();
}
