/*
 * Converts a report definition between its stored node tree and an editable model, and manages the
 * list entries and result folders that belong to it. Load empties the model, then fills it from
 * the entry it finds; Save runs its checks, has Build turn the model into a new node and only then
 * changes the list. The appearance goes along both ways through Read and Write, which use the same
 * keys. The report type travels outside the model, in g_reportType. The functions after the model
 * work straight on the stored tree or the disk and need no loaded model.
 */
#include "console/reports/ReportDefinition.h"

#include "common/config/ConfRights.h"
#include "common/config/ConfigSet.h"
#include "common/platform/FileOps.h"
#include "common/platform/PathName.h"
#include "console/reports/ReportHtml.h"
#include "common/config/GodValues.h"

#include <cstdio>
#include <map>
#include <sstream>
#include <system_error>

// One value for the whole process, not one per model: Clear and Load overwrite it, and Build
// stores whatever it holds at that moment. Loading a second definition before the first is saved
// therefore changes the type stored with the first.
int g_reportType = 0;

namespace {

// A node that is not a string-keyed map gives null just as a missing key does, so callers need a
// single test.
const GodNode* Child(const GodNode& node, std::string_view key)
{
    return node.is_smp() ? node.find_child(key) : nullptr;
}

// Strips blanks only, so tabs and line ends stay. For "  a b " the first kept index is 2 and the
// last is 4, which gives the three characters "a b".
std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(' ');
    // A name of nothing but blanks becomes empty, which Build and Save then report as EmptyName.
    if (b == std::string::npos)
        return {};
    const size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

} // namespace

void AppearanceSettings::Reset()
{
    fonts = {};
    fonts[kPageFooter].name = "Bookman Old Style";
    fonts[kPageFooter].file = "bookos.ttf";
    fonts[kXAxis].angle = 45;
    pageBackground = 0xFFFFFF;
    diagramBackground = 0xFFFFFF;
}

void AppearanceSettings::Read(const GodNode& definition)
{
    Reset();
    const GodNode* a = Child(definition, "Appearance Settings");
    if (!a || !a->is_smp())
        return;
    if (const GodNode* f = a->find_child("Fonts"); f && f->is_vec()) {
        const auto* list = f->vec_list();
        // A list of eight has no Data Labels entry. Its elements 0 to 4 fill slots 0 to 4, and
        // elements 5, 6 and 7 move on to slots 6, 7 and 8, so slot 5 keeps its default.
        const bool eight = list->size() == 8;
        int i = 0;
        for (const auto& element : *list) {
            if (eight && i == kDataLabels)
                i = kTableHeader;
            // Elements beyond the ninth are ignored, which keeps the index inside the array.
            if (i >= kAppearanceItems)
                break;
            FontSetting& font = fonts[size_t(i)];
            // An element that is null or no map still uses up its slot, so the fonts after it keep
            // their places.
            if (element && element->is_smp()) {
                if (const GodNode* v = element->find_child("Name"); v && v->is_str())
                    font.name = v->str_value();
                if (const GodNode* v = element->find_child("File"); v && v->is_str())
                    font.file = v->str_value();
                if (const GodNode* v = element->find_child("Is Bold"); v && v->is_int())
                    font.bold = v->int_value() != 0;
                if (const GodNode* v = element->find_child("Is Italic"); v && v->is_int())
                    font.italic = v->int_value() != 0;
                if (const GodNode* v = element->find_child("Size"); v && v->is_int())
                    font.size = v->int_value();
                if (const GodNode* v = element->find_child("Color"); v && v->is_int())
                    font.color = v->int_value();
                if (const GodNode* v = element->find_child("Angle"); v && v->is_int())
                    font.angle = v->int_value();
            }
            ++i;
        }
    }
    if (const GodNode* v = a->find_child("Page Background Color"); v && v->is_int())
        pageBackground = v->int_value();
    if (const GodNode* v = a->find_child("Diagram Background Color"); v && v->is_int())
        diagramBackground = v->int_value();
}

