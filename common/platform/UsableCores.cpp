/*
 * Counts the cores in the scheduler's affinity mask, else uses hardware_concurrency, raising its
 * possible 0 to 1.
 */
#include "common/platform/UsableCores.h"

#include <algorithm>
#include <thread>

#include <sched.h>

unsigned UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return unsigned(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}
