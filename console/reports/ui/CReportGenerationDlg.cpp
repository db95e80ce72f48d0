/*
 * Runs a report generation behind a modal dialog and turns the way the dialog ends into the way
 * the generation ends. Generate() starts the generator and opens the dialog only if that
 * succeeded. While exec() runs, the timer calls Tick(), which reads the generator and updates the
 * two text lines. Stop, Cancel and a finished generation pass different codes to done(), and
 * Generate() maps the code to the End value it gives to Finish().
 */
#include "console/reports/ui/CReportGenerationDlg.h"

#include "console/reports/ReportGeneration.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// The generator is held by reference and must outlive the dialog; Generate() declares it first, so
// it is destroyed last.
CReportGenerationDlg::CReportGenerationDlg(const ReportGenerator& generator, QWidget* parent)
    : QDialog(parent), m_generator(generator)
{
    setWindowTitle(QStringLiteral("Report Generation"));
    auto* layout = new QVBoxLayout(this);
    m_progress = new QLineEdit(QStringLiteral("Please wait..."), this);
    m_progress->setObjectName(QStringLiteral("progress17359"));
    m_progress->setReadOnly(true);
    m_page = new QLineEdit(this);
    m_page->setObjectName(QStringLiteral("page17360"));
    m_page->setReadOnly(true);
    layout->addWidget(m_progress);
    layout->addWidget(m_page);
    auto* buttons = new QHBoxLayout;
    auto* stop = new QPushButton(QStringLiteral("Stop"), this);
    stop->setObjectName(QStringLiteral("stop17405"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel2"));
    buttons->addStretch();
    buttons->addWidget(stop);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    m_timer = new QTimer(this);
    m_timer->setInterval(200);
    connect(m_timer, &QTimer::timeout, this, &CReportGenerationDlg::Tick);
    connect(stop, &QPushButton::clicked, this, [this] {
        m_timer->stop();
        done(kStopResult);
    });
    connect(cancel, &QPushButton::clicked, this, &CReportGenerationDlg::reject);
    m_timer->start();
}

QString CReportGenerationDlg::ProgressText() const
{
    return m_progress->text();
}

QString CReportGenerationDlg::PageLine() const
{
    return m_page->text();
}

// Overridden because QDialog::reject(), which Esc reaches too, would end with 0 instead of
// kCancelResult.
void CReportGenerationDlg::reject()
{
    m_timer->stop();
    done(kCancelResult);
}

void CReportGenerationDlg::Tick()
{
    if (m_generator.IsFinished()) {
        m_timer->stop();
        done(kFinishedResult);
        return;
    }
    if (m_generator.Page() > 0)
        m_progress->setText(QStringLiteral("Generating Report..."));
    // Set on every tick, so "Page # 0" can stand beside "Please wait..." until the first page is
    // counted.
    m_page->setText(QStringLiteral("Page # %1").arg(m_generator.Page()));
}

InteractiveGeneration CReportGenerationDlg::Generate(QWidget* parent, GodNode& definition,
                                                     const ReportGenerator::Options& options)
{
    InteractiveGeneration result;
    ReportGenerator generator;
    std::string message;
    if (!generator.Start(definition, options, message)) {
        result.messages.push_back(message);
        return result;
    }
    result.started = true;
    CReportGenerationDlg dialog(generator, parent);
    const int r = dialog.exec();
    // Any code other than 1 and 17405 counts as Cancel.
    const ReportGenerator::End end = r == kFinishedResult ? ReportGenerator::End::Finished
                                     : r == kStopResult   ? ReportGenerator::End::Stop
                                                          : ReportGenerator::End::Cancel;
    result.outcome = generator.Finish(end, result.messages);
    return result;
}