void AppearanceSettings::Write(GodNode& definition) const
{
    GodNode& a = definition["Appearance Settings"];
    a["Page Background Color"].set_int(pageBackground);
    a["Diagram Background Color"].set_int(diagramBackground);
    GodNode& list = a["Fonts"];
    list.make_vec();
    // The position in the list is the only link to the font's role, so this must follow the
    // AppearanceItem order. All nine are written, so Read takes such a list without the eight-font
    // shift.
    for (const FontSetting& f : fonts) {
        GodNode& e = list.push_back();
        e["Name"].set_str(f.name);
        e["File"].set_str(f.file);
        e["Is Bold"].set_int(f.bold ? 1 : 0);
        e["Is Italic"].set_int(f.italic ? 1 : 0);
        e["Size"].set_int(f.size);
        e["Color"].set_int(f.color);
        e["Angle"].set_int(f.angle);
    }
}

void ReportDefinitionModel::Clear(std::time_t now)
{
    appearance.Reset();
    comment.clear();
    pdf = false;
    items.clear();
    name = DefaultName(now);
    g_reportType = 0;
}

std::string ReportDefinitionModel::DefaultName(std::time_t now)
{
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[40];
    // tm_year counts from 1900 and tm_mon from 0, so a tm_year of 124 prints as 24 and a tm_mon of
    // 0 as 01.
    std::snprintf(buf, sizeof buf, "Report-%02u%02u%02u-%02u%02u", unsigned(tm.tm_year % 100), unsigned(tm.tm_mon + 1),
                  unsigned(tm.tm_mday), unsigned(tm.tm_hour), unsigned(tm.tm_min));
    return buf;
}

ReportDefinitionModel::Outcome ReportDefinitionModel::Load(const GodNode& reportList, const std::string& reportName,
                                                           std::time_t now)
{
    // Clearing comes before the lookup, so a NotFound leaves an empty model under a default name,
    // not the previous definition.
    Clear(now);
    const GodNode* stored = Child(reportList, reportName);
    if (!stored)
        return Outcome::NotFound;
    appearance.Read(*stored);
    const GodNode* p = Child(*stored, "PDF");
    pdf = p && p->is_int() && p->int_value() != 0;
    const GodNode* t = Child(*stored, "report_type");
    // An entry without the key counts as type 2, whereas a new definition starts at 0.
    g_reportType = t ? t->int_value() : 2;
    if (const GodNode* list = Child(*stored, "report_item"); list && list->is_imp()) {
        // The stored keys are dropped and only the sequence is kept; Build numbers the rows again
        // from 0, so keys 2 and 5 come back as 0 and 1.
        for (const auto& [key, item] : *list->imp_map()) {
            (void)key;
            auto copy = std::make_unique<GodNode>();
            copy->assign(*item);
            items.push_back(std::move(copy));
        }
    }
    name = reportName;
    comment = StrOf(*stored, "comment");
    return Outcome::Ok;
}

// Sets the outcome on every path and returns null unless it is Ok. The trimmed name is written
// back to the model, so the caller sees the name as stored.
std::unique_ptr<GodNode> ReportDefinitionModel::Build(std::time_t now, Outcome& outcome)
{
    name = Trim(name);
    if (name.empty()) {
        outcome = Outcome::EmptyName;
        return nullptr;
    }
    if (items.empty()) {
        outcome = Outcome::EmptyList;
        return nullptr;
    }
    auto node = std::make_unique<GodNode>();
    node->make_smp();
    appearance.Write(*node);
    (*node)["PDF"].set_int(pdf ? 1 : 0);
    (*node)["comment"].set_str(comment);
    (*node)["last_modif"].set_str(FormatGenerationStamp(now));
    (*node)["name"].set_str(name);
    (*node)["report_type"].set_int(g_reportType);
    (*node)["nb_item"].set_str(std::to_string(items.size()));
    GodNode& list = (*node)["report_item"];
    list.make_imp();
    for (size_t i = 0; i < items.size(); ++i)
        list[static_cast<int32_t>(i)].assign(*items[i]);
    outcome = Outcome::Ok;
    return node;
}

