#pragma once
// The command id that an action of the main frame carries (toolbar buttons,
// menu entries, accelerators): the property that holds it and its reader.
// GUI thread only.

#include <QAction>
#include <QVariant>

namespace main_frame {

inline constexpr const char* kCommandProperty = "tessCommand";

// The command id of `action`, 0 for none.
inline int CommandOf(const QAction* action)
{
    return action ? action->property(kCommandProperty).toInt() : 0;
}

} // namespace main_frame
