#pragma once
// SaveResultsProgressDlg: saving the lines of one set of a run to a file,
// behind a progress dialog captioned "Save Results". Cancel stops the save at
// the list's next line. DoModal returns 1 once the lines are saved, -1 as soon
// as the save was refused or failed (after the list's message), 2 for Cancel.

#include "console/frame/ui/ProgressDlgBase.h"

#include <string>

class SaveResultsProgressDlg : public ProgressDlgBase {
    Q_OBJECT
public:
    SaveResultsProgressDlg(std::string path, int setKey, HitLineOperations* list, QWidget* parent = nullptr);

protected:
    bool ObtainCounters(ProgressCounterRefs& out) override;
    std::function<void(std::stop_token)> Operation() override;
    void OnDoneFlag(int done, QString& counter) override;
    bool TotalTwiceAtEnd() const override { return true; }

private:
    const std::string m_path;
    const int m_setKey;
    HitLineOperations* m_list;
};
