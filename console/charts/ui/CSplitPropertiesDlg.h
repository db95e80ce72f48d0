#pragma once
// "Split Properties": the time shift of a split relative to split 1 and the
// value range of a Decimal split; read-only for a profile that may not change
// the chart. UI thread only.

#include <QDialog>

class CViewChartDrv;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QRadioButton;

class CSplitPropertiesDlg : public QDialog {
    Q_OBJECT
public:
    CSplitPropertiesDlg(CViewChartDrv& chart, QWidget* parent = nullptr);
    void SelectSplit(int split);
    // "Apply to Split"; false when the values were refused.
    bool Apply();

    QListWidget* SplitList() const { return m_splits; }
    QListWidget* GraphList() const { return m_graphs; }
    QCheckBox* ShiftBox() const { return m_shift; }
    QLineEdit* ValueEdit() const { return m_value; }
    QComboBox* UnitBox() const { return m_unit; }
    QRadioButton* AutoFit() const { return m_autoFit; }
    QRadioButton* Range() const { return m_range; }
    QLineEdit* MinEdit() const { return m_min; }
    QLineEdit* MaxEdit() const { return m_max; }

private:
    void OnSplitSelect();
    void FillSplit();
    void OnAutoFit();
    void OnRange();
    int Selected() const;

    CViewChartDrv& m_chart;
    QListWidget* m_splits;
    QListWidget* m_graphs;
    QCheckBox* m_shift;
    QLineEdit* m_value;
    QComboBox* m_unit;
    QRadioButton* m_autoFit;
    QRadioButton* m_range;
    QLineEdit* m_min;
    QLineEdit* m_max;
    bool m_mayChange = true;  // the acting profile may change the chart
};
