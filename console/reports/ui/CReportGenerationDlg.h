#pragma once
// "Report Generation": the modal progress dialog of an interactive report
// generation. Polls the generator every 200 ms; ends with 1 when the
// generation has finished, 17405 on Stop, 2 on Cancel (also Esc). GUI thread.

#include <QDialog>

class QLineEdit;
class QTimer;
class ReportGenerator;

class CReportGenerationDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kStopResult = 17405;
    static constexpr int kCancelResult = 2;
    static constexpr int kFinishedResult = 1;

    CReportGenerationDlg(const ReportGenerator& generator, QWidget* parent = nullptr);

    QString ProgressText() const;
    QString PageLine() const;

public slots:
    void reject() override;   // Cancel and Esc

private:
    void Tick();

    const ReportGenerator& m_generator;
    QLineEdit* m_progress;
    QLineEdit* m_page;
    QTimer* m_timer;
};
