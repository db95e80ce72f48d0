// gatherlyn: the collector. "--headless" runs it without a window; both modes take
// [--workdir DIR] [--interface ADDR] [--verbose] [--queue-limit MIB].
#include <cstdio>
#include <cstring>

#include "collector/Headless.h"
#ifdef GATHERLYN_WITH_TRAY
#include "collector/ui/GatherlynApp.h"
#endif

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--headless") == 0)
            return RunHeadless(argc, argv);
#ifdef GATHERLYN_WITH_TRAY
    return RunGatherlynTray(argc, argv);
#else
    std::fprintf(stderr, "This build has no tray window: run gatherlyn --headless\n");
    return 1;
#endif
}
