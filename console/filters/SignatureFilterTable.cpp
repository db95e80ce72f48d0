/*
 * Turns a signature's configured list of filter names into a table of built formats and split
 * plans, and later tears it down; the formats are raw pointers, so a table dropped without
 * FreeSignature leaks them.
 */
#include "console/filters/SignatureFilterTable.h"

#include "common/config/ConfAccess.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/logformat/FilterStore.h"
#include "console/filters/ApplyFilterEngine.h"
#include "console/frame/SharedHelpers.h"

namespace {

constexpr int kMaxSignatureEntries = 128;
constexpr size_t kSignatureListBytes = 2048;

} // namespace

std::unique_ptr<SignatureFilterTable> ApplyFilterEngine::LoadSignature(const std::string& signatureName)
{
    GodNode* logs = g_god.find_child("Logs");
    if (!logs)
        return nullptr;
    char list[kSignatureListBytes] = {};
    const int length = conf_GetPrivateProfileString(signatureName.c_str(), "FilterList", nullptr, list, sizeof list,
                                                    "Signatures", *logs);
    if (length <= 0)
        return nullptr;
    const std::string text(list, static_cast<size_t>(length));
    auto table = std::make_unique<SignatureFilterTable>();
    for (const std::string& name : ListEntries(text)) {
        // Names after the first 128 are left out without an error.
        if (static_cast<int>(table->size()) >= kMaxSignatureEntries)
            break;
        SignatureFilterEntry e;
        e.name = name;
        // A filter that cannot be built keeps its entry, so table positions still match the listed
        // names.
        e.format = buildFilter(*logs, name.c_str());
        e.plan = compileSplitPlan(e.format);
        table->push_back(std::move(e));
    }
    if (table->empty())
        return nullptr;
    return table;
}

void ApplyFilterEngine::FreeSignature(SignatureFilterTable& table)
{
    for (SignatureFilterEntry& e : table) {
        e.plan.reset();
        freeFilter(e.format);
        e.format = nullptr;
    }
    // Clearing only drops the stream pointers; the streams themselves are not closed here.
    table.clear();
}
