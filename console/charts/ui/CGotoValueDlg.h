#pragma once
// "Goto Specific Value": searches a graph of a chart for a decimal value or
// an IPv4 address and moves the chart to it; stays open until Cancel. UI thread only.

#include <QDialog>

#include <cstdint>

class CViewChartDrv;
class QLineEdit;

class CGotoValueDlg : public QDialog {
    Q_OBJECT
public:
    CGotoValueDlg(CViewChartDrv& chart, int graph, bool decimalMode, QWidget* parent = nullptr);
    // Reads the field of the mode and searches; false when the field holds no value.
    bool Goto();
    QLineEdit* DecimalEdit() const { return m_decimal; }
    QLineEdit* AddressEdit() const { return m_address; }

private:
    CViewChartDrv& m_chart;
    int m_graph;
    bool m_decimalMode;
    QLineEdit* m_decimal;
    QLineEdit* m_address;
};
