#include "console/Environment/NetworkMonitorModel.h"

#include "console/Environment/MapXml.h"

std::string NetworkMonitorModel::GetStatusText(const TiXmlElement& node)
{
    const std::string type = node.ValueStr();
    const std::string address = node.Attribute("IPAddr") ? node.Attribute("IPAddr") : "";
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
            const auto it = m_lastStatus.find(address);
            status = it == m_lastStatus.end() ? "Down" : it->second;
        }
        m_lastStatus[address] = status;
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
        if (QueryIntAttr(*child, "_id", &id) == TIXML_SUCCESS)
            m_sent[id] = status;
        SetStatus(*child);
    }
}

std::unique_ptr<TiXmlElement> NetworkMonitorModel::WithStatus(const TiXmlElement& assigned)
{
    m_sent.clear();
    std::unique_ptr<TiXmlElement> copy(CloneElement(assigned, true));
    SetStatus(*copy);
    return copy;
}

void NetworkMonitorModel::CollectChanges(const TiXmlElement& element, TiXmlElement& update)
{
    for (const TiXmlElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string status = GetStatusText(*child);
        int id = 0;
        if (QueryIntAttr(*child, "_id", &id) == TIXML_SUCCESS) {
            auto it = m_sent.find(id);
            if (it == m_sent.end() || it->second != status) {
                m_sent[id] = status;
                auto* node = new TiXmlElement(child->ValueStr());
                node->SetAttribute("_id", id);
                node->SetAttribute("status", status);
                update.LinkEndChild(node);
            }
        }
        CollectChanges(*child, update);
    }
}

std::unique_ptr<TiXmlElement> NetworkMonitorModel::StatusUpdate(const TiXmlElement& assigned)
{
    auto update = std::make_unique<TiXmlElement>("update");
    CollectChanges(assigned, *update);
    if (!update->FirstChild())
        return nullptr;
    return update;
}
