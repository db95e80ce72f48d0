#pragma once
// Start-up registration of the jobs views (CProcessView for the item
// "Process", CJobLog for "Jobs", SchedulerView for "Scheduler").
// UI thread, before the first login.

namespace JobsUi {
void Install();
}
