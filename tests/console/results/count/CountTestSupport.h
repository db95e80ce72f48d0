#pragma once
// Test-side model of COUNT's rows (a key's count, first and last time, keys in
// the order of their bytes) and the bytes a count table writes, for the tests
// of the count tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "console/results/EventWord.h"
#include "../SummaryTestFiles.h"
#include "console/results/count/RowWriter.h"

namespace count_test {

// What the result file says of one key.
struct ModelCell {
    int32_t count = 0, first = 0, last = 0;
    void Add(int32_t t)
    {
        first = count == 0 ? t : EarlierEvent(first, t);   // event words in time order
        last = count == 0 ? t : LaterEvent(last, t);
        ++count;
    }
};

// Keys as their bytes; std::string orders them as unsigned bytes, a prefix
// before the longer key, as the result file orders them.
using Model = std::map<std::string, ModelCell>;

// The rows of `model` as the result file holds them: the key bytes, then
// count, first and last time.
inline std::string ModelBytes(const Model& model)
{
    std::string out;
    for (const auto& [key, cell] : model) {
        out += key;
        summary_test::PutLE32(out, cell.count);
        summary_test::PutLE32(out, cell.first);
        summary_test::PutLE32(out, cell.last);
    }
    return out;
}

// The bytes that `write(RowWriter&)` writes to a file, once flushed.
template <class Write>
std::string WrittenBytes(Write&& write)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
    if (!file) {
        ADD_FAILURE() << "no temporary file";
        return {};
    }
    {
        summary_count::RowWriter out(file.get());
        write(out);
        EXPECT_TRUE(out.Flush());
    }
    std::string bytes;
    std::rewind(file.get());
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;)
        bytes.append(buffer, n);
    return bytes;
}

// The key bytes of two little-endian words.
inline std::string KeyOfWords(int32_t a, int32_t b)
{
    std::string key;
    summary_test::PutLE32(key, a);
    summary_test::PutLE32(key, b);
    return key;
}

}  // namespace count_test
