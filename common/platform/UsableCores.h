#pragma once
// How many cores the calling thread may run on: those of its affinity mask
// (a program started pinned, or in a container given a set of cores), else
// the machine's; at least 1. Asked anew at each call. Thread-safe.

unsigned UsableCores();
