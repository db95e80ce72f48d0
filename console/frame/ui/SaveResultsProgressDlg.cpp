#include "console/frame/ui/SaveResultsProgressDlg.h"

SaveResultsProgressDlg::SaveResultsProgressDlg(std::string path, int setKey, HitLineOperations* list,
                                               QWidget* parent)
    : ProgressDlgBase(parent)
    , m_path(std::move(path))
    , m_setKey(setKey)
    , m_list(list)
{
    setWindowTitle(QStringLiteral("Save Results"));
}

bool SaveResultsProgressDlg::ObtainCounters(ProgressCounterRefs& out)
{
    if (!m_list || !m_list->GetProgressCounters(out))
        return false;
    // The flag may still hold the end of an earlier search or save: this save has not ended.
    if (out.done)
        out.done->store(0);
    return true;
}

std::function<void(std::stop_token)> SaveResultsProgressDlg::Operation()
{
    return [list = m_list, path = m_path, key = m_setKey](std::stop_token stop) { list->SaveLines(path, key, stop); };
}

void SaveResultsProgressDlg::OnDoneFlag(int done, QString&)
{
    // A save that was refused or failed (2) ends at once too: it has said why.
    if (done == 1 || done == 2) {
        StopTimer();
        this->done(done == 1 ? 1 : -1);
    }
}
