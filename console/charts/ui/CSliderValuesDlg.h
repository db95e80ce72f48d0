#pragma once
// "Slider Values": a modeless window listing the values of one graph of a
// chart in the column under the cursor, with their count, smallest and
// largest; Copy puts the selected lines on the clipboard. It removes itself
// from its chart when it closes. UI thread only.

#include <QDialog>

#include <functional>

class CViewChartDrv;
struct ChartGraph;
class QComboBox;
class QLineEdit;
class QListWidget;

class CSliderValuesDlg : public QDialog {
    Q_OBJECT
public:
    CSliderValuesDlg(CViewChartDrv& chart, ChartGraph* graph, QWidget* parent = nullptr);
    ~CSliderValuesDlg() override;
    // Called once when the window closes (its chart slot is freed).
    void SetUnregister(std::function<void()> unregister) { m_unregister = std::move(unregister); }
    void FillGraphs();
    void ShowValues();
    // The selected lines joined with "\r\n" (none after the last), also put on the clipboard.
    QString Copy();

    QComboBox* GraphBox() const { return m_graphBox; }
    QListWidget* Values() const { return m_values; }
    QLineEdit* Field(int index) const { return m_fields[index]; }   // Min, Max, From, To, Count

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void done(int result) override;

private:
    void Unregister();

    CViewChartDrv& m_chart;
    ChartGraph* m_graph;
    QComboBox* m_graphBox;
    QLineEdit* m_fields[5];
    QListWidget* m_values;
    std::function<void()> m_unregister;
};
