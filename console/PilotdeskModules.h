// Registration of every console module, shared by the program and the tests that run it whole.
#pragma once

// The module views shown by the navigation tree, one line per view class:
//     RegisterNavView<CLogView>("CLogView");
// Items whose class is not registered show their module's intro page. Call once, after the
// application object exists.
void RegisterModuleViews();
