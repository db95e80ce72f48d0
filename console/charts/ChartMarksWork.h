#pragma once
// The marks of the columns a paint has none of yet, shared out among the
// chart workers (CViewChartDrv::PlanMarks makes it, Paint runs it while it
// draws the frame). Internal to the chart's paint.

#include "console/charts/ChartModel.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

// The marks of the columns a paint has none of, in parts of about equal
// values taken by whichever thread is free.
struct CViewChartDrv::MarksWork {
    struct Job {
        ChartGraph* graph;
        bool decimal;
        DecimalGeometry decimalGeometry;
        DictionaryGeometry dictionaryGeometry;
        std::vector<int> columns;   // whose marks are not known yet
        // A dictionary's rows by id, when they have more values than it has
        // ids (set by the first parts, in slices).
        std::vector<int16_t> rows;
    };
    struct Slice {
        size_t job;
        int64_t from;
        int64_t to;
    };
    struct Part {
        size_t job;
        size_t first;
        size_t last;
    };
    std::vector<Job> jobs;
    std::vector<Slice> slices;
    std::unique_ptr<std::atomic<size_t>[]> slicesLeft;   // per job, not set yet
    std::atomic<size_t> nextSlice{0};
    std::vector<Part> parts;
    std::atomic<size_t> next{0};
    int threads = 0;   // that take parts
    std::function<void(int)> run;
};
