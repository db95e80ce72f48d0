#pragma once
// Installs the collector link in the console: the poller and host status cache
// hooks, the "Collectors" view, and the status-bar line about missing ICMP
// rights. Call once at start-up, before the login. GUI thread.

namespace CollectorsUi {
void Install();
}
