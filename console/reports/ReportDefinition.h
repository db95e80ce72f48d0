#pragma once
// A report definition as the definition view edits it and the configuration
// stores it under process/Report_List/<name>: the appearance (nine text fonts,
// two background colours), the items, the name, comment and PDF choice.
// Not thread-safe; the stored tree is guarded by its owner ("godlock").

#include "common/config/GodNode.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The index into the nine fonts of a report.
enum AppearanceItem : int {
    kPageHeader = 0,
    kPageFooter = 1,
    kTitle = 2,
    kXAxis = 3,
    kYAxis = 4,
    kDataLabels = 5,
    kTableHeader = 6,
    kTableContent = 7,
    kNoteContent = 8,
    kAppearanceItems = 9,
};

struct FontSetting {
    std::string name = "Times New Roman";
    std::string file = "times.ttf";
    bool bold = false;
    bool italic = false;
    int32_t size = 10;
    int32_t color = 0;   // 0xRRGGBB
    int32_t angle = 0;
};

struct AppearanceSettings {
    std::array<FontSetting, kAppearanceItems> fonts;
    int32_t pageBackground = 0xFFFFFF;
    int32_t diagramBackground = 0xFFFFFF;

    // The defaults: Times New Roman 10 black, the footer Bookman Old Style, the X axis at 45 degrees.
    void Reset();
    // Resets, then takes what `definition`'s "Appearance Settings" holds (an eight-font list
    // skips Data Labels). Never fails: what is missing or of another kind keeps its default.
    void Read(const GodNode& definition);
    // Writes "Appearance Settings" into `definition` (backgrounds, then the nine fonts).
    void Write(GodNode& definition) const;
};

// "report_type" of the definition being edited: 0 none yet, 1 summary results, 2 summary definitions.
extern int g_reportType;

// What the definition view holds. Each item node is owned by its row.
class ReportDefinitionModel {
public:
    AppearanceSettings appearance;
    std::string name;
    std::string comment;
    bool pdf = false;
    std::vector<std::unique_ptr<GodNode>> items;

    // Refused: an overwrite not confirmed; Denied: the maker may not change the definition.
    enum class Outcome { Ok, EmptyName, BadName, EmptyList, NotFound, Refused, Denied };

    // Empties the model for a new definition: default appearance, no items, no PDF, the name
    // "Report-yymmdd-HHMM" of `now`, g_reportType 0.
    void Clear(std::time_t now);
    // The name proposed for a new definition at `now` (local time): "Report-YYMMDD-hhmm".
    static std::string DefaultName(std::time_t now);
    // Loads `reportName` from `reportList` (process/Report_List): NotFound leaves the model
    // cleared; g_reportType takes "report_type", 2 when missing.
    Outcome Load(const GodNode& reportList, const std::string& reportName, std::time_t now);
    // A new definition node built from the model (the name trimmed of blanks), or null with
    // EmptyName / EmptyList.
    std::unique_ptr<GodNode> Build(std::time_t now, Outcome& outcome);
    // Stores the model under its name: EmptyName, BadName (not a usable path name) and
    // EmptyList change nothing; a maker that may not change the definition (a new one: the
    // list) gets Denied before anything is asked or changed (ReportChangeRefusal says why); an
    // existing definition is replaced only when `confirmOverwrite` agrees (else Refused). `wasModify` tells whether one was replaced (history Modify). A
    // replaced definition keeps the rights of its entry; a new one gets those of `maker`, the
    // acting profile (its level on the list, and "superusers" level 2); every node of it the
    // rights of its entry.
    Outcome Save(GodNode& reportList, std::time_t now, const std::function<bool()>& confirmOverwrite,
                 bool& wasModify, const std::string& maker = "superusers");
};

// Why `profile` may not create, change or delete the definition `name` kept in
// process/Report_List of `root`, in words for a message; empty when it may. Nothing is changed.
std::string ReportChangeRefusal(const GodNode& root, const std::string& profile, const std::string& name);

// Deletes the definition `name` of `reportList` (process/Report_List) for `profile`: the refusal's
// words (nothing deleted), or empty when it was deleted or is not there.
std::string DeleteReportDefinition(GodNode& reportList, const std::string& name, const std::string& profile);

// "Content" of report.ini: the items counted by kind ("2 Diagrams, 1 Note, 1 Table").
std::string ReportContentText(const GodNode& definition);

// The store's write of the tree `process` (conf_WriteTreeFile): in the main file and to `path`
// (tsr_job.gcf) atomically; false when it cannot.
bool SaveProcessTree(const GodNode& process, const std::filesystem::path& path);

// Deletes <resultPath>/Reports/<name> with its content. Refuses (false) a name that is no
// single path component or leaves the folder; never follows links; a missing folder is true.
bool RemoveReportResult(const std::filesystem::path& resultPath, const std::string& name);

// <resultPath>/Reports/<name> when the name is usable as a folder name there; nullopt otherwise.
std::optional<std::filesystem::path> ReportResultFolder(const std::filesystem::path& resultPath,
                                                        const std::string& name);
