#pragma once
// Forwarding of the main frame's commands to the module view shown in the
// right pane. Every toolbar button, accelerator and menu command reaches the
// frame; the commands the frame does not carry out itself are looked up here
// and handed to the shown view as (operation, argument) after a kind test and
// the frame's own pre-step (selected name, confirmation, access check).
// Immutable table; ExecuteCommandRoute runs on the UI thread.
//
// The view side: a module view implements RoutedView::OnRoutedCommand and
// carries out the operation named in the table's comment for each op it gets:
// `op` is the id that the view's operation takes (often the command itself),
// `arg` the selected name where the route reads one.

#include <functional>
#include <string>
#include <string_view>

enum class RouteStep {
    Forward,              // forward (op, "")
    SelectedName,         // needs the view's selected name ("No selected item"), forwarded as arg
    SelectedRow,          // needs a selected row in the view's list ("No selected item")
    ConfirmCollectorDelete, // selected name, then "Are you sure you want to delete the collector ..."
    ConfirmGatewayDelete, // selected name, then "Are you sure you want to delete the gateway ..."
    GatewayEdit,          // selected name, then the profile's level on the gateway node must be 2
    AskClearAll,          // "Are you sure you want to clear all ?" first
    GraphBoxText,         // the chart graph box's text as arg
    FrameHook,            // a frame-level command installed by a module (no view involved)
    Nothing,              // does nothing
};

struct CommandRoute {
    int command;
    const char* viewKinds;  // "CLogView" or "CQueryView|CLogView|CFilterGroup"; null: no kind test
    RouteStep step;
    int op;
};

// The route of a command, or null when the frame has none for it.
const CommandRoute* FindCommandRoute(int command);
size_t CommandRouteCount();
// The route at `index` (< CommandRouteCount()), in table order.
const CommandRoute& CommandRouteAt(size_t index);

// What a right-pane view offers the router.
class RoutedView {
public:
    virtual ~RoutedView() = default;
    // Kind test by class name, subclasses included.
    virtual bool IsKindOf(std::string_view className) const = 0;
    // Text of column 0 of the first selected row of the view's list; empty when none.
    virtual std::string SelectedName() const { return {}; }
    // First selected row of the view's list, -1 when none.
    virtual int SelectedRow() const { return -1; }
    // The entry `command` acts on, for the rights check made before it is carried out (the
    // selected name by default; a view whose commands act on something else says so). Empty:
    // the handler finds none and says so.
    virtual std::string CommandObject(int command) const
    {
        (void)command;
        return SelectedName();
    }
    // Carries out a forwarded operation; false when the view has none for it.
    virtual bool OnRoutedCommand(int op, const std::string& arg) = 0;
};

// What the router needs from the frame and the application.
struct RouteEnvironment {
    // Level of the current profile on environment/Gateway_List/<name>.
    std::function<int(const std::string& name)> gatewayLevel;
    // History entry (action, module key, item).
    std::function<void(int action, const char* module, const std::string& item)> addHistory;
    // Text of the chart graph box, empty when the box does not exist.
    std::function<std::string()> graphBoxText;
    // Frame-level command installed by a module; false when none.
    std::function<bool(int command)> frameHook;
    // The rights check of a command before its handler (CommandGate): true when the command
    // is refused (the refusal shown and recorded).
    std::function<bool(int command, const std::string& object)> refuse;
};

// True when `kinds` ("A|B|C", or null) admits the view.
bool ViewMatchesKinds(const RoutedView& view, const char* kinds);

// Runs one route against the shown view (null when none): the kind test, then the rights
// check of the command (env.refuse) before any question or step, then the step. Returns true
// when the command was taken (even when a kind test, a refusal or a question stopped it).
bool ExecuteCommandRoute(const CommandRoute& route, RoutedView* view, const RouteEnvironment& env);
