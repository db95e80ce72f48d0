// libFuzzer target: an operand value file whose bytes come from the input,
// loaded for each field type, then tested with every mode against values cut
// from the input. Checks the hashed lookups against a walk of the entries.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/logformat/ValueCompare.h"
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

// The oracle: every entry tested by the shared text rules (compareText) on
// the lower-cased value; "#" and MISSES hold where no entry gives "=" or
// CONTAINS.
bool Walk(const ValueList& list, int mode, std::string_view lowered)
{
    const CompareOp op = compareOpOfCode(mode - 1);
    const CompareOp entryOp = op == CompareOp::Different ? CompareOp::Equal
                              : op == CompareOp::Misses  ? CompareOp::Contains
                                                         : op;
    bool any = false;
    for (const std::string& e : list.TextValues())
        any = any || compareText(entryOp, lowered, e);
    return op == CompareOp::Different || op == CompareOp::Misses ? !any : any;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\0');
    const std::string file = input.substr(0, cut);
    // A field value is at most kMaxValueLength bytes long.
    const std::string value =
        cut == std::string::npos ? std::string() : input.substr(cut + 1, static_cast<size_t>(kMaxValueLength));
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
        const ValueList::LoadStatus status = list.Load();
        if (status == ValueList::LoadStatus::BadEntry && !list.IsText())
            continue;   // an entry that is no value of the field refuses the file
        if (status != ValueList::LoadStatus::Ok)
            std::abort();
        for (int mode = 0; mode <= 14; ++mode) {
            list.mode = mode;
            const bool holds = list.Match(v);
            if (list.IsText() && ValueList::ModeTakesFile(mode) && holds != Walk(list, mode, lowered))
                std::abort();
        }
    }
    return 0;
}
