// libFuzzer target: applyFilter on any bytes, with fixed formats and with
// formats whose fields come from the input (formats arrive over the network).

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/config/GodNode.h"
#include "common/logformat/FilterStore.h"
#include "common/logformat/FormatGuess.h"
#include "common/logformat/LineSplitter.h"
#include "common/logformat/LogFormat.h"
#include "common/logformat/PredefinedFields.h"

namespace {

// A LogFormat together with the storage of its fields. The format holds raw pointers into the
// vector, so link() must run after the last change to it: growing the vector or copying the struct
// would leave them on the old elements.
struct Format {
    LogFormat format;
    std::vector<FieldDef> fields;
    // Chains the fields in vector order, so three fields give 0 -> 1 -> 2 -> null; an empty vector
    // gives a null head.
    void link()
    {
        for (size_t i = 0; i < fields.size(); ++i) fields[i].next = i + 1 < fields.size() ? &fields[i + 1] : nullptr;
        format.head = fields.empty() ? nullptr : fields.data();
    }
};

// The copies stop one byte short of each array, which leaves its last byte as FieldDef's
// construction set it.
FieldDef field(const char* name, int format, const char* prefix = "", const char* suffix = "", int wordNumber = 0,
               char base = 0, int wordCount = 0, int mandatory = 1)
{
    FieldDef f;
    std::strncpy(f.Name, name, sizeof f.Name - 1);
    f.Format = format;
    std::strncpy(f.Prefix, prefix, sizeof f.Prefix - 1);
    std::strncpy(f.Suffix, suffix, sizeof f.Suffix - 1);
    f.WordNumber = wordNumber;
    f.BaseWordNum = base;
    f.WordCount = wordCount;
    f.Mandatory = mandatory;
    return f;
}

std::vector<Format> cannedFormats()
{
    // Sized once, so the references taken below stay valid while the formats are filled.
    std::vector<Format> all(5);
    // syslog in word mode
    Format& s = all[0];
    std::strcpy(s.format.WordSeparators, " ;");
    s.fields = {field("pri", 1, "<", ">"), field("date", 15), field("time", 8), field("host", 0, "", "", 4, 'b', 1),
                field("prog", 0, "", "[", 0, 0, 1), field("pid", 1, "[", "]"), field("msg", 0, ": ", "", 0, 0, -1),
                field("ip", 3, "", "", 0, 0, 0, 0), field("port", 1, "port ", "", 0, 0, 0, 0)};
    // columns
    Format& c = all[1];
    c.format.separator = ';';
    for (int i = 0; i < 8; ++i) {
        FieldDef f = field("col", i % 2 ? 1 : 0);
        f.SepNum = i == 3 ? 255 : -1;
        f.Mandatory = i < 2;
        if (i == 4) {
            f.cRules = 2;
            f.rules[0].Operator1 = RO_CONTAINS;
            std::strcpy(f.rules[0].Operand1, "a");
            f.rules[1].Operator1 = RO_GREATER;
            std::strcpy(f.rules[1].Operand1, "10");
        }
        c.fields.push_back(f);
    }
    // every typed format, optional
    Format& t = all[2];
    std::strcpy(t.format.WordSeparators, " ;:,");
    // Codes 17 to 20 are left out; 20 gets a field with its own rule in the next format.
    for (int code : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 21}) t.fields.push_back(field("t", code, "", "", 0, 0, 0, 0));
    // prefixes, suffixes, counts and fixed strings
    Format& p = all[3];
    std::strcpy(p.format.WordSeparators, " ;");
    FieldDef fixed = field("kw", 20, "", "", -1, 0, 0, 0);
    fixed.cRules = 1;
    fixed.rules[0].Operator1 = RO_EQUAL;
    std::strcpy(fixed.rules[0].Operand1, "user");
    p.fields = {fixed, field("user", 0, "=", " ", 0, 0, 2, 0), field("v", 0, "", "", 2, 'l', -1, 0),
                field("ip", 3, "ip=", "", 0, 'b', 0, 0), field("ts", 12, "", " ms", 0, 0, 0, 0),
                field("rest", 0, "", "", 1, 'l', 0, 0)};
    // blank separator with many columns
    Format& b = all[4];
    b.format.separator = ' ';
    // i % 17 goes through codes 0 to 16 twice and then 0 to 5; only the first field is mandatory.
    for (int i = 0; i < 40; ++i) b.fields.push_back(field("w", i % 17, "", "", 0, 0, 0, i < 1));
    // Linked last, since push_back may move the fields. Returning the vector keeps each field
    // buffer where it is, so the links hold.
    for (Format& f : all) f.link();
    return all;
}

