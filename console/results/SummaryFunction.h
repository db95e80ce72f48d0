#pragma once
// Summary functions: the reduction of the values of one field, or of a key of
// several fields, over the events of a run to a small table of rows (counts,
// minima, maxima, averages, sums, squares, roots, tops, first and last values,
// count rates), written as a result-set file.
// A SummaryFunction is used by one thread at a time; it is move-only.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/results/CaptureMarks.h"
#include "console/results/SummaryFunctionKinds.h"
#include "console/results/TypedValue.h"
#include "console/results/count/CountChoices.h"

// One row of results: key (bytes for text and byte keys, else a 32-bit word),
// result word, first and last event time.
struct SummaryResultRow {
    std::string keyBytes;
    int32_t key = 0;
    int32_t result = 0;
    int32_t first = 0;
    int32_t last = 0;
};

class SummaryFunction {
public:
    SummaryFunction();
    virtual ~SummaryFunction();
    SummaryFunction(const SummaryFunction&) = delete;
    SummaryFunction& operator=(const SummaryFunction&) = delete;
    SummaryFunction(SummaryFunction&&) noexcept;
    SummaryFunction& operator=(SummaryFunction&&) noexcept;

    // Prepares the function for `valueType`. False when the function does not
    // take that type or refuses the parameters; it then has no code, takes no
    // values and writes nothing. `basePath` names the dictionary of value type
    // 23 (without ".idx"/".str"); `fixedText` is the text of value type 20.
    // With `keepRows`, VALUE, LENGTH, SQUARE and ROOT keep a row per value.
    bool Setup(const std::string& name, int32_t valueType, const std::vector<TypedValue>& parameters,
               const std::string& basePath = {}, bool keepRows = false,
               const std::string& fixedText = {});

    // Adds one event's value; returns the current result word afterwards (for
    // LAST the current key). Values come in event order.
    int32_t AddValue(int32_t value, int32_t time);
    // Same for value types 0 and 22 (`length` bytes); for the other value
    // types `value` points at the 32-bit value and `length` is 0.
    int32_t AddValue(const void* value, int32_t length, int32_t time);

    // Adds the values of `count` records laid out `stride` bytes apart, with
    // the same outcome as AddValue called for each record in turn: a record's
    // time is the little-endian word at byte `timeOffset`; its value is the
    // word at `offsets[0]` when `fields` is 1, else the `fields` words at
    // `offsets` one after the other as one byte key. COUNT takes whole groups
    // of records at a time here, and with `threads` above 1 counts on that
    // many threads (its keys then split by hash, one share per thread); the
    // call returns when every record is counted.
    void AddRecords(const void* records, size_t count, size_t stride, size_t timeOffset, const size_t* offsets,
                    size_t fields, unsigned threads = 1);
    // Copies the records from number `from` on, `bytes` of them, to `to`;
    // returns the bytes copied, fewer where the records end.
    using RecordReader = std::function<size_t(size_t from, size_t bytes, void* to)>;
    // Like AddRecords over `count` records that `read` gives on demand, each
    // of `threads` threads reading a slice of them, for COUNT over one to
    // four fields: keys few enough are counted by each thread in a table of
    // its own (CountsReadApart); more keys, once the table is split over the
    // threads, are partitioned over them as they are read. Counts every
    // record `read` gives (a slice ends where a read comes back short: the
    // caller then ends its run). Keys that turn out too many to count apart
    // are counted the other ways from the next call on. Returns the records
    // counted, or -1 when the function does not count this way now: nothing
    // was read, and the caller reads the records and hands them to
    // AddRecords.
    int64_t AddReadRecords(const RecordReader& read, size_t count, size_t stride, size_t timeOffset,
                           const size_t* offsets, size_t fields, unsigned threads);
    // The records AddRecords is expected to receive in all (a capture file's
    // record count; 0, the default, when not known): COUNT chooses its way of
    // counting by it. Kept over Setup; changes no result.
    void SetExpectedRecords(int64_t records);
    // The threads, of `available`, that COUNT is best given for the records
    // still to come (SetExpectedRecords), judged by the keys the records so
    // far brought (SummaryCountGainsFromThreads): `available` or 1. 1 for any
    // other function, and for a COUNT that counts on one thread only (texts,
    // keys of unequal lengths).
    unsigned CountThreads(unsigned available) const;
    // Whether the records still to come of a COUNT over `fields` fields are
    // read and counted apart, a slice of the file on each thread
    // (AddReadRecords): keys the whole file is expected to bring few enough
    // for a table per thread (2^19 keys of one field, 2^16 of two to four
    // fields). Each thread then reads its slice into its own cache and counts
    // it in a table of its own, so that more threads read and count more at
    // once.
    bool CountsReadApart(size_t fields) const;

    // Whether the mark words the function gets (value_marks) are the marks:
    // the capture has a held list, whose words equal to a mark that are not
    // one come through AddKindedValue. A Decimal -1 is then a value not
    // found, which MIN to TOPMIN leave out. False by default (a capture
    // written before held lists: its Decimal -1 is the number -1); kept over
    // Setup.
    void SetMarksKnown(bool known);
    // Adds one event's value whose word equals a mark but is of `kind`
    // (value_marks::kHeldValue: the value itself, counted and summed as
    // such; kOutOfRange: a hexadecimal value past 32 bits, left out as out
    // of range and counted by COUNT under a key of its own).
    int32_t AddKindedValue(int32_t value, int32_t kind, int32_t time);
    // Adds one event's key of `fields` words at `key` (as AddRecords makes
    // it), some of which equal a mark but are of the kinds `kinds` (one a
    // field, value_marks::kMark for a word that is what it says): COUNT
    // counts it under a key of its own, whose rows' kinds ResultNotes gives
    // (the entry's field is the key's field).
    int32_t AddKindedKey(const void* key, size_t fields, const int32_t* kinds, int32_t time);

    // The current result word; for a result held as bytes (VALUE and FIRST of
    // texts) its first four bytes, little-endian, zero-padded.
    int32_t GetResult() const;
    // The result of SUM or AVERAGE in double precision, as the held list
    // keeps it (the result word is a float of 7 digits); 0 before a value is
    // taken and for the other functions.
    double GetExactResult() const;

    // Writes the rows at the file's position. False when the function has no
    // code, when a per-event or whole-run function received no value, or when
    // a write fails (rows written before the failure stay).
    bool WriteResults(std::FILE* file) const;

    SummaryFunctionKind GetCode() const;
    const std::string& GetName() const;
    int32_t GetValueType() const;
    int64_t GetValueCount() const;
    // The values MIN, MAX, AVERAGE, SUM, SQUARE, ROOT, TOPMAX and TOPMIN
    // left out: decimal numbers beyond 32 bits (kept as kDecimalOutOfRange),
    // hexadecimal values beyond 32 bits or not found (-1). Their rows hold
    // the others only (SQUARE and ROOT have no row for a value left out),
    // and the first word of a MIN, MAX, AVERAGE or SUM row is the number of
    // values taken. 0 for the other functions.
    int64_t GetLeftOutCount() const;
    // Of those, the values left out as out of range (value_marks::
    // kLeftOutOfRange), as not found (kLeftNotFound), or as either, where
    // the capture cannot tell (kLeftUnknown).
    int64_t GetLeftOutCount(int32_t kind) const;
    // What the rows WriteResults wrote last cannot say themselves, as the
    // entries of the result's held list (value_marks): the kinds of key words
    // equal to a mark that are not one, the values left out, and the exact
    // result of SUM and AVERAGE.
    std::vector<value_marks::Entry> ResultNotes() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
