/*
 * Turns configuration trees into .gcf files in one folder and back. Saving walks a fixed list of
 * subtrees of the global tree g_god, writes each to text and replaces its file, under the
 * "godlock" semaphore unless the caller already holds it. Loading takes no lock itself.
 */
#include "console/frame/BasicConfigStore.h"

#include "common/config/GodGlobals.h"
#include "common/config/GodLoad.h"
#include "common/platform/FileOps.h"
#include "console/frame/AppFolders.h"

#include <sstream>

BasicConfigStore::BasicConfigStore(std::string configFolder)
    : m_folder(std::move(configFolder))
    , m_godlock(NamedSemaphore::create("godlock", 1, 1))
{
}

std::string BasicConfigStore::MainFilePath() const
{
    return JoinFolder(m_folder, "TessaronConfiguration.gcf");
}

std::string BasicConfigStore::FieldsFilePath() const
{
    return JoinFolder(m_folder, "Fields.gcf");
}

std::string BasicConfigStore::LoadConfigFile(const std::string& path, GodNode& tree)
{
    // Cleared before the read, so a failed load also loses what the tree held.
    tree.clear();
    return god_load(path, tree) ? path : std::string();
}

void BasicConfigStore::SaveAllConfigTrees(bool held)
{
    // The semaphore has one slot: a caller already holding it must pass true, or this wait blocks
    // on itself.
    if (!held)
        LockGod();
    static const std::pair<const char*, const char*> trees[] = {
        {"process", "tsr_job.gcf"},         {"environment", "tsr_equip.gcf"}, {"graph", "tsr_graph.gcf"},
        {"requester", "tsr_requester.gcf"}, {"alert", "tsr_alert.gcf"},       {"admin", "tsr_admin.gcf"},
        {"Logs", "tsr_logs.gcf"},
    };
    for (const auto& [name, file] : trees) {
        GodNode& tree = g_god.get(name);
        // Writing the root here would put the whole configuration into one subtree's file.
        if (&tree == &g_god)
            continue;
        std::ostringstream text;
        tree.write(text);
        std::error_code ec;
        AtomicReplaceFile(JoinFolder(m_folder, file), text.str(), ec, 0644);  // a failure skips the file
    }
    if (!held)
        UnlockGod();
}

void BasicConfigStore::LockGod()
{
    // Without a semaphore, locking and unlocking do nothing.
    if (m_godlock)
        m_godlock->wait();
}

void BasicConfigStore::UnlockGod()
{
    if (m_godlock)
        m_godlock->release();
}
