/*
 * Builds the configuration nodes of report items: diagrams, tables, notes and pictures. Diagrams
 * and tables share CommonSummaryKeys, which writes the selection keys and has BuildItemSummary
 * take what the item needs from the saved summary. That summary is only read, through a plain
 * pointer, so it must stay alive during the call. Each Make function hands a fresh node to its
 * caller.
 */
#include "console/reports/ReportItems.h"

#include "common/platform/StoredPath.h"
#include "console/reports/ReportSummary.h"

namespace {

// Strips blanks only; tabs and line ends stay. For "  ab " the first and last kept positions are 2
// and 3, so 3 - 2 + 1 = 2 bytes are taken.
std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string Cut(std::string s)
{
    if (s.size() > 127)
        s.resize(127);
    return s;
}

// Finds an entry by key in a map or by position in a vector. A null list, another node type, a
// missing key or an index out of range gives null. The node still belongs to the list.
const GodNode* ChildAt(const GodNode* list, int32_t index)
{
    if (!list)
        return nullptr;
    if (list->is_imp()) {
        auto it = list->imp_map()->find(index);
        return it == list->imp_map()->end() ? nullptr : it->second.get();
    }
    if (list->is_vec() && index >= 0 && size_t(index) < list->vec_list()->size())
        return (*list->vec_list())[size_t(index)].get();
    return nullptr;
}

void CommonSummaryKeys(GodNode& item, const SummaryItemFields& f, const std::string& installPath)
{
    // Trimmed before it is cut, so leading blanks do not use up the 127 bytes. A title of blanks
    // alone leaves the item without a "name" key.
    const std::string title = Trim(f.title);
    if (!title.empty())
        item["name"].set_str(Cut(title));
    // Uses the full names, while "sum" and "var" below hold cut ones.
    item["source"].set_str(f.variable + " from " + f.summaryName);
    item["sum"].set_str(Cut(f.summaryName));
    item["var"].set_str(Cut(f.variable));
    BuildItemSummary(item["summary"], f, installPath);
    item["sel_type"].set_str(f.selType);
    item["sel_count"].set_int(static_cast<int32_t>(f.selCount));
    item["sel_from"].set_int(static_cast<int32_t>(f.selFrom));
    item["sel_to"].set_int(static_cast<int32_t>(f.selTo));
    item["tuple_num"].set_int(f.tupleNum);
}

} // namespace

void BuildItemSummary(GodNode& summary, const SummaryItemFields& f, const std::string& installPath)
{
    summary.make_smp();
    const GodNode* saved = f.savedSummary;
    // Stays null without a usable saved summary or when it has no tuple of this number. The item
    // is still built then, with no "path" and an empty "content".
    const GodNode* tuple = saved && saved->is_smp() ? ChildAt(saved->find_child("tuple_list"), f.tupleNum) : nullptr;
    if (tuple && tuple->is_smp())
        if (const GodNode* p = tuple->find_child("tuple_path"); p && p->is_str())
            summary["path"].set_str(MakeRelativePath(p->str_value(), installPath));
    summary["field_name"].set_str(Cut(f.variable));
    summary["src_name"].set_str(Cut(f.summaryName));
    const GodNode* mapped = saved && saved->is_smp() ? saved->find_child("is_mapped") : nullptr;
    // A missing or non-integer flag is written as 0.
    summary["is_mapped"].set_int(mapped && mapped->is_int() ? mapped->int_value() : 0);
    CopySummaryEventTimes(saved && saved->is_smp() ? saved : nullptr, summary);
    GodNode& content = summary["content"];
    content.make_imp();
    const GodNode* fields = tuple && tuple->is_smp() ? tuple->find_child("fields_idx") : nullptr;
    const GodNode* params = saved && saved->is_smp() ? saved->find_child("field_param") : nullptr;
    if (fields) {
        int32_t j = 0;
        for (size_t i = 0; i < fields->size(); ++i) {
            // Entries are looked up as 0 to size - 1, so a fields_idx held as a map must be
            // numbered from 0 without gaps.
            const GodNode* idx = ChildAt(fields, static_cast<int32_t>(i));
            const GodNode* param = idx ? ChildAt(params, idx->int_value()) : nullptr;
            // j advances only when a parameter is copied, which keeps the keys of "content"
            // consecutive. If fields_idx holds 4, 9, 2 and field_param has no 9, content 0 is
            // parameter 4 and content 1 is parameter 2.
            if (param)
                content[j++].assign(*param);
        }
    }
}

