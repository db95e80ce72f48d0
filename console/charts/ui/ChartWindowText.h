#pragma once
// Texts the files of the chart window share: a chart's bytes as a QString,
// and the button texts of the goto bar while a chart stands and runs.

#include <QString>

#include <string>

namespace chart_window {

// The bytes as UTF-8 text.
inline QString Q(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

inline constexpr char kChartBarTexts[] = "Chart\0Split\0Graph\0Play\0Bookmarks\0Goto\0Goto\0Value\0Value\0";
inline constexpr char kChartBarTextsRunning[] = "Chart\0Split\0Graph\0Pause\0Bookmarks\0Goto\0Goto\0Value\0Value\0";

} // namespace chart_window
