/*
 * Guards the context's pointers and hooks, so an operation can call these accessors whether or not
 * the caller filled them in, and builds the write lock that operations hold while they change the
 * tree.
 */
#include "console/Environment/EnvironmentContext.h"

#include "common/config/ConfigSet.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"

GodNode* EnvironmentContext::Tree() const
{
    if (tree)
        tree->set_user(profile);
    return tree;
}

void EnvironmentContext::History(int action, const std::string& module, const std::string& item,
                                 const std::string& text) const
{
    if (addHistory)
        addHistory(action, module, item, text);
}

void EnvironmentContext::AddHost(const std::string& host) const
{
    if (addHost && !host.empty())
        addHost(host);
}

void EnvironmentContext::RemoveHost(const std::string& host) const
{
    if (removeHost && !host.empty())
        removeHost(host);
}

int EnvironmentContext::HostState(const std::string& host) const
{
    return hostState ? hostState(host) : -1;
}

int EnvironmentContext::PingHost(const std::string& host) const
{
    return pingHost ? pingHost(host) : 0;
}


// The busy message is shown here, once, so a caller that finds owns() false only has to return
// without writing.
EnvironmentWriteLock::EnvironmentWriteLock(const EnvironmentContext& context)
    : m_hold(context.lock ? context.lock : std::shared_ptr<SyncObject>(GodLock()), context.lockWait)
{
    if (!m_hold.owns())
        promptMessage("Tessaron", kConfigurationBusy, PromptIcon::Warning);
}
