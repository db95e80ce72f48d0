/*
 * Holds the table of chart scales, ordered from the finest step to the coarsest, and cuts a time
 * down to the start of its column on the local wall clock.
 */
#include "console/charts/ChartScale.h"

#include <ctime>


const ChartScale kChartScales[kChartScaleCount] = {
    {1, 60, "%Hh%M", "%Hh%M:%S", "Scale:1 secs"},
    {5, 60, "%Hh%M", "%Hh%M:%S", "Scale:5 secs"},
    {10, 60, "%Hh%M", "%Hh%M:%S", "Scale:10 secs"},
    {30, 60, "%Hh%M", "%Hh%M:%S", "Scale:30 secs"},
    {60, 60, "%Hh", "%Hh%M", "Scale:1 mn"},
    {300, 60, "%Hh", "%Hh%M", "Scale:5 mns"},
    {600, 60, "%Hh", "%Hh%M", "Scale:10 mns"},
    {1800, 48, "%a %d %b", "%Hh%M", "Scale:30 mns"},
    {3600, 48, "%a %d %b", "%Hh", "Scale:1 hr"},
    {10800, 48, "%a %d %b", "%Hh", "Scale:3 hrs"},
    {21600, 48, "%a %d %b", "%Hh", "Scale:6 hrs"},
    {43200, 48, "%a %d %b", "%Hh", "Scale:12 hrs"},
    {86400, 48, "%a %d %b", "%a %d %b", "Scale:1 day"},
    {432000, 48, "%b %Y", "%a %d %b", "Scale:5 days"},
    {864000, 48, "%b %Y", "%a %d %b", "Scale:10 days"},
    {2592000, 48, "%b %Y", "%b %Y", "Scale:30 days"},
    {5184000, 48, "%b %Y", "%b %Y", "Scale:60 days"},
    {10368000, 48, "%Y", "%b %Y", "Scale:120 days"},
    {20736000, 48, "%Y", "%b %Y", "Scale:240 days"},
};

int64_t ColumnStart(int64_t t, int64_t step)
{
    if (step <= 0)
        return t;
    // The zone's offset at t: the column is counted on the wall clock.
    const time_t tt = static_cast<time_t>(t);
    struct tm local {};
    const int64_t offset = localtime_r(&tt, &local) ? local.tm_gmtoff : 0;
    const int64_t wall = t + offset;
    int64_t r = wall % step;
    // The remainder of a negative time is negative and is lifted into 0..step-1; in UTC, -1 at
    // step 60 gives 59 and so the start -60.
    if (r < 0)
        r += step;
    // One hour east of UTC, t = 82800 at step 86400 has wall time 86400 and remainder 0, so it
    // starts its own column.
    return t - r;
}
