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
    return m_list && m_list->GetProgressCounters(out);
}

std::function<void(std::stop_token)> SaveResultsProgressDlg::Operation()
{
    return [list = m_list, path = m_path, key = m_setKey](std::stop_token stop) { list->SaveLines(path, key, stop); };
}

void SaveResultsProgressDlg::OnDoneFlag(int done, QString&)
{
    if (done == 1) {
        StopTimer();
        this->done(1);
    }
}
