#pragma once
// DictionarySnapshot, the result grid's in-memory copy of a text key's
// dictionary, read whole from its ".idx" and ".str" files. Inside the
// results room only.

#include "console/results/CaptureFile.h"
#include "console/results/ResultFileIo.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace result_grid {

// The whole dictionary of a text key in memory, for the passes that visit
// every row (search, export, sort); null when its files are too large or
// unreadable, the passes then read through the field's reader.
struct DictionarySnapshot {
    std::vector<int32_t> position;   // by id: sorted position
    std::vector<int32_t> offset;     // by sorted position: offset in texts
    std::string texts;

    int32_t Count() const { return static_cast<int32_t>(position.size()) - 1; }
    bool TextOfPosition(int32_t p, std::string_view& text) const
    {
        if (p <= 0 || p >= static_cast<int32_t>(offset.size()))
            return false;
        const int64_t at = offset[static_cast<size_t>(p)];
        if (at < 0 || at >= static_cast<int64_t>(texts.size()))
            return false;
        const size_t length = static_cast<unsigned char>(texts[static_cast<size_t>(at)]);
        if (static_cast<size_t>(at) + 1 + length > texts.size())
            return false;
        text = std::string_view(texts).substr(static_cast<size_t>(at) + 1, length);
        return true;
    }
    bool TextOfId(int32_t id, std::string_view& text) const
    {
        if (id <= 0 || id > Count())
            return false;
        return TextOfPosition(position[static_cast<size_t>(id)], text);
    }

    static std::unique_ptr<DictionarySnapshot> Load(const std::string& basePath, size_t budget)
    {
        const int idx = OpenReadOnly(basePath + ".idx");
        if (idx < 0)
            return nullptr;
        const int str = OpenReadOnly(basePath + ".str");
        if (str < 0) {
            ::close(idx);
            return nullptr;
        }
        auto snap = std::make_unique<DictionarySnapshot>();
        bool ok = false;
        const int64_t idxSize = FileSize(idx), strSize = FileSize(str);
        if (idxSize >= 8 && strSize >= 0 && static_cast<uint64_t>(idxSize + strSize) <= budget) {
            std::string raw(static_cast<size_t>(idxSize), '\0');
            snap->texts.resize(static_cast<size_t>(strSize));
            if (capture_io::ReadAllAt(idx, raw.data(), raw.size(), 0) &&
                capture_io::ReadAllAt(str, snap->texts.data(), snap->texts.size(), 0)) {
                const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
                const size_t entries = raw.size() / 8;
                size_t count = 0;
                while (count + 1 < entries && capture_io::GetLE32(p + 8 * (count + 1)) != 0)
                    ++count;
                snap->position.assign(count + 1, 0);
                snap->offset.assign(count + 1, -1);
                for (size_t i = 1; i <= count; ++i) {
                    snap->position[i] = capture_io::GetLE32(p + 8 * i);
                    snap->offset[i] = capture_io::GetLE32(p + 8 * i + 4);
                }
                ok = true;
            }
        }
        ::close(idx);
        ::close(str);
        return ok ? std::move(snap) : nullptr;
    }
};

}  // namespace result_grid