// A format whose fields are read from the input: per field one byte of format,
// one of flags, then a prefix and a suffix of up to 3 bytes each.
void formatFromBytes(const uint8_t*& data, size_t& size, Format& out)
{
    // data and size are the caller's own and move past whatever is read here; the rest becomes the
    // line to split. With under two bytes the format gets no fields.
    if (size < 2) return;
    out.format.separator = (data[0] & 1) ? static_cast<char>(data[1]) : 0;
    std::memcpy(out.format.WordSeparators, " ;", 3);
    data += 2;
    size -= 2;
    // The fixed part of a field takes six bytes, so asking for eight leaves at least two behind
    // it. That keeps data[0] readable for the rule operator below even when prefix and suffix are
    // both empty.
    while (size >= 8 && out.fields.size() < kMaxFields) {
        FieldDef f;
        f.Format = data[0] % 24;
        // Bit 1 is mandatory, 2 or else 4 the word base, 8 a word count of -1, otherwise 16 and 32
        // hold a count of 0 to 3; 64 sets SepNum to 255 and 128 adds a rule. So 0x35 is mandatory,
        // base 'l', count 3.
        const uint8_t flags = data[1];
        f.Mandatory = flags & 1;
        // The remainder keeps its sign: byte 0xFB is -5 and stays -5, so the range is -11 to 11.
        f.WordNumber = static_cast<int8_t>(data[2]) % 12;
        f.BaseWordNum = (flags & 2) ? 'b' : (flags & 4) ? 'l' : 0;
        f.WordCount = (flags & 8) ? -1 : (flags >> 4) % 4;
        f.SepNum = (flags & 64) ? 255 : static_cast<int8_t>(data[3]) % 10;
        const int prefixLength = data[4] % 4, suffixLength = data[5] % 4;
        data += 6;
        size -= 6;
        // A field whose prefix and suffix are cut short is dropped, though its six bytes are
        // already used up.
        if (size < static_cast<size_t>(prefixLength + suffixLength)) break;
        std::memcpy(f.Prefix, data, static_cast<size_t>(prefixLength));
        std::memcpy(f.Suffix, data + prefixLength, static_cast<size_t>(suffixLength));
        // The operand reuses the prefix bytes, and flag 128 has no effect on such a field.
        if (f.Format == FF_FIXED_STRING) {
            std::memcpy(f.rules[0].Operand1, data, static_cast<size_t>(prefixLength));
            f.cRules = 1;
        } else if (flags & 128) {
            f.cRules = 1;
            // data is past the six fixed bytes here, so the operator (0 to 14) comes from the
            // first byte behind them, which is also the first prefix byte if there is one.
            f.rules[0].Operator1 = data[0] % 15;
            std::memcpy(f.rules[0].Operand1, data + prefixLength, static_cast<size_t>(suffixLength));
        }
        data += prefixLength + suffixLength;
        size -= static_cast<size_t>(prefixLength + suffixLength);
        out.fields.push_back(f);
    }
    out.link();
}

