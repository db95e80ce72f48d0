#pragma once
// CFilterSelectionDlg: "Filter selection", the choice of one capture stream
// of a result that holds streams of several log formats. The log formats
// that produced records are offered by name; the answer is the index of the
// first stream of the chosen one. With a single log format (or fewer than
// two with records) the dialog ends at once with OK. GUI thread only.

#include "console/datamapping/FilterSelection.h"

#include <QDialog>

class CaptureSet;
class QComboBox;

class CFilterSelectionDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 470 };

    explicit CFilterSelectionDlg(const CaptureSet& captures, QWidget* parent = nullptr);

    // Runs the dialog; returns Accepted at once when there is nothing to choose.
    int exec() override;
    // The chosen stream's index; -1 when no stream has records.
    int32_t GetSelection() const { return m_selection; }
    QComboBox* FilterBox() const { return m_filterBox; }

public slots:
    void OnSelChangeFilter();

private:
    bool OnInitDialog();   // false: the dialog ends at once

    const CaptureSet& m_captures;
    int32_t m_selection = 0;
    FilterSelectionChoices m_choices;
    QComboBox* m_filterBox = nullptr;
};