ReportDefinitionModel::Outcome ReportDefinitionModel::Save(GodNode& reportList, std::time_t now,
                                                           const std::function<bool()>& confirmOverwrite,
                                                           bool& wasModify, const std::string& maker)
{
    wasModify = false;
    name = Trim(name);
    if (name.empty())
        return Outcome::EmptyName;
    // The name also serves as a folder name under Reports, so it must be a single usable path
    // component.
    if (CheckPathComponent(name) != PathNameProblem::None)
        return Outcome::BadName;
    // The list is checked before anything stored is touched.
    if (items.empty())
        return Outcome::EmptyList;
    // Rights before the overwrite question and before any byte of the list changes.
    if (conf_EntryChangeRefusedAt(reportList, name, maker))
        return Outcome::Denied;
    if (reportList.is_smp() && reportList.has_key(name)) {
        // A missing callback counts as a no, so an existing entry is never replaced without an
        // explicit yes.
        if (!confirmOverwrite || !confirmOverwrite())
            return Outcome::Refused;
        wasModify = true;
    }
    Outcome outcome = Outcome::Ok;
    // The new node is complete before the old entry is erased, so a failed build leaves the list
    // as it was.
    std::unique_ptr<GodNode> built = Build(now, outcome);
    if (!built)
        return outcome;
    const GodNode* old = reportList.find_child(name);
    // The rights are taken here because the erase below removes the node that old points to.
    const GodNode::Rights rights = old ? old->rights() : conf_CreatorRights(reportList, maker);
    if (wasModify)
        reportList.erase(name);
    GodNode& entry = reportList[name];
    entry.assign(*built);
    entry.rights() = rights;
    // Must follow the assignment of the entry's own rights, since these are what the nodes below
    // it receive.
    conf_ShareRightsDown(entry);
    return Outcome::Ok;
}

std::string ReportChangeRefusal(const GodNode& root, const std::string& profile, const std::string& name)
{
    if (conf_WriteRefusedAt(root, {"process", "Report_List", name}, profile))
        return conf_RefusalText(profile, conf_EntryText("Report_List", name));
    return {};
}

// The rights are checked first, so a refused profile gets the refusal text before any erase.
std::string DeleteReportDefinition(GodNode& reportList, const std::string& name, const std::string& profile)
{
    if (conf_EntryChangeRefusedAt(reportList, name, profile))
        return conf_RefusalText(profile, conf_EntryText("Report_List", name));
    if (reportList.is_smp())
        reportList.erase(name);
    return {};
}

// Items of types "Diagrams - Pie", "Diagram" and "Note" give "2 Diagrams, 1 Note". The map sorts
// the kinds by name, whatever the order of the items.
std::string ReportContentText(const GodNode& definition)
{
    std::map<std::string, unsigned> counts;
    if (const GodNode* list = Child(definition, "report_item"); list && list->is_imp()) {
        for (const auto& [key, item] : *list->imp_map()) {
            (void)key;
            std::string kind = StrOf(*item, "type");
            if (const size_t dash = kind.find(" -"); dash != std::string::npos)
                kind.resize(dash);
            // Dropping one final s makes singular and plural spellings share a count; the output
            // adds it back for counts above one.
            if (!kind.empty() && kind.back() == 's')
                kind.pop_back();
            ++counts[kind];
        }
    }
    std::string out;
    for (const auto& [kind, n] : counts) {
        if (!out.empty())
            out += ", ";
        out += std::to_string(n) + " " + kind + (n > 1 ? "s" : "");
    }
    return out;
}

bool SaveProcessTree(const GodNode& process, const std::filesystem::path& path)
{
    return conf_WriteTreeFile(process, path);
}

std::optional<std::filesystem::path> ReportResultFolder(const std::filesystem::path& resultPath,
                                                        const std::string& name)
{
    // Joining an empty path with "Reports" would give a relative path, and the folder would be
    // created in the working directory.
    if (resultPath.empty())
        return std::nullopt;
    std::error_code ec;
    // Creates only the Reports folder, not the one for this name. An error here is not reported to
    // the caller.
    std::filesystem::create_directories(resultPath / "Reports", ec);
    return ChildPathInFolder(resultPath / "Reports", name);
}

bool RemoveReportResult(const std::filesystem::path& resultPath, const std::string& name)
{
    if (resultPath.empty() || CheckPathComponent(name) != PathNameProblem::None)
        return false;
    const auto folder = ChildPathInFolder(resultPath / "Reports", name);
    if (!folder)
        return false;
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // present and gets removed.
    const auto st = std::filesystem::symlink_status(*folder, ec);
    if (ec || !std::filesystem::exists(st))
        return true;
    if (std::filesystem::is_symlink(st))
        return std::filesystem::remove(*folder, ec) && !ec;   // the link, never its target
    std::filesystem::remove_all(*folder, ec);   // remove_all does not follow links inside
    return !ec;
}
