#pragma once
// What the filter-definition view's pages share: the hooks of the apply loop,
// its message caption and warnings, the focus test of its lists and the
// configuration's "Logs" tree. GUI thread only.

#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "console/logs/ui/CLogView.h"

#include <QWidget>

#include <string>

namespace log_view {

inline CLogView::ResultHooks& Hooks()
{
    static CLogView::ResultHooks hooks;
    return hooks;
}

inline constexpr const char* kCaption = "Tessaron";

// Focus test that also holds while the window is not the active one.
inline bool HasViewFocus(const QWidget* w)
{
    return w != nullptr && (w->hasFocus() || (w->window() != nullptr && w->window()->focusWidget() == w));
}

inline void warn(const std::string& text) { promptMessage(kCaption, text, PromptIcon::Warning); }

inline GodNode* LogsTree()
{
    return g_god.find_child("Logs");
}

}  // namespace log_view
