#pragma once
// Registers the summaries module with the console: the summaries view and the
// View Graph dialog behind the chart list's New.

namespace SummaryModule {
void Install();
}
