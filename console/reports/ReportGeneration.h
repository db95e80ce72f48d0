#pragma once
// Generation of a report folder from a report definition: report.ini, the
// filled page templates, the logo, the index page, one or more pages per item
// through the page writers, and the PDF copy. One generation runs at a time in
// the process; each has its own context (no process-wide state besides the
// "one at a time" flag). The generator is driven by one thread (the GUI thread
// behind the progress dialog, or a job's thread); the work runs on a
// std::jthread of its own.

#include "common/config/GodNode.h"
#include "console/reports/ReportDefinition.h"
#include "console/reports/ReportOutput.h"
#include "console/reports/ReportSummary.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

// The status record of a "Generate Report" job step. State: 0 running, 1 stop
// asked (pages kept), 2 finished; any other value discards the result.
// Thread-safe.
struct ReportJobStatus {
    std::atomic<int32_t> state{0};
    std::atomic<int32_t> progress{0};
    void SetText(std::string text)
    {
        std::lock_guard lock(m_lock);
        m_text = std::move(text);
    }
    std::string Text() const
    {
        std::lock_guard lock(m_lock);
        return m_text;
    }

private:
    mutable std::mutex m_lock;
    std::string m_text;
};

// The state of one generation, used by the generation thread and its page writers only.
struct ReportGenContext {
    AppearanceSettings appearance;
    std::string installPath;
    std::string login;
    std::filesystem::path folder;
    std::string head;
    std::string foot;
    std::ofstream indexFile;
    bool indexOpen = false;
    bool manyPages = false;
    bool lastItem = false;
    bool logoPending = false;
    std::string logoHtml;
    std::optional<std::string> pdfText;
    ReportJobStatus* job = nullptr;
    std::stop_token stop;
    std::atomic<uint32_t> page{0};
    std::vector<std::string> messages;   // for the GUI thread after the wait
    std::string jobError;                // the first failure of a job run
    SummaryValueFormatter formatter{std::string()};

    explicit ReportGenContext(std::string install) : installPath(install), formatter(std::move(install)) {}

    // Records a failure: the job's text, or a message for the interactive caller.
    void Fail(const std::string& text);
};

// Options of the page frame that a writer may need.
struct PageFrameOptions {
    std::string warning;          // a line after the header (diagram truncation)
    bool blankPageLine = false;   // "<center> <span ..." (bubble pages)
    bool forceNext = false;       // a Next link even on the last item (more pages follow)
    bool moreOwnPages = false;    // this writer writes more pages after this one
};

// Writes one page: index line, the page file with logo, head, header, navigation, body and foot,
// and the item's title and body in the PDF text. Returns the page number, or 0 when the page file could not be
// written (the page counter has still advanced).
uint32_t ReportPageFrame(ReportGenContext& ctx, const GodNode& item, const std::string& body,
                         const PageFrameOptions& options = {});

// The writers: true on success. Notes, Picture/Logo, Table and Diagram items.
bool WriteNotesPage(ReportGenContext& ctx, const GodNode& item, uint32_t itemNumber);
bool WritePicturePage(ReportGenContext& ctx, const GodNode& item, uint32_t itemNumber);
bool WriteTableItem(ReportGenContext& ctx, const GodNode& item);
bool WriteDiagramItem(ReportGenContext& ctx, const GodNode& item, uint32_t itemNumber);

// Writes the picture `file` of a chart into the report's folder. False, the generation failed
// with "Error writing file : " and the picture's path, when it cannot be written: no page
// points at a picture that is not there.
bool SaveChartPicture(ReportGenContext& ctx, ReportImage& image, const std::string& file);

// The function text of a "source" ("COUNT(user) from X" gives COUNT).
std::string FunctionText(const std::string& source);

// Copies a picture for a page: regular files of at most 64 MB with a PNG, GIF, JPEG or BMP
// signature only. False when the source is refused or the copy failed; `reason` (may be null)
// then says why ("a named pipe, not a regular file", "No such file or directory", ...).
bool CopyReportPicture(const std::filesystem::path& source, const std::filesystem::path& target,
                       std::string* reason = nullptr);
