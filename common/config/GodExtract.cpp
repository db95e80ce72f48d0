// Copies of configuration trees and the extraction of a collector's environment.

#include "common/config/GodExtract.h"

#include "common/config/ConfInternal.h"
#include "common/config/GodNode.h"
#include "common/platform/FileOps.h"

#include <deque>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

using namespace confdetail;

namespace {

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return pieces;
        start = end + 1;
    }
}

// One extraction: the items still to copy, and those already placed.
class Extraction {
public:
    Extraction(GodNode& destination, const GodNode& source) : m_destination(destination), m_source(source) {}

    // Queues the items that refer to source/environment/list/item; false when there are none
    // or the item does not exist.
    bool queueReferring(const std::string& list, const std::string& item)
    {
        const GodNode* node = child(m_source, "environment");
        if (node)
            node = child(*node, list);
        if (node)
            node = child(*node, item);
        if (!node)
            return false;
        const std::string paths = node->alias_list();
        if (paths.empty())
            return false;
        for (std::string& piece : split(paths, ';'))
            m_pending.push_back(std::move(piece));
        return true;
    }

    // Copies one referring path's item and queues what refers to it; false when skipped.
    bool copyPath(const std::string& path)
    {
        const std::vector<std::string> keys = split(path, ':');
        if (keys.size() < 3)
            return false;  // a link held by a list or a tree, or the piece of a skipped link
        const GodNode* item = child(m_source, keys[0]);
        if (item)
            item = child(*item, keys[1]);
        if (item)
            item = child(*item, keys[2]);
        if (!item)
            return false;
        const std::string& list = keys[1];
        const std::string& name = keys[2];
        if (!m_placed.emplace(list, name).second)
            return true;  // already there
        // The item alone in a root of its own: links that leave it find no path there and
        // become copies of their targets' values.
        GodNode flat;
        flat.assign(*item);
        m_destination["environment"][list][name].assign(flat);
        queueReferring(list, name);
        return true;
    }

    // Copies every queued path, and what they bring in, in order.
    void run()
    {
        while (!m_pending.empty()) {
            const std::string path = std::move(m_pending.front());
            m_pending.pop_front();
            copyPath(path);
        }
    }

private:
    GodNode& m_destination;
    const GodNode& m_source;
    std::deque<std::string> m_pending;
    std::set<std::pair<std::string, std::string>> m_placed;
};

}  // namespace

std::unique_ptr<GodNode> CopyGodNode(const GodNode& source)
{
    auto copy = std::make_unique<GodNode>();
    copy->assign(source);
    return copy;
}

void ReleaseGodNode(std::unique_ptr<GodNode> node)
{
    if (!node)
        return;
    node->clear();
    node.reset();
}

bool WriteGodTreeFile(const GodNode& node, const std::filesystem::path& file)
{
    if (file.empty())
        return false;
    std::ostringstream out;
    if (!node.write_plain(out, "\"__root__\"", -1))
        return false;
    std::error_code ec;
    return AtomicReplaceFile(file, out.view(), ec);
}

bool ExtractCollectorEnvironment(GodNode& destination, const std::string& collector, const GodNode& source)
{
    return CopyReferringItems("Collector_List", collector, destination, source);
}

bool CopyReferringItems(const std::string& list, const std::string& item, GodNode& destination,
                        const GodNode& source)
{
    Extraction extraction(destination, source);
    if (!extraction.queueReferring(list, item))
        return false;
    extraction.run();
    return true;
}

bool CopyItemAtPath(GodNode& destination, const GodNode& source, const std::string& path)
{
    Extraction extraction(destination, source);
    const bool placed = extraction.copyPath(path);
    extraction.run();
    return placed;
}
