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
    // Pictures are named relative to the document's folder. Printing works on a copy of the
    // document that has no base address, so each name becomes the full address of its file.
    const QUrl base = QUrl::fromLocalFile(QFileInfo(QString::fromStdString(html.string())).absolutePath() + "/");
    static const QRegularExpression source(QStringLiteral("(<img\\b[^>]*?\\bsrc\\s*=\\s*)(['\"])([^'\"]*)\\2"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString resolved;
    qsizetype done = 0;
    for (auto it = source.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QUrl name(m.captured(3));
        const QString full = name.isRelative() ? base.resolved(name).toString(QUrl::FullyEncoded) : m.captured(3);
        resolved += text.mid(done, m.capturedStart(0) - done);
        resolved += m.captured(1) + m.captured(2) + full.toHtmlEscaped() + m.captured(2);
        done = m.capturedEnd(0);
    }
    resolved += text.mid(done);
    text = resolved;
    QTextDocument doc;
    doc.setBaseUrl(base);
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
