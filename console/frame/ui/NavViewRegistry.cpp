/*
 * Maps class names to view factories in one shared map, without a lock.
 */
#include "console/frame/ui/NavViewRegistry.h"

#include <map>

namespace {
std::map<std::string, NavViewFactory>& Registry()
{
    static std::map<std::string, NavViewFactory> registry;
    return registry;
}
} // namespace

void RegisterNavViewFactory(const std::string& viewClass, NavViewFactory factory)
{
    Registry()[viewClass] = std::move(factory);
}

void UnregisterNavView(const std::string& viewClass)
{
    Registry().erase(viewClass);
}

CNavView* CreateNavView(const std::string& viewClass, QWidget* parent)
{
    auto it = Registry().find(viewClass);
    // An empty factory still counts as registered in IsNavViewRegistered, but calling it would
    // throw std::bad_function_call, so it gives null.
    if (it == Registry().end() || !it->second)
        return nullptr;
    return it->second(parent);
}

bool IsNavViewRegistered(const std::string& viewClass)
{
    return Registry().count(viewClass) > 0;
}
