// The console's job engine through the module hooks.

#include "JobTestSupport.h"

#include "console/frame/ModuleServices.h"
#include "console/jobs/JobEngine.h"
#include "console/jobs/JobModule.h"

#include <gtest/gtest.h>

using namespace job_test;

TEST(JobModule, HooksMakeAndFreeTheEngine)
{
    ResetConfig();
    // Stored before the engine is created, because nothing later in the test adds the job that
    // JobExists must find.
    g_god["process"]["Job_List"]["nightly"]["Comment"].set_str("c");
    InstallJobModule();
    EXPECT_EQ(CurrentJobEngine(), nullptr);
    Modules().createJobEngine();
    // Fatal on null, since the next lines dereference the pointer.
    ASSERT_NE(CurrentJobEngine(), nullptr);
    EXPECT_TRUE(CurrentJobEngine()->JobExists("nightly"));
    EXPECT_NE(CurrentJobEngine()->Scheduler(), nullptr);
    EXPECT_FALSE(Modules().isAnyJobRunning());
    Modules().deleteJobEngine();
    EXPECT_EQ(CurrentJobEngine(), nullptr);
    // The hook must still answer false once the engine is gone.
    EXPECT_FALSE(Modules().isAnyJobRunning());
    // Job services and configuration outlive the test, so both are reset.
    JobServices() = JobStepServices{};
    ResetConfig();
}
