#pragma once
// What report generation draws and converts through, installed by the
// console at start-up: chart images (a canvas that can be saved as PNG) and
// the PDF converter. Without an installed factory the images are drawn on a
// recording canvas and not written (for tests: their save has nothing to
// write); without a converter no PDF is made.
// Install and remove on one thread while no generation runs; the PDF
// conversion itself is serialised by one process-wide lock.

#include "console/charts/ChartCanvas.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// One chart image being drawn.
class ReportImage {
public:
    virtual ~ReportImage() = default;
    virtual ChartCanvas& Canvas() = 0;
    // Writes the image as PNG; false when it cannot be written.
    virtual bool SavePng(const std::filesystem::path& path) = 0;
};

// Makes an image of `width` x `height` pixels filled with `background` (COLORREF).
using ReportImageFactory = std::function<std::unique_ptr<ReportImage>(int width, int height, COLORREF background)>;

// Converts an HTML document (its images referred to relative to its folder) into a PDF with
// `title`; false with `error` set when it failed.
using ReportPdfConverter = std::function<bool(const std::filesystem::path& html, const std::filesystem::path& pdf,
                                              const std::string& title, std::string& error)>;

void InstallReportImageFactory(ReportImageFactory factory);
void InstallReportPdfConverter(ReportPdfConverter converter);
bool HasReportPdfConverter();

// An image from the installed factory, or a recording one.
std::unique_ptr<ReportImage> MakeReportImage(int width, int height, COLORREF background);

// Runs the installed converter under the process-wide PDF lock (one conversion at a time, the
// lock freed on every path). False (error set) without a converter or when it failed.
bool ConvertReportToPdf(const std::filesystem::path& html, const std::filesystem::path& pdf, const std::string& title,
                        std::string& error);
