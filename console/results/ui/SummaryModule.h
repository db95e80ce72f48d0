#pragma once
// Registers the summaries module with the console: the summaries view and the
// View Graph dialog behind the chart list's New.

class CaptureSet;
class QWidget;

namespace SummaryModule {
void Install();
// The View Graph dialog over a captured result (what the live collects and the
// signatures view offer).
void ShowViewGraphOf(CaptureSet& set, QWidget* parent);
}
