// Feeds arbitrary message texts to the network map board, then exercises the user actions on
// whatever it built, so that malformed ids, attributes and nesting are all reached.
#include "console/Environment/BoardModel.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    BoardModel board([](const TiXmlElement&) {}, [](const std::string&) {}, 1);
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\0', start), text.size());
        TiXmlDocument document;
        document.Parse(text.substr(start, end - start).c_str());
        if (const TiXmlElement* root = document.RootElement())
            board.Receive(*root);
        start = end + 1;
    }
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
    return 0;
}
