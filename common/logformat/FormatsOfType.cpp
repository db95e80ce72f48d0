/*
 * Turns the filter type into a name prefix first, then walks Logs/Filters once and keeps the
 * viewable entries whose Name starts with it; a missing node or a type the user may not view
 * returns the empty list early.
 */
#include "common/logformat/FormatsOfType.h"

#include "common/config/ConfVisible.h"

std::vector<std::string> LogFormatsOfType(const GodNode& root, std::string_view filterType, const std::string& user)
{
    std::vector<std::string> names;
    const GodNode* logs = root.find_child("Logs");
    const GodNode* filters = logs ? logs->find_child("Filters") : nullptr;
    if (!filters || !filters->vec_list())
        return names;
    std::string prefix;
    if (filterType == kNoFilterType) {
        prefix = "(NoType)->";
    } else if (filterType != kAllFilterTypes) {
        const GodNode* environment = root.find_child("environment");
        const GodNode* types = environment ? environment->find_child("Admin_List") : nullptr;
        const GodNode* type = types ? types->find_child(filterType) : nullptr;
        if (!type || !conf_MayView(*type, user))
            return names;
        const GodNode* alias = type->find_child("AliasName");
        prefix = (alias && alias->is_str() ? alias->str_value() : std::string()) + "->";
    }
    for (const auto& f : *filters->vec_list()) {
        if (!f || !conf_MayView(*f, user))
            continue;
        const GodNode* name = f->find_child("Name");
        if (!name || !name->is_str())
            continue;
        // For all types the prefix was never set, so zero characters are compared and every name
        // matches; a name shorter than the prefix compares unequal and is left out.
        if (name->str_value().compare(0, prefix.size(), prefix) == 0)
            names.push_back(name->str_value());
    }
    return names;
}
