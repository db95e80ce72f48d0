#pragma once
// The Summary command of the views with result tabs (the filter-definition
// view, the query view): the Summary dialog over the capture set of the
// current result, the analysis behind the "Summary" progress dialog, and the
// result shown in a new tab of the summaries view. GUI thread only.

#include <cstdint>
#include <string>

class CaptureSet;
class CSummary;
class QWidget;

// The command id of "save a result as a new saved summary" (the summaries view's Save As).
inline constexpr int kSaveResultAsSummaryCommand = 112;
// The check every save of a result as a new saved summary makes before it asks for a name or
// writes anything, as the summary list's New does: for a profile that may not add to the list
// of summaries, records the attempt once, shows the refusal and returns true.
bool RefuseResultAsSummary();
// The same check once the summary's name is typed (`name` empty: as above): a profile that may
// not write the summary `name` is refused in words that name it, and the attempt recorded once
// names it too, a Modify Attempt over a summary that exists (a definition of the list or a
// saved result), a Create Attempt otherwise.
bool RefuseResultAsSummary(const std::string& name);

// Shows the summaries view (the navigation item "Summary"); null when the
// console has no main window or the view cannot be shown.
CSummary* ShowSummaryView();
// Runs the Summary command over `set` (`mapped`: the data-mapped view, which
// asks for the stream of a run with several through chooseResultStream).
void RunSummaryCommand(CaptureSet& set, bool mapped, QWidget* parent);
// The Summary dialog over stream `streamIndex` of `set`, already chosen by the
// caller, then the analysis and the summaries view's new tab.
void RunSummaryOfStream(CaptureSet& set, bool mapped, int32_t streamIndex, QWidget* parent);