// Reads a picture under the same rules; false (bytes empty, `reason` set) when refused.
bool ReadReportPicture(const std::filesystem::path& source, std::string& bytes, std::string* reason = nullptr);
// Reads the image an interval of a chart (bubble, multi-symbol line) draws with, under the same
// rules. When it is refused the generation says so, with its path and why (the report is then
// incomplete), and `pageNote` gains the line the chart's pages show under the chart (once per
// path). False (bytes empty) when refused.
bool ReadChartImage(ReportGenContext& ctx, const std::string& path, std::string& bytes, std::string& pageNote);

// One report generation.
class ReportGenerator {
public:
    enum class End { Finished, Stop, Cancel };
    enum class Outcome {
        Shown,      // the new result has taken the report's folder and can be opened
        Removed,    // nothing was made (Cancel, nothing to do, index error); an older result stays
        Failed,     // an item, the PDF copy or the replacing failed: see the messages; an older
                    // result stays as it was
    };
    struct Options {
        std::filesystem::path resultPath;   // <ResultPath>; the report goes to Reports/<name>
        std::string installPath;            // base of the stored ".\" paths
        std::string login;
        ReportJobStatus* job = nullptr;     // job mode when set
    };

    ReportGenerator();
    ~ReportGenerator();   // cancels and joins a generation still running
    ReportGenerator(const ReportGenerator&) = delete;
    ReportGenerator& operator=(const ReportGenerator&) = delete;

    // Prepares a folder of its own beside Reports/<name> (".<name>.new", never listed) with
    // report.ini and starts the thread on `definition` (which gains "last_gen" and "path", the
    // final folder; it must live until Finish has returned). An older result is left as it is.
    // False with `message` when another generation runs ("A report is already being
    // generated."), the name cannot be a folder name or the folder cannot be made.
    bool Start(GodNode& definition, const Options& options, std::string& message);
    // True once the thread has ended its work.
    bool IsFinished() const { return m_finished.load(); }
    // The number of the last page begun.
    uint32_t Page() const { return m_ctx ? m_ctx->page.load() : 0; }
    // Ends the generation: joins the thread (asking it to stop unless `end` is Finished) and
    // closes the index page. Finished without failure, or Stop (after the closing page), puts
    // the new result in the place of the old one; Cancel, nothing to do or any failure drops
    // the new one and leaves the old one whole. Messages for the user are in `messages`: a
    // failure is one message naming the report, what failed (the file and why) and whether
    // the previous result is kept.
    Outcome Finish(End end, std::vector<std::string>& messages);

    // A whole job step: waits for its turn (while the job's state stays 0), generates, polls the
    // status record every second (progress = page, *nextPage = page + 1) and ends by its state.
    static Outcome RunJob(GodNode& definition, const Options& options, std::atomic<int32_t>* nextPage);

    std::filesystem::path Folder() const { return m_folder; }

private:
    void Run(std::stop_token stop, GodNode* definition);
    // Moves the finished new result to Reports/<name>, replacing an older one; false (with
    // `error`) leaves the older one in place.
    bool ReplaceResult(std::string& error);

    std::unique_ptr<ReportGenContext> m_ctx;
    std::filesystem::path m_folder;    // Reports/<name>, where the result ends
    std::filesystem::path m_staging;   // Reports/.<name>.new, where it is made
    std::filesystem::path m_resultPath;
    std::string m_name;
    GodNode* m_definition = nullptr;
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_failed{false};   // an item or the PDF copy failed (interactive)
    bool m_error = false;   // nothing to do, or the index page could not be made
    bool m_owner = false;   // holds the one-at-a-time flag
    std::jthread m_thread;
};

// The message of a second interactive start.
inline constexpr const char* kReportBusyMessage = "A report is already being generated.";
