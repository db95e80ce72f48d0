#pragma once
// The Qt side of report generation: chart images on a QImage through
// QPainterCanvas (saved as PNG) and the PDF converter (QTextDocument printed
// on a QPdfWriter, on the generation thread). InstallReportRenderers() puts
// the image factory in place and hooks the PDF host into ModuleServices
// (createPdfHost installs the converter, destroyPdfHost removes it).

#include <filesystem>
#include <string>

// Installs the PNG image factory and the PDF host hooks. Call once at start-up (GUI thread).
void InstallReportRenderers();

// Converts an HTML document into a PDF titled `title`: images are taken relative to the
// document's folder; image maps and scripts are dropped. False with `error` when the PDF could
// not be written. Thread-safe (no shared state).
bool ConvertHtmlToPdf(const std::filesystem::path& html, const std::filesystem::path& pdf, const std::string& title,
                      std::string& error);
