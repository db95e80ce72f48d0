#pragma once
// Copies of configuration trees, and the extraction into a collector's own
// tree of the environment items that refer to that collector (followed
// transitively through the items that refer to those), written as a plain
// configuration file for upload.
//
// The source is only read; the destination and the copies belong to the
// caller. Run on the caller's thread while it owns the source (g_god: hold
// "godlock"). No lock is taken here.

#include <filesystem>
#include <memory>
#include <string>

class GodNode;

// A new root holding a deep copy of `source` (GodNode::assign: links re-made by path inside
// the copy, or copies of their targets' values where the path is not in the copy).
// The configuration nodes cannot be copy-constructed; this stands in for it.
std::unique_ptr<GodNode> CopyGodNode(const GodNode& source);
// Ends a copy: clears it (GodNode::clear) and destroys it.
void ReleaseGodNode(std::unique_ptr<GodNode> node);

// Writes `node` without rights under the root key "__root__" (GodNode::write_plain) to `file`,
// atomically. False when the file cannot be written (the old one stays).
bool WriteGodTreeFile(const GodNode& node, const std::filesystem::path& file);

// Copies into `destination` the environment items that refer to the collector `collector` of
// source/environment/Collector_List, and those that refer to them, and so on. Each item
// lands at destination/environment/<list>/<item>, beside the others whatever its level;
// links that leave an item are replaced by copies of their targets' values. An item is
// copied once. False (destination unchanged) when the collector does not exist or no item
// refers to it. The collector's own entry is not copied.
bool ExtractCollectorEnvironment(GodNode& destination, const std::string& collector, const GodNode& source);

// The same for any item source/environment/<list>/<item>: true when it has referring items
// (they are copied), false when it has none or does not exist.
bool CopyReferringItems(const std::string& list, const std::string& item, GodNode& destination,
                        const GodNode& source);

// Copies the item named by one referring path ("environment:Equip_List:fw1": top-level tree,
// list, item, then possibly the deeper container that holds the link) to
// destination/environment/<list>/<item>, then the items that refer to it. The item is the
// third level of the path; a path of fewer than three keys names no item and is skipped
// (false), as is a path whose item does not exist.
bool CopyItemAtPath(GodNode& destination, const GodNode& source, const std::string& path);
