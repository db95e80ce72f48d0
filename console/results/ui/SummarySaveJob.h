#pragma once
// SummarySaveJob: the Save of the Summary dialog: checks the name, runs the
// analysis (and the data mapping of a mapped tuple set) behind the "Summary"
// progress dialog, then keeps the fresh result as a saved summary. The old
// summary of the name stays until the new one is complete. GUI thread only.

#include "console/results/TupleList.h"

#include <string>

class CaptureSet;

class SummarySaveJob {
public:
    SummarySaveJob(CaptureSet* set, int streamIndex);
    void SetTuples(const TupleList& tuples);
    // True when the summary was saved; every failure has been reported.
    bool Run(const std::string& name, const std::string& comment);
    // CheckNameField, a safe folder name, and no summary definition of that
    // name (letter case ignored): "Summary %s already exists".
    static bool CheckSummaryName(const std::string& name);

private:
    CaptureSet* m_set;
    int m_streamIndex;
    TupleList m_tuples;
};

// Runs the summary analysis of `tuples` over the capture file `capturePath`
// behind the "Summary" progress dialog; true when it completed. A failure is
// reported; a cancel is not.
bool RunSummaryAnalysis(const std::string& capturePath, const TupleList& tuples);
