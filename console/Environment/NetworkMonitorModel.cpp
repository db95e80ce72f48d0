/*
 * Asks the hooks for each node's state, writes it as a status word into a copy of the map, and
 * later reports only the differences. WithStatus has to run first: it fills the watch list that
 * StatusUpdate walks, and both get their words from GetStatusText. The host memory outlives a new
 * WithStatus, while the watch list starts afresh.
 */
#include "console/Environment/NetworkMonitorModel.h"

#include "console/Environment/MapXml.h"

std::string NetworkMonitorModel::GetStatusText(const TiXmlElement& node)
{
    const std::string& type = node.ValueStr();
    static const std::string kNone;
    const std::string* found = node.Attribute(std::string("IPAddr"));
    const std::string& address = found ? *found : kNone;
    // The link decides first: the run text is asked for only when the link is not "Down". An unset
    // link hook counts as "Down".
    if (type == "collector") {
        const std::string link = m_hooks.ipLinkText ? m_hooks.ipLinkText(address) : "Down";
        if (link == "Down")
            return "Down";
        return m_hooks.ipStatusText ? m_hooks.ipStatusText(address) : "Idle";
    }
    if (type == "equipment" || type == "gateway") {
        const int state = m_hooks.hostState ? m_hooks.hostState(address) : -1;
        std::string status;
        if (state == 1)
            status = "Up";
        else if (state == 0)
            status = "Down";
        else {
            // Neither 1 nor 0, or no hook: answers 1, -1, 0 for one address give "Up", "Up",
            // "Down". An address without an earlier answer starts as "Down".
            const auto found = m_lastStatus.find(address);
            status = found == m_lastStatus.end() ? "Down" : found->second;
        }
        auto [it, inserted] = m_lastStatus.try_emplace(address, status);
        if (!inserted && it->second != status)
            it->second = status;
        return status;
    }
    return "";
}

void NetworkMonitorModel::SetStatus(TiXmlElement& element)
{
    for (TiXmlElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string status = GetStatusText(*child);
        child->SetAttribute("status", status);
        int id = 0;
        // An element without an integer "_id" still gets its status in the copy but is not
        // watched, so no update can name it.
        if (QueryIntAttr(*child, "_id", &id) == TIXML_SUCCESS) {
            auto probe = std::make_unique<TiXmlElement>(child->ValueStr());
            if (const char* address = child->Attribute("IPAddr"))
                probe->SetAttribute("IPAddr", address);
            m_watched.push_back({id, std::move(probe), status});
        }
        SetStatus(*child);
    }
}

std::unique_ptr<TiXmlElement> NetworkMonitorModel::WithStatus(const TiXmlElement& assigned)
{
    m_watched.clear();
    std::unique_ptr<TiXmlElement> copy(CloneElement(assigned, true));
    // Only descendants get a status, not the root of the copy.
    SetStatus(*copy);
    return copy;
}

std::unique_ptr<TiXmlElement> NetworkMonitorModel::StatusUpdate()
{
    std::unique_ptr<TiXmlElement> update;
    for (Watched& node : m_watched) {
        std::string status = GetStatusText(*node.probe);
        if (status == node.status)
            continue;
        // Counts as sent from here on, so the caller must deliver the update; the same change is
        // not reported twice.
        node.status = std::move(status);
        if (!update)
            update = std::make_unique<TiXmlElement>("update");
        auto* element = new TiXmlElement(node.probe->ValueStr());
        element->SetAttribute("_id", node.id);
        element->SetAttribute("status", node.status);
        // The update takes ownership of the element.
        update->LinkEndChild(element);
    }
    return update;
}
