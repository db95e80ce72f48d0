#pragma once
// Registers the summaries module with the console: the summaries view and the
// View Graph dialog behind the chart list's New.

class CaptureSet;
class QWidget;

namespace SummaryModule {
void Install();
// The View Graph dialog over a captured result (what the live collects and the
// signatures view offer); with `runMode` 1 (a live collect) View starts the new
// chart running, following the data as it arrives.
void ShowViewGraphOf(CaptureSet& set, QWidget* parent, int runMode);
}
