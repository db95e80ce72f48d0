// Comparison throughput: the field rules of a Decimal and a Hexadecimal Value
// and the found-value tests every engine calls (compareFoundValue with operand
// words, compareFoundNumber with operands past the word), over a million
// values as the split holds them: most within their word, one in a hundred
// past it (held at the word's limit, with its text). The figure is CPU time
// per million tests, the fastest of --repeat runs (5 by default).
//
// Usage: bench_rule_compare [--values N] [--repeat N]

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/logformat/FieldRules.h"
#include "common/logformat/LogFormat.h"
#include "common/logformat/ValueCompare.h"

namespace {

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Value {
    std::string text;
    FieldValue v;
};

std::vector<Value> Values(size_t n, int format)
{
    std::mt19937_64 random(format * 7919 + 1);
    std::vector<Value> values(n);
    char buf[64];
    for (Value& x : values) {
        const bool past = random() % 100 == 0;
        if (format == FF_HEXADECIMAL) {
            const uint64_t number = past ? (random() | (uint64_t{1} << 40)) : random() & 0xFFFFFFFFu;
            std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(number));
            x.v.value = past ? -1 : static_cast<int32_t>(static_cast<uint32_t>(number));
        } else {
            const int64_t number = past ? static_cast<int64_t>(random() >> 2) : static_cast<int32_t>(random());
            std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(number));
            x.v.value = past ? (number < 0 ? INT32_MIN : INT32_MAX) : static_cast<int32_t>(number);
        }
        x.text = buf;
        x.v.format = format;
    }
    for (Value& x : values) {
        x.v.text = x.text.c_str();
        x.v.length = static_cast<int32_t>(x.text.size());
    }
    return values;
}

void Rule(FieldDef& field, int format, const char* low, const char* high)
{
    field.Format = format;
    field.cRules = 1;
    field.rules[0].Operator1 = RO_GREATER;
    std::snprintf(field.rules[0].Operand1, sizeof field.rules[0].Operand1, "%s", low);
    field.rules[0].Operator2 = RO_LESS;
    std::snprintf(field.rules[0].Operand2, sizeof field.rules[0].Operand2, "%s", high);
}

template <class Test>
void Time(const char* what, const std::vector<Value>& values, int repeat, Test test)
{
    double best = 1e9;
    size_t held = 0;
    for (int r = 0; r < repeat; ++r) {
        held = 0;
        const double start = CpuSeconds();
        for (const Value& x : values)
            held += test(x.v) ? 1 : 0;
        best = std::min(best, CpuSeconds() - start);
    }
    std::printf("%-44s %8.4f CPU s/M tests  (%zu held)\n", what, best * 1e6 / static_cast<double>(values.size()), held);
}

}  // namespace

int main(int argc, char** argv)
{
    size_t n = 1000000;
    int repeat = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--values") == 0) n = std::strtoull(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::atoi(argv[i + 1]);
    }
    const std::vector<Value> decimals = Values(n, FF_DECIMAL);
    const std::vector<Value> hexadecimals = Values(n, FF_HEXADECIMAL);
    FieldDef decimalRule, hexRule;
    Rule(decimalRule, FF_DECIMAL, "-1000000", "5000000000");
    Rule(hexRule, FF_HEXADECIMAL, "4096", "8589934592");
    Time("field rule, Decimal Value", decimals, repeat,
         [&](const FieldValue& v) { return checkFieldRules(decimalRule, v, " "); });
    Time("field rule, Hexadecimal Value", hexadecimals, repeat,
         [&](const FieldValue& v) { return checkFieldRules(hexRule, v, " "); });
    Time("compareFoundValue, Decimal Value BETWEEN", decimals, repeat, [](const FieldValue& v) {
        return compareFoundValue(CompareOp::Between, FF_DECIMAL, v, -1000000, 2000000000);
    });
    Time("compareFoundNumber, Decimal Value BETWEEN", decimals, repeat, [](const FieldValue& v) {
        return compareFoundNumber(CompareOp::Between, FF_DECIMAL, v, -1000000, int64_t{5000000000});
    });
    return 0;
}
