#pragma once
// "Advanced Multi Symbol Line Settings": the interval editor of the Bubble
// settings without automatic splitting, starting in symbol mode. UI thread only.

#include "console/reports/ui/CAdvancedBubbleDlg.h"

class CAdvancedMultiSymbolDlg : public CAdvancedBubbleDlg {
    Q_OBJECT
public:
    CAdvancedMultiSymbolDlg(std::vector<SubdivInterval> intervals, std::string installPath,
                            QWidget* parent = nullptr);
};
