#pragma once
// SetMainStatusText: every writer of the main frame's status bar goes through
// it. Pane 0 shows the title of the shown item (and the last tooltip), pane 1
// the last history entry. The console installs a sink that reaches the main
// frame on the GUI thread without waiting for it, so any thread may call it.

#include <functional>
#include <string>

using MainStatusSink = std::function<void(const std::string& text, int pane, int style)>;

// Sets the text of a status pane; nothing happens while no sink is installed.
void SetMainStatusText(const std::string& text, int pane, int style = 0);
// Installs the sink (empty to remove it). Returns the previous one.
MainStatusSink InstallMainStatusSink(MainStatusSink sink);
