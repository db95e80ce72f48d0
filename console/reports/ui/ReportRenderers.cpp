#include "console/reports/ui/ReportRenderers.h"

#include "console/charts/ui/QPainterCanvas.h"
#include "console/frame/ModuleServices.h"
#include "console/reports/ReportOutput.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QThread>
#include <QUrl>

namespace {

class PngReportImage : public ReportImage {
public:
    PngReportImage(int width, int height, COLORREF background)
        : m_image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32)
    {
        m_image.fill(QPainterCanvas::ToQColor(background));
        m_canvas = std::make_unique<QPainterCanvas>(m_image);
    }
    ChartCanvas& Canvas() override { return *m_canvas; }
    bool SavePng(const std::filesystem::path& path) override
    {
        m_canvas->Flush();
        return m_image.save(QString::fromStdString(path.string()), "PNG");
    }

private:
    QImage m_image;
    std::unique_ptr<QPainterCanvas> m_canvas;
};

} // namespace

namespace {

bool Convert(const std::filesystem::path& html, const std::filesystem::path& pdf, const std::string& title,
             std::string& error)
{
    QFile in(QString::fromStdString(html.string()));
    if (!in.open(QIODevice::ReadOnly)) {
        error = "Cannot read " + html.string();
        return false;
    }
    QString text = QString::fromUtf8(in.readAll());
    // The PDF keeps text and images only.
    static const QRegularExpression script(QStringLiteral("<script\\b.*?</script\\s*>"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression map(QStringLiteral("<map\\b.*?</map\\s*>"),
                                        QRegularExpression::CaseInsensitiveOption
                                            | QRegularExpression::DotMatchesEverythingOption);
    text.remove(script);
    text.remove(map);
    // The page indent of the screen style would squeeze every table cell of the printed copy.
    text.replace(QStringLiteral("text-indent: 10px;"), QString());
    QTextDocument doc;
    doc.setBaseUrl(QUrl::fromLocalFile(QFileInfo(QString::fromStdString(html.string())).absolutePath() + "/"));
    doc.setHtml(text);
    const QString pdfPath = QString::fromStdString(pdf.string());
    {
        QPdfWriter writer(pdfPath);
        writer.setTitle(QString::fromUtf8(title.data(), qsizetype(title.size())));
        writer.setCreator(QStringLiteral("Tessaron"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(96);
        doc.print(&writer);
    }
    if (QFileInfo(pdfPath).size() <= 0) {
        error = "Cannot write " + pdf.string();
        return false;
    }
    return true;
}

} // namespace

bool ConvertHtmlToPdf(const std::filesystem::path& html, const std::filesystem::path& pdf, const std::string& title,
                      std::string& error)
{
    // The text layout starts timers, which need a thread that Qt knows: the conversion runs on a
    // QThread of its own while the calling thread waits.
    bool ok = false;
    std::unique_ptr<QThread> thread(QThread::create([&] { ok = Convert(html, pdf, title, error); }));
    thread->start();
    thread->wait();
    return ok;
}

void InstallReportRenderers()
{
    InstallReportImageFactory([](int width, int height, COLORREF background) -> std::unique_ptr<ReportImage> {
        return std::make_unique<PngReportImage>(width, height, background);
    });
    ModuleServices& m = Modules();
    m.pdfHostExists = [] { return HasReportPdfConverter(); };
    m.createPdfHost = [] { InstallReportPdfConverter(ConvertHtmlToPdf); };
    m.destroyPdfHost = [] { InstallReportPdfConverter(nullptr); };
}