std::unique_ptr<GodNode> MakeDiagramItem(const DiagramItemFields& f, const std::string& installPath)
{
    // Looked up before anything is built: an unknown kind returns null, which callers must check
    // for.
    const DiagramKind* kind = FindDiagramKind(f.kind);
    if (!kind)
        return nullptr;
    auto item = std::make_unique<GodNode>();
    GodNode& n = *item;
    n["image"].set_int(kind->image);
    n["type"].set_str("Diagram - " + f.kind);
    CommonSummaryKeys(n, f, installPath);
    n["typ"].set_str(f.kind);
    n["color"].set_int(f.color);
    n["x_sort"].set_str(f.xSort);
    n["y_sort"].set_str(f.ySort);
    n["x_sens"].set_str(f.xSens);
    n["y_sens"].set_str(f.ySens);
    n["Buble_Global"].set_int(f.bubbleGlobal ? 1 : 0);
    n["Buble_Details"].set_int(f.bubbleDetails ? 1 : 0);
    n["Use Frame"].set_int(f.useFrame ? 1 : 0);
    // The comparisons are exact. Intervals and pie settings filled in for another kind are
    // ignored, so a new kind with settings of its own needs a branch here.
    if (f.kind == "Bubble")
        WriteSubdivIntervals(n, "Bubble Subdiv Infos", f.intervals, installPath);
    else if (f.kind == "Multi Symbol Line")
        WriteSubdivIntervals(n, "Multi Symbol Subdiv Infos", f.intervals, installPath);
    else if (f.kind == "Pie")
        f.pie.Write(n);
    return item;
}

std::unique_ptr<GodNode> MakeTableItem(const SummaryItemFields& f, const std::string& installPath)
{
    auto item = std::make_unique<GodNode>();
    (*item)["image"].set_int(3);
    (*item)["type"].set_str("Table");
    // No kind has to be looked up here, so unlike MakeDiagramItem this has no null result.
    CommonSummaryKeys(*item, f, installPath);
    return item;
}

std::unique_ptr<GodNode> MakeNotesItem(const std::string& title, const std::string& notes)
{
    auto item = std::make_unique<GodNode>();
    (*item)["image"].set_int(2);
    (*item)["type"].set_str("Notes");
    // The title is trimmed but, unlike that of a diagram or table, not cut to 127 bytes.
    if (const std::string t = Trim(title); !t.empty())
        (*item)["name"].set_str(t);
    (*item)["source"].set_str("User input");
    (*item)["notes"].set_str(notes);
    return item;
}

std::unique_ptr<GodNode> MakePictureItem(const std::string& title, const std::string& path, const std::string& align,
                                         bool logo, const std::string& installPath)
{
    auto item = std::make_unique<GodNode>();
    (*item)["image"].set_int(4);
    (*item)["type"].set_str(logo ? "Logo" : "Picture");
    if (const std::string t = Trim(title); !t.empty())
        (*item)["name"].set_str(t);
    (*item)["source"].set_str(MakeRelativePath(path, installPath));
    (*item)["align"].set_str(align);
    // Both kinds share the same image number; the type text and this key tell them apart. A plain
    // picture has no "logo" key at all, rather than a 0.
    if (logo)
        (*item)["logo"].set_int(1);
    return item;
}
