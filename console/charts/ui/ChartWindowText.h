#pragma once
// Texts the files of the chart window share: the button texts of the goto bar while a chart stands and runs.

namespace chart_window {

inline constexpr char kChartBarTexts[] = "Chart\0Split\0Graph\0Play\0Bookmarks\0Goto\0Goto\0Value\0Value\0";
inline constexpr char kChartBarTextsRunning[] = "Chart\0Split\0Graph\0Pause\0Bookmarks\0Goto\0Goto\0Value\0Value\0";

} // namespace chart_window
