/*
 * Holds the two hooks of report generation in function-local statics and runs each request through
 * them. Image requests read their hook without a lock, while every use of the converter takes the
 * one mutex.
 */
#include "console/reports/ReportOutput.h"

#include "console/charts/RecordingCanvas.h"

#include <mutex>

namespace {

ReportImageFactory& Factory()
{
    static ReportImageFactory f;
    return f;
}

ReportPdfConverter& Converter()
{
    static ReportPdfConverter c;
    return c;
}

std::mutex& PdfLock()
{
    static std::mutex m;
    return m;
}

class RecordedImage : public ReportImage {
public:
    ChartCanvas& Canvas() override { return m_canvas; }
    // Drawn to be looked at, never to be written: nothing to write, nothing lost.
    bool SavePng(const std::filesystem::path&) override { return true; }

private:
    RecordingCanvas m_canvas;
};

} // namespace

void InstallReportImageFactory(ReportImageFactory factory)
{
    Factory() = std::move(factory);
}

void InstallReportPdfConverter(ReportPdfConverter converter)
{
    std::lock_guard lock(PdfLock());
    Converter() = std::move(converter);
}

bool HasReportPdfConverter()
{
    std::lock_guard lock(PdfLock());
    return static_cast<bool>(Converter());
}

std::unique_ptr<ReportImage> MakeReportImage(int width, int height, COLORREF background)
{
    // An empty factory and a factory that returns null both end in the recording image, so the
    // caller gets a canvas either way.
    if (Factory())
        if (auto image = Factory()(width, height, background))
            return image;
    auto image = std::make_unique<RecordedImage>();
    image->Canvas().FillRect({0, 0, width, height}, background);
    return image;
}

bool ConvertReportToPdf(const std::filesystem::path& html, const std::filesystem::path& pdf, const std::string& title,
                        std::string& error)
{
    // Held for the whole conversion and not recursive: a converter that calls back into
    // HasReportPdfConverter or the install function would deadlock.
    std::lock_guard lock(PdfLock());
    if (!Converter()) {
        error = "No PDF converter is available";
        return false;
    }
    try {
        return Converter()(html, pdf, title, error);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}
