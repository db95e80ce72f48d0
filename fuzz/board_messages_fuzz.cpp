// Feeds arbitrary bytes through the map's frame reader to the network map board, then
// exercises the user actions on whatever it built, so that malformed ids, attributes and
// nesting are all reached; the same bytes drive a style dialog's preview board as its text.
// Run with -dict=fuzz/board_messages.dict.
#include "console/Environment/BoardModel.h"
#include "console/Environment/MapFrames.h"
#include "console/Environment/MapStyles.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    BoardModel board([](const TiXmlElement&) {}, [](const std::string&) {}, 1);
    MapFrameReader reader([&](const TiXmlElement& message) { board.Receive(message); });
    reader.Feed(reinterpret_cast<const char*>(data), size);
    std::vector<int> ids;
    for (const auto& node : board.Nodes())
        ids.push_back(node->id);
    for (int id : ids) {
        board.MoveNode(id, 5, 5);
        board.AutoPlace(id, 0, 90, 40);
        board.SelectRect({0, 0, 100, 100});
        board.MoveSelection(-3, 4);
        board.RemoveLink(id);
        board.Remove(id);
    }
    PreviewBoard preview;
    preview.SetStr(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
