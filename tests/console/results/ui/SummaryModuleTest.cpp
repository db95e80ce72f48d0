// The summaries module registers its view, the chart list's New (the View
// Graph dialog) and the writer of mapped summary results.
#include "console/charts/ui/CViewChart.h"
#include "console/frame/ui/NavViewRegistry.h"
#include "console/results/SummaryRun.h"
#include "console/results/ui/SummaryModule.h"

#include <gtest/gtest.h>

TEST(SummaryModule, InstallRegistersTheViewAndTheMappingWriter)
{
    SetSummaryMappingWriter({});
    TupleList mapped;
    mapped.SetMapped(true);
    EXPECT_FALSE(AnalysableTuples(mapped).IsMapped()) << "no writer: the mapped results cannot be made";
    SummaryModule::Install();
    EXPECT_TRUE(IsNavViewRegistered("CSummary"));
    EXPECT_TRUE(static_cast<bool>(GetSummaryMappingWriter()));
    EXPECT_TRUE(AnalysableTuples(mapped).IsMapped());
    SetSummaryMappingWriter({});
    CViewChart::SetNewChartHandler({});
    UnregisterNavView("CSummary");
}
