/*
 * Derives the name of a tuple's result file and gives random access to its records. Open fixes the
 * record size from the caller's key word count, since the file itself does not state it, and
 * ReadRecord turns a row number into a byte offset with that size. The object owns its descriptor,
 * and -1 in m_fd marks it closed.
 */
#include "console/results/ResultSetFile.h"

#include <bit>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "console/results/CaptureFile.h"
#include "console/results/SummaryFunction.h"

std::string ResultSetFileName(const std::string& capturePath, int32_t tupleIndex)
{
    // The extension's dot must lie in the file's own name, not in a folder's.
    const size_t slash = capturePath.find_last_of('/');
    size_t dot = capturePath.find_last_of('.');
    // With "run.1/cap" the last dot is at 3 and the slash at 5, so nothing is cut and tuple 0
    // gives "run.1/cap_0.bin".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = capturePath.size();
    return capturePath.substr(0, dot) + "_" + std::to_string(tupleIndex) + ".bin";
}

int32_t ResultSetKeyWords(const std::string& functionName, int32_t fieldCount)
{
    return SummaryFunctionIsPerKey(functionName) ? fieldCount : 1;
}

float ResultSetRecord::ResultAsFloat() const
{
    // Reinterprets the bits: the word 0x3F800000 gives 1.0f, where a numeric cast would give
    // 1065353216.
    return std::bit_cast<float>(result);
}

ResultSetFile::ResultSetFile(ResultSetFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_keyWords(other.m_keyWords), m_records(other.m_records)
{
}

ResultSetFile& ResultSetFile::operator=(ResultSetFile&& other) noexcept
{
    if (this != &other) {
        Close();
        // The source must give up the descriptor, or its destructor would close the one now held
        // here.
        m_fd = std::exchange(other.m_fd, -1);
        m_keyWords = other.m_keyWords;
        m_records = other.m_records;
    }
    return *this;
}

ResultSetFile::~ResultSetFile()
{
    Close();
}

bool ResultSetFile::Open(const std::string& path, int32_t keyWords)
{
    Close();
    if (keyWords < 1)
        return false;
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return false;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        Close();
        return false;
    }
    m_keyWords = keyWords;
    // With 2 key words a record takes 4 * (2 + 3) = 20 bytes, so a 50-byte file counts 2 records.
    m_records = static_cast<int64_t>(st.st_size) / (4 * (int64_t{keyWords} + 3));
    return true;
}

void ResultSetFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_records = 0;
}

bool ResultSetFile::ReadRecord(int64_t row, ResultSetRecord& record) const
{
    if (m_fd < 0 || row < 0 || row >= m_records)
        return false;
    const size_t words = static_cast<size_t>(m_keyWords) + 3;
    std::vector<unsigned char> bytes(words * 4);
    // The record is filled only after the whole read succeeds, so a failure leaves the caller's
    // record as it was.
    if (!capture_io::ReadAllAt(m_fd, bytes.data(), bytes.size(), row * static_cast<int64_t>(words * 4)))
        return false;
    auto word = [&](size_t i) { return capture_io::GetLE32(bytes.data() + 4 * i); };
    record.key.resize(static_cast<size_t>(m_keyWords));
    for (size_t i = 0; i < record.key.size(); ++i)
        record.key[i] = word(i);
    record.result = word(words - 3);
    record.first = word(words - 2);
    record.last = word(words - 1);
    return true;
}
