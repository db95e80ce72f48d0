#pragma once
// "Report Generation": the modal progress dialog of an interactive report
// generation. Polls the generator every 200 ms; ends with 1 when the
// generation has finished, 17405 on Stop, 2 on Cancel (also Esc). GUI thread.

#include "console/reports/ReportGeneration.h"

#include <QDialog>

#include <string>
#include <vector>

class QLineEdit;
class QTimer;

// The end of an interactive generation, for the view to present.
struct InteractiveGeneration {
    bool started = false;                    // false: refused (busy, bad name); see messages
    ReportGenerator::Outcome outcome = ReportGenerator::Outcome::Removed;
    std::vector<std::string> messages;       // to show in OK boxes, in order
};

class CReportGenerationDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kStopResult = 17405;
    static constexpr int kCancelResult = 2;
    static constexpr int kFinishedResult = 1;

    CReportGenerationDlg(const ReportGenerator& generator, QWidget* parent = nullptr);

    // Starts a generation of `definition`, shows the dialog modally until it ends (finished, Stop or
    // Cancel) and ends the generation accordingly.
    static InteractiveGeneration Generate(QWidget* parent, GodNode& definition, const ReportGenerator::Options& options);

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