// A stored format whose tree comes from the input: keys of a stored format
// and of its fields, with values of any kind, nested at random.
void storedFormatFromBytes(const uint8_t* data, size_t size)
{
    static const char* keys[] = {"Name", "OriginalLine", "WordSeparators", "Separator", "Data", "comment",
                                 "Mandatory", "ListSeparator", "num_id", "iStart", "iStop", "Format",
                                 "OffsetStart", "OffsetStop", "WordNumber", "WordCount", "cRules", "Type",
                                 "Value", "Prefix", "Suffix", "BaseWordNum", "SepNum", "FieldRules",
                                 "Operator1", "Operator2", "Operand1", "Operand2", "Graph"};
    GodTree root("superusers");
    GodNode& entry = root["Logs"]["Filters"].push_back();
    entry["Name"].set_str("f");
    // Starts with the entry itself, so the modulo below never divides by zero; the loop ends at 64
    // open containers.
    std::vector<GodNode*> open = {&entry};
    size_t i = 0;
    while (i + 3 <= size && open.size() < 64) {
        // Each step takes three bytes: which open container, which key, and the kind of value.
        GodNode& at = *open[data[i] % open.size()];
        const char* key = keys[data[i + 1] % (sizeof keys / sizeof keys[0])];
        const uint8_t kind = data[i + 2];
        i += 3;
        GodNode* slot = nullptr;
        // A nil container accepts either an element or a key, as bit 0x40 says. When neither
        // branch fits, slot stays null and the step is skipped.
        if ((kind & 0x40) && (at.is_vec() || at.is_nil())) slot = &at.push_back();
        else if (at.is_smp() || at.is_nil()) slot = &at[key];
        // Only empty nodes take a value: a filled one may hold open containers.
        if (slot == nullptr || !slot->is_nil()) continue;
        GodNode& child = *slot;
        switch (kind & 3) {
        // Four bytes, lowest first: 2C 01 00 00 gives 300. With fewer left the value is 0, and i
        // moves far enough to end the loop.
        case 0: child.set_int(i + 4 <= size ? static_cast<int32_t>(data[i] | data[i + 1] << 8 | data[i + 2] << 16 | data[i + 3] << 24) : 0); i += 4; break;
        case 1: {
            // The length byte is cut to what remains: 10 with four bytes behind it gives 4. i <
            // size keeps the subtraction from wrapping.
            const size_t n = i < size ? std::min<size_t>(data[i] % 80, size - i - 1) : 0;
            child.set_str(std::string(reinterpret_cast<const char*>(data + i + 1), n));
            i += n + 1;
            break;
        }
        case 2: open.push_back(&child); break;  // a container: filled later
        default: break;
        }
    }
    LogFormat* format = buildFilter(root["Logs"], "f");
    if (format != nullptr) {
        static const char sample[] = "<38>Dec 13 13:46:07 vm sshd[6806]: Accepted password for alice from 10.1.2.3 port 51234";
        // The terminating zero is left out, so the line has no end mark beyond its length.
        std::vector<char> line(sample, sample + sizeof sample - 1);
        ParsedLine out;
        applyFilter(format, line.data(), static_cast<int>(line.size()), &out);
        // Split again with a blank separator, whatever the tree stored, and into an out that
        // already holds a result.
        format->separator = ' ';
        applyFilter(format, line.data(), static_cast<int>(line.size()), &out);
        freeFilter(format);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built on the first call and kept, as the formats point into their own field vectors.
    static const std::vector<Format> canned = cannedFormats();
    if (size < 1) return 0;
    const uint8_t selector = data[0];
    ++data;
    --size;
    // Tested before the canned choice, which would otherwise take 0x7E as 126 % 5 = format 1. A
    // selector with the high bit reads its format from the input; 0x07 picks canned format 2.
    if (selector == 0x7E) {
        storedFormatFromBytes(data, size);
        return 0;
    }
    // Declared outside the branch because format points into it until the function ends.
    Format own;
    const LogFormat* format;
    if (selector & 0x80) {
        formatFromBytes(data, size, own);
        format = &own.format;
    } else {
        format = &canned[selector % canned.size()].format;
    }
    // The line in a buffer of exactly its size, so that any read past it shows.
    std::vector<char> line(data, data + size);
    ParsedLine out;
    const int result = applyFilter(format, line.data(), static_cast<int>(line.size()), &out);
    if (result > 0) {
        const int fields = formatFieldCount(format);
        for (int k = 0; k < fields; ++k) {
            const FieldValue& v = out.values[k];
            // Text of a non-empty value must lie wholly inside the line; the trap turns a stray
            // pointer into a crash that libFuzzer reports.
            if (v.length > 0 && (v.text < line.data() || v.text + v.length > line.data() + line.size())) __builtin_trap();
        }
    }
    // The compiled plan, through every build of the split, gives the same split.
    const SplitPlanPtr plan = compileSplitPlan(format);
    const int fields = std::min(formatFieldCount(format), kMaxFields);
    for (int build = 0; build < splitBuildCount(); ++build) {
        ParsedLine planned;
        // Starts from the first split's event; of the event, just eventTime is compared below.
        planned.event = out.event;
        const int r = applySplitPlanWithBuild(build, plan.get(), line.data(), static_cast<int>(line.size()), &planned);
        // A line without date or time gets the clock's time: a second may pass between the splits.
        const long long drift = static_cast<long long>(planned.event.eventTime - out.event.eventTime);
        if (r != result || planned.count != out.count || drift < -1 || drift > 1) __builtin_trap();
        for (int k = 0; k < fields; ++k) {
            const FieldValue& x = out.values[k];
            const FieldValue& y = planned.values[k];
            // text is compared as a pointer, so both splits must name the same place in the line,
            // not merely equal characters.
            if (std::strcmp(x.Name, y.Name) != 0 || x.format != y.format || x.text != y.text || x.offset != y.offset ||
                x.length != y.length || x.value != y.value)
                __builtin_trap();
        }
    }
    // Holds for selectors 0x01 and 0x81, with size counting what is left after any format bytes.
    // The results are dropped: these calls only have to return without a crash.
    if ((selector & 0x7F) == 1 && size < 512) {
        const std::string_view text(line.data(), line.size());
        guessFieldFormat(line.data(), static_cast<int>(line.size()));
        for (int mode : {PREDEF_TYPE, PREDEF_SEPARATOR, PREDEF_DELIMITER}) {
            PredefinedRequest request;
            request.mode = mode;
            request.fieldSeparator = proposeFieldSeparator(text);
            predefineFields(text, request);
        }
    }
    return 0;
}
