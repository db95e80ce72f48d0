// libFuzzer target: an operand value file whose bytes come from the input,
// loaded for each field type, then tested with every mode against values cut
// from the input. Checks the hashed lookups against a walk of the entries.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/queries/values/ValueList.h"

namespace {

std::string ValueFilePath()
{
    static const std::string path = [] {
        char pattern[] = "/tmp/tess-fuzz-values-XXXXXX";
        const int fd = ::mkstemp(pattern);
        if (fd >= 0)
            ::close(fd);
        return std::string(pattern);
    }();
    return path;
}

bool Walk(const ValueList& list, int mode, const std::string& lowered, size_t full)
{
    bool any = false;
    const std::string t = lowered.substr(0, 255);
    for (const std::string& e : list.TextValues()) {
        const size_t at = t.find(e);
        if (mode <= VL_DIFFERENT)
            any = any || (e.size() == full && e == t);
        else if (mode <= VL_MISSES)
            any = any || at != std::string::npos;
        else if (mode == VL_STARTS_WITH)
            any = any || at == 0;
        else
            any = any || (at != std::string::npos && at + e.size() == t.size());
    }
    return mode == VL_DIFFERENT || mode == VL_MISSES ? !any : any;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\0');
    const std::string file = input.substr(0, cut);
    const std::string value = cut == std::string::npos ? std::string() : input.substr(cut + 1);
    const std::string path = ValueFilePath();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
    std::string lowered = value;
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    FieldValue v;
    v.text = value.c_str();
    v.length = static_cast<int32_t>(value.size());
    v.value = static_cast<int32_t>(size * 2654435761u);
    for (int type : {0, 1, 2, 3, 6, 8, 12, 20, 21}) {
        ValueList list;
        list.type = type;
        list.fromFile = true;
        list.text1 = path;
        if (list.Load() != ValueList::LoadStatus::Ok)
            std::abort();
        for (int mode = 0; mode <= 14; ++mode) {
            list.mode = mode;
            const bool holds = list.Match(v);
            if (list.IsText() && ValueList::ModeTakesFile(mode) && holds != Walk(list, mode, lowered, value.size()))
                std::abort();
        }
    }
    return 0;
}
