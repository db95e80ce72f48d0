#include "console/logs/SignatureDefinition.h"

#include "common/platform/Prompt.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/SharedHelpers.h"
#include "console/logs/FilterList.h"
#include "console/logs/LogsConfig.h"

#include <algorithm>

std::string SignatureTypeAlias(const std::string& type, const std::function<std::string(const std::string&)>& typeAlias)
{
    if (type == kAllTypes) return {};
    if (type == kNoType) return kNoTypeAlias;
    return typeAlias ? typeAlias(type) : std::string();
}

std::vector<std::string> FilterChoices(const std::vector<std::string>& allNames, const std::vector<std::string>& chosen,
                                       const std::string& type, const std::string& alias)
{
    std::vector<std::string> out;
    if (type.empty()) return out;
    for (const auto& full : allNames) {
        if (std::find(chosen.begin(), chosen.end(), full) != chosen.end()) continue;
        if (type == kAllTypes) {
            out.push_back(full);
            continue;
        }
        const size_t arrow = full.find("->");
        if (arrow != std::string::npos && full.substr(0, arrow) == alias) out.push_back(full.substr(arrow + 2));
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string ChosenFullName(const std::string& entry, const std::string& type, const std::string& alias)
{
    if (type == kAllTypes) return entry;
    return (type == kNoType ? std::string(kNoTypeAlias) : alias) + "->" + entry;
}

std::string ReturnedChoice(const std::string& fullName, const std::string& selectedType,
                           const std::function<std::string(const std::string&)>& aliasType)
{
    if (selectedType == kAllTypes) return fullName;
    const size_t arrow = fullName.find("->");
    if (arrow == std::string::npos) return {};
    const std::string alias = fullName.substr(0, arrow);
    const std::string type = alias == kNoTypeAlias ? std::string(kNoType) : (aliasType ? aliasType(alias) : std::string());
    return type == selectedType ? fullName.substr(arrow + 2) : std::string();
}

std::string BuildFilterListText(const std::vector<std::string>& filters)
{
    std::string text;
    for (const auto& f : filters) {
        if (text.size() > kFilterListLimit) break;
        text += f + ";";
    }
    return text;
}

std::vector<std::string> ParseFilterListText(const std::string& text)
{
    return ListEntries(text.substr(0, std::min<size_t>(text.size(), 2047)));
}

SignatureDefinition LoadSignature(const std::string& name)
{
    SignatureDefinition def;
    const auto names = logsconf::SignatureNames();
    if (std::find(names.begin(), names.end(), name) == names.end()) return def;
    def.name = name;
    def.filters = ParseFilterListText(logsconf::SignatureValue(name, "FilterList"));
    def.comment = logsconf::SignatureValue(name, "Comment").substr(0, 255);
    def.timeFilter = logsconf::SignatureValue(name, "TimeFilters").substr(0, 255);
    return def;
}

bool SaveSignature(const SignatureDefinition& definition, bool isNew, const std::string& editedName)
{
    const std::string name = definition.name.substr(0, std::min<size_t>(definition.name.size(), 127));
    // New and Edit follow the same name rules: a valid name, unlike any other signature's in any case.
    if (!CheckNameField(name, "Signature name")) return false;
    if (definition.filters.empty()) {
        promptMessage("Tessaron", "Warning : A signature must have at least one filter", PromptIcon::Warning);
        return false;
    }
    const auto existing = logsconf::SignatureNames();
    const bool exists = std::any_of(existing.begin(), existing.end(),
                                    [&](const std::string& s) { return EqualNoCase(s, name); });
    // An edit never replaces another signature nor makes a second one of its own in another
    // case: the name is refused, as New refuses it, when a signature has it in any case, unless
    // that signature is the edited one under exactly that name.
    const bool taken = std::any_of(existing.begin(), existing.end(), [&](const std::string& s) {
        if (!EqualNoCase(s, name))
            return false;
        const bool edited = !isNew && s == name && (editedName.empty() || EqualNoCase(s, editedName));
        return !edited;
    });
    if (taken) {
        promptMessage("Tessaron", "Signature \"" + name + "\" already exists. Please choose another name.",
                      PromptIcon::Error);
        return false;
    }
    bool ok = true;
    // The comment is written as it stands: an emptied one is saved empty.
    ok = logsconf::WriteSignatureValue(name, "Comment", definition.comment.substr(0, 255));
    if (ok && !definition.timeFilter.empty())
        ok = logsconf::WriteSignatureValue(name, "TimeFilters", definition.timeFilter.substr(0, 127));
    if (ok) ok = logsconf::WriteSignatureValue(name, "FilterList", BuildFilterListText(definition.filters));
    // Each value is written where the next start reads it before the next one; a write refused
    // or failed has said why: the signature is not saved, and that is recorded once.
    logsconf::AddHistory(ok ? (exists ? HIST_MODIFY : HIST_CREATE) : (exists ? HIST_MODIFY_ATTEMPT : HIST_CREATE_ATTEMPT),
                         "Signatures", name);
    return ok;
}

std::vector<std::string> SignatureRowCells(const std::string& name)
{
    std::vector<std::string> cells{name, logsconf::SignatureValue(name, "Comment")};
    for (const std::string& entry : ParseFilterListText(logsconf::SignatureValue(name, "FilterList"))) {
        if (cells.size() >= 66)
            break;
        const size_t arrow = entry.find("->");
        cells.push_back(arrow == std::string::npos ? entry : entry.substr(arrow + 2));
    }
    return cells;
}
