/*
 * Keeps the board's status colours current on top of the map view. A status notice queues Refresh
 * on the event loop, which either rebuilds the map or sends the board the changed statuses alone.
 * Full builds get their statuses through the assigned hook set in the constructor.
 */
#include "console/Environment/ui/CNetMonitor.h"

#include "console/Environment/ui/CMapPane.h"
#include "console/Environment/ui/EnvironmentUi.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/StatusChanges.h"

#include <QMetaObject>

namespace {
MonitorHooks AppHooks()
{
    MonitorHooks hooks;
    // A service that is not registered gives a fixed answer: "Down" for the link, "Idle" for the
    // run status, -1 for the host.
    hooks.ipLinkText = [](const std::string& a) { return Modules().ipLinkText ? Modules().ipLinkText(a) : std::string("Down"); };
    hooks.ipStatusText = [](const std::string& a) { return Modules().ipStatusText ? Modules().ipStatusText(a) : std::string("Idle"); };
    hooks.hostState = [](const std::string& a) { return Modules().hostState ? Modules().hostState(a) : -1; };
    return hooks;
}
} // namespace

CNetMonitor::CNetMonitor(QWidget* parent) : CNetMonitor(AppEnvironmentContext(), AppHooks(), parent) {}

CNetMonitor::CNetMonitor(const EnvironmentContext& context, MonitorHooks hooks, QWidget* parent)
    : CNetView(context, parent), m_model(std::move(hooks))
{
    Map()->SetAssignedHook([this](const TiXmlElement& assigned) { return m_model.WithStatus(assigned); });
}

CNetMonitor::~CNetMonitor() = default;

void CNetMonitor::OnInitialUpdate()
{
    CNetView::OnInitialUpdate();
    Start();
}

void CNetMonitor::Start()
{
    m_subscription = std::make_unique<StatusSubscription>(
        std::set<StatusTopic>{StatusTopic::CollectorLink, StatusTopic::CollectorRun, StatusTopic::Host,
                              StatusTopic::ConfigTree},
        [this] { QMetaObject::invokeMethod(this, [this] { Refresh(); }, Qt::QueuedConnection); });
}

bool CNetMonitor::Refresh()
{
    // Taken before the early returns, so pending notices are cleared even when nothing is sent.
    if (m_subscription)
        m_subscription->TakePending(); // the statuses are read whole below
    if (Map()->BuildNumber() == 0)
        return false; // not shown yet: the first showing builds
    // A rebuild already carries the statuses through the assigned hook, so no separate update
    // follows.
    if (Map()->RebuildIfChanged())
        return true;
    auto update = m_model.StatusUpdate();
    if (!update)
        return false;
    Map()->SendToBoard(*update);
    ++m_updates;
    return true;
}
