#pragma once
// The choices COUNT makes from a sample of its records: whether keys of
// several fields go on being counted by sorting or go to hash tables,
// whether the records left are counted on several threads, and whether those
// threads count in a table each or in one table split over them. Each
// estimates the keys the whole file brings from the repeats in the sample.
// Thread-safe: plain functions of their arguments.

#include <cstdint>

// Whether COUNT over several fields goes on counting by sorting after a
// sample of `sampled` records of which `duplicates` repeated a key of the
// sample. With `expectedRecords` known (above 0) the keys the whole file
// brings are estimated (keys taken as drawn evenly from a key space sized by
// the sample's repeats) and sorting goes on when they are at least three in
// four of its records; else when three in four records of the sample brought
// a key of their own.
bool SummaryCountKeepsSorting(uint64_t sampled, uint64_t duplicates, int64_t expectedRecords);

// Whether COUNT of keys of several fields, hashed on several threads from
// the start of the file until `seen` records brought `keys` keys, counts by
// sorting from then on: when more than one record in two brought a key of
// its own, unless the whole file (`expectedRecords`, 0 when not known) is
// expected to bring fewer keys than one for every four records (estimated as
// SummaryCountCountsApart does), which its hash tables hold in far less
// memory than the rows sorting keeps: 10 M records of 1 M keys counted faster
// and in half the memory by hashing, 10 M records of 6.3 M keys faster by
// sorting.
bool SummaryCountSortsAfterHashing(uint64_t seen, uint64_t keys, int64_t expectedRecords);

// Whether COUNT on several threads counts the records left in a table per
// thread (added up at the end) rather than in one table split by hash over
// the threads, after `sampled` records that brought `keys` different keys,
// with `expectedRecords` in all (0 when not known): while the keys the whole
// file is expected to bring (the sample's keys taken as drawn evenly from the
// key space that brings as many; all of the records when the sample repeats
// no key) are at most `limit`: 2^19 for keys of one field, so that a table
// per thread stays within some 24 MB; 2^16 for keys of several fields, whose
// tables per thread, larger for each key, cost more to take in and to add up
// than the split table's lists.
// Nothing sampled yet: yes (the tables are split once they hold more).
bool SummaryCountCountsApart(uint64_t sampled, uint64_t keys, int64_t expectedRecords,
                             uint64_t limit = uint64_t{1} << 19);

// Whether COUNT counts the records left faster on several threads, after
// `sampled` records that brought `keys` different keys, with `expectedRecords`
// in all (0 when not known): when the records still to come are many (2^22),
// or the keys far too many for one core's caches (2^22 keys the whole file is
// expected to bring, estimated as SummaryCountCountsApart does). Fewer
// records are counted as fast on one thread: the threads then only add their
// setting up, their partitions and their memory.
bool SummaryCountGainsFromThreads(uint64_t sampled, uint64_t keys, int64_t expectedRecords);
