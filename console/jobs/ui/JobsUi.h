#pragma once
// Start-up registration of the jobs views (CJobLog for the item "Jobs",
// SchedulerView for the item "Scheduler").
// UI thread, before the first login.

namespace JobsUi {
void Install();
}
