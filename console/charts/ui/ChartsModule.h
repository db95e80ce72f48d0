#pragma once
// Registers the charts module with the console: the chart window, the graph
// list, the charts intro page and the frame's "Profile" command.

namespace ChartsModule {
void Install();
}
