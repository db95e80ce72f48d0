#pragma once
// WorkerProgressDlg: a text search in the lines of a run, forward or backward,
// behind a progress dialog. DoModal: 1 found, -1 not found, 2 cancelled.

#include "console/frame/ui/ProgressDlgBase.h"

#include <string>

class WorkerProgressDlg : public ProgressDlgBase {
    Q_OBJECT
public:
    // `mode`: the find dialog's mode bits, plus 32 for a repeated search.
    WorkerProgressDlg(std::string text, int mode, HitLineOperations* list, QWidget* parent = nullptr);

    void SetBackward(bool backward) { m_backward = backward; }
    // Search from the first row (forward) or the last row (backward).
    void SetEdge(bool edge) { m_edge = edge; }

protected:
    bool ObtainCounters(ProgressCounterRefs& out) override;
    std::function<void(std::stop_token)> Operation() override;
    void OnDoneFlag(int done, QString& counter) override;

private:
    const std::string m_text;
    const int m_mode;
    HitLineOperations* m_list;
    bool m_backward = false;
    bool m_edge = false;
};
