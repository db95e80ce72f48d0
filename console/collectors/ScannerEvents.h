#pragma once
// Signalling one of a collector entry's events, as the poller's receive
// thread, its consumers and its reload waits do. Inline: the receive thread
// signals for every message it queues. Used by the poller's own files only.

#include "common/platform/NamedSync.h"

#include <memory>

namespace scanner_events {

inline void Signal(const std::shared_ptr<NamedEvent>& event)
{
    if (event)
        event->set();
}

}  // namespace scanner_events
