/*
 * Loads and stores a graph's settings in an ini file, and finds that file for a declared graph.
 * Read fills a definition key by key, with a default for each missing one, and Write puts the
 * fields back under the same keys. DeclaredGraphFile takes a data file's path from the
 * configuration tree, and DeclaredDefinitionPath turns it into the ini path that Read expects.
 */
#include "console/charts/GraphDefinition.h"

#include "common/config/GodNode.h"
#include "common/platform/ProfileIni.h"

#include <string>

namespace {
const char kSection[] = "Profile";
}

GraphDefinition GraphDefinition::Read(const std::filesystem::path& iniPath)
{
    GraphDefinition d;
    d.type = GetPrivateProfileInt(kSection, "Type", -1, iniPath);
    d.comment = GetPrivateProfileString(kSection, "Comment", "", 256, iniPath);
    d.minTS = GetPrivateProfileInt(kSection, "MinTS", -1, iniPath);
    d.maxTS = GetPrivateProfileInt(kSection, "MaxTS", -1, iniPath);
    d.minValue = GetPrivateProfileInt(kSection, "MinValue", -1, iniPath);
    d.maxValue = GetPrivateProfileInt(kSection, "MaxValue", 0, iniPath);
    d.eventTimes = eventTimeHoldsFromNumber(GetPrivateProfileInt(kSection, "EventTimes", 0, iniPath));
    d.unsignedValues = GetPrivateProfileInt(kSection, "Unsigned", 0, iniPath) == 1;
    return d;
}

bool GraphDefinition::Write(const std::filesystem::path& iniPath) const
{
    std::error_code ec;
    // The file is loaded before the keys are set, so that keys Write does not name, such as
    // "File", are carried over to the save.
    ProfileIni ini = ProfileIni::load(iniPath, ec);
    ini.setValue(kSection, "Comment", comment);
    ini.setValue(kSection, "Type", std::to_string(type));
    ini.setValue(kSection, "MinTS", std::to_string(minTS));
    ini.setValue(kSection, "MaxTS", std::to_string(maxTS));
    ini.setValue(kSection, "MinValue", std::to_string(minValue));
    ini.setValue(kSection, "MaxValue", std::to_string(maxValue));
    // Leaving the key alone in the default case would let an older number stay and be read back.
    if (eventTimes != EventTimeHolds::DateAndTime)
        ini.setValue(kSection, "EventTimes", std::to_string(static_cast<int32_t>(eventTimes)));
    else
        ini.removeKey(kSection, "EventTimes");
    if (unsignedValues)
        ini.setValue(kSection, "Unsigned", "1");
    else
        ini.removeKey(kSection, "Unsigned");
    return ini.save(iniPath, ec);
}

std::string ReplaceTail(const std::string& path, size_t count, const std::string& replacement)
{
    // Both sizes are unsigned: without this test a path shorter than `count` would wrap the
    // subtraction to a huge length and keep the whole path.
    if (path.size() <= count)
        return replacement;
    return path.substr(0, path.size() - count) + replacement;
}

std::string DeclaredDefinitionPath(const std::string& dataFile)
{
    return ReplaceTail(dataFile, 4, ".ini");
}

std::string DeclaredGraphFile(const GodNode* graphTree, const std::string& name)
{
    if (!graphTree)
        return {};
    const GodNode* list = graphTree->find_child("Graph_List");
    if (!list)
        return {};
    const GodNode* entry = list->find_child(name);
    if (!entry)
        return {};
    const GodNode* file = entry->find_child("File");
    return file && file->is_str() ? file->str_value() : std::string();
}
