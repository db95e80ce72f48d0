#pragma once
// The capture of one analysis run (a filter applied to a log, a signature, a
// query, a live collect, a job step): one CaptureStream per log format that the
// run applies, up to 128, numbered 1, 2, 3 in the order they are added. Created
// and owned by the view, job or runner that makes the run; filled by the run's
// thread; read after the run by the analyzer, the field-result list, the result
// grid, View Graph and the summary saving.
//
// Life: constructed -> Start (registered in CaptureSetRegistry, new serial) ->
// AddStream ... -> events on the run's thread -> CloseFiles -> Clear (files
// deleted, streams freed, unregistered). A cleared set may be started again.
// Destroying a set clears it.
//
// Files go to tmp/ under the set's result folder, which defaults to the one the
// console sets at start-up (SetDefaultResultFolder). With no result folder the
// set writes nothing: AddStream refuses.
//
// Not thread-safe: one owner thread at a time (the run's thread while it runs).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/platform/FileOps.h"
#include "console/results/CaptureStream.h"

struct LogFormat;

class CaptureSet {
public:
    static constexpr int32_t kMaxStreams = 128;
    static constexpr size_t kMaxDisplayName = 131;

    CaptureSet();
    virtual ~CaptureSet();
    CaptureSet(const CaptureSet&) = delete;
    CaptureSet& operator=(const CaptureSet&) = delete;

    // The result folder new sets use (the console's "ResultPath"); thread-safe.
    static void SetDefaultResultFolder(const std::filesystem::path& folder);
    static std::filesystem::path DefaultResultFolder();
    // This set's result folder, for the streams added from now on.
    void SetResultFolder(const std::filesystem::path& folder) { m_resultFolder = folder; }
    const std::filesystem::path& ResultFolder() const { return m_resultFolder; }

    // Begins a run: takes the next run serial, registers the set (once), keeps
    // the display name (cut to 131 characters), numbers streams from 1 again.
    // Always true.
    bool Start(const char* displayName);

    // Adds a stream for `format` (copied). Null when the format is null, the set
    // holds 128 streams, the format has more than 128 fields, there is no result
    // folder, or a file cannot be created (LastError() says which); a number is
    // used up even then. With `graphs` the stream writes graph value files.
    CaptureStream* AddStream(const LogFormat* format, bool graphs);

    // Stores the source name in every stream of the set.
    void SetSourceName(const std::string& name);
    // UnmapFiles and CloseFile on every stream.
    void CloseFiles();
    // Closes and deletes every stream's files, frees the streams and leaves the
    // registry. Nothing to the registry when the set is not registered.
    void Clear();

    int32_t StreamCount() const { return static_cast<int32_t>(m_streams.size()); }
    // Stream i (0-based, in the order added); null out of range.
    CaptureStream* Stream(int32_t i) const;
    const std::string& DisplayName() const { return m_displayName; }
    int32_t RunSerial() const { return m_serial; }
    bool HasGraphs() const { return m_graphs; }
    // Why the last AddStream returned null.
    const std::string& LastError() const { return m_lastError; }

    // The log file or source the run reads, filled by the owner.
    void SetSourceText(const std::string& text) { m_sourceText = text; }
    const std::string& SourceText() const { return m_sourceText; }

    // The log files the result was read from, as the tab or view that shows the result gives them:
    // each is one of the ProtectedFiles (no named output replaces it) until Clear(), and an output
    // made from the result names it when refused. A path that names nothing is kept as a path.
    void KeepSourceFile(const std::filesystem::path& file);
    const std::vector<std::filesystem::path>& SourceFiles() const { return m_sourceFiles; }

    // The filter-conditions dialog a query view attaches to the set of a result
    // tab, with the mode it was last opened in. The set owns it and destroys it
    // with itself; it never calls it otherwise.
    void AttachConditionsDialog(std::shared_ptr<void> dialog) { m_conditionsDialog = std::move(dialog); }
    const std::shared_ptr<void>& ConditionsDialog() const { return m_conditionsDialog; }
    void SetConditionsMode(int32_t mode) { m_conditionsMode = mode; }
    int32_t ConditionsMode() const { return m_conditionsMode; }

private:
    friend class CaptureSetRegistry;
    void SetDisplayName(const std::string& name) { m_displayName = name; }

    std::vector<std::unique_ptr<CaptureStream>> m_streams;
    std::string m_displayName;
    int32_t m_streamCounter = 0;
    int32_t m_serial = 0;
    std::shared_ptr<void> m_conditionsDialog;
    bool m_graphs = false;
    std::string m_sourceText;
    std::vector<std::filesystem::path> m_sourceFiles;
    std::vector<ProtectedFiles::Hold> m_sourceHolds;
    int32_t m_conditionsMode = 0;
    std::filesystem::path m_resultFolder;
    std::string m_lastError;
};
