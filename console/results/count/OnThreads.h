#pragma once
// Runs the parts of one piece of COUNT's work at once on threads that stay
// for the next piece: a run over a large capture hands each block's parts to
// them (reading, counting, gathering, sorting), and starting threads for
// every block cost more than the records of many blocks take to count.
// Thread-safe: one caller at a time has the threads that stay; a caller that
// comes meanwhile (or a part that asks for threads itself) starts threads of
// its own for its parts.

#include <cstddef>
#include <functional>

namespace summary_count {

// Runs part(i) once for every i below `parts`, on the calling thread and on
// others at once; returns when all of them have run. The parts must not
// throw, and none may wait for another (two parts may run on one thread, one
// after the other).
void RunOnThreads(size_t parts, const std::function<void(size_t)>& part);

}  // namespace summary_count
