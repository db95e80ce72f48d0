#include "console/jobs/ui/JobsUi.h"

#include "console/frame/ui/NavViewRegistry.h"
#include "console/jobs/ui/CJobLog.h"

void JobsUi::Install()
{
    RegisterNavView<CJobLog>("CJobLog");
}
