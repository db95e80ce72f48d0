#pragma once
// Registration of the module views that the navigation tree creates by the
// class name of its table. A module adds its view with one line at start-up
// (console/main.cpp), for example
//     RegisterNavView<CLogView>("CLogView");
// Items whose class is not registered show their module's intro page.
// UI thread only; register before the first login.

#include <QWidget>

#include <functional>
#include <string>

class CNavView;

using NavViewFactory = std::function<CNavView*(QWidget* parent)>;

void RegisterNavViewFactory(const std::string& viewClass, NavViewFactory factory);
void UnregisterNavView(const std::string& viewClass);
// A new view of that class, or null when none is registered.
CNavView* CreateNavView(const std::string& viewClass, QWidget* parent);
bool IsNavViewRegistered(const std::string& viewClass);

template <typename View>
void RegisterNavView(const std::string& viewClass)
{
    RegisterNavViewFactory(viewClass, [](QWidget* parent) -> CNavView* { return new View(parent); });
}
