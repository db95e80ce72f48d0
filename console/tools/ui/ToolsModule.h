#pragma once
// Start-up registration of the Tools module: its navigation view
// (CMainToolsView) and the program folder that stored tool paths are
// relative to. UI thread, before the first login.

namespace ToolsModule {
void Install();
}
