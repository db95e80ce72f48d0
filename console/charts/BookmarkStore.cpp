/*
 * Keeps a graph's bookmarks by class, backed by one binary file: a header, a record for each
 * class, then the items. Read takes in the header and class records only; the items stay in the
 * file behind an empty slot in m_classes until Items or Write has LoadClass fetch them, which is
 * why the file handle is kept open. Write loads what is still missing, builds the new file in
 * memory and replaces the old one, keeping a copy first if that was found damaged. ApplyRule fills
 * a class from a file of graph records through AddItem.
 */
#include "console/charts/BookmarkStore.h"

#include "common/config/ConfigSet.h"
#include "common/config/DamagedCopies.h"
#include "common/logformat/ValueCompare.h"

#include "common/platform/FileOps.h"
#include "common/platform/Prompt.h"
#include "common/platform/RegularFile.h"
#include "console/results/GraphValueFile.h"

#include <cstring>
#include <sys/stat.h>

namespace {

// The index is the operator code stored in a rule, so the order must not change: "<=" is 6 and
// "BETWEEN" is 7.
const char* const kOperatorNames[] = {"", "=", "#", ">", ">=", "<", "<=", "BETWEEN", "NOT BETWEEN"};

std::string NameOfField(const char* field)
{
    // A field read from a file may lack its ending NUL, so the search stops at the field's size.
    return std::string(field, strnlen(field, kBookmarkNameSize));
}

void PutInt(std::string& out, int32_t v)
{
    // Written in the machine's own byte order, which the memcpy reads of the header and class
    // records expect.
    char b[4];
    std::memcpy(b, &v, 4);
    out.append(b, 4);
}

} // namespace

const char* BookmarkOperatorName(int32_t code)
{
    return code >= 1 && code <= 8 ? kOperatorNames[code] : "";
}

int32_t BookmarkOperatorCode(std::string_view name)
{
    // Starts at 1 because 0 is the answer for a name that is not in the table.
    for (int32_t c = 1; c <= 8; ++c)
        if (name == kOperatorNames[c])
            return c;
    return 0;
}

bool BookmarkRule::Test(int32_t x, int32_t a, int32_t b, int32_t op, WordOrder order)
{
    // Codes 1 to 8 name the order operators "=" to "NOT BETWEEN".
    return op >= BMOP_EQ && op <= BMOP_NOT_BETWEEN && compareWords(compareOpOfCode(op - 1), order, x, a, b);
}

bool BookmarkRule::Matches(int32_t time, int32_t value, WordOrder order) const
{
    // Records with a time of 0 or -1 never match, whatever the rule says.
    if (time == 0 || time == -1)
        return false;
    bool ok = Test(value, firstValue, secondValue, valueOperator, order);
    // The time bounds count only when timeCondition is 1. They are compared as unsigned words
    // whatever order the values use, so a stored time of -2 ranks as 4294967294, above every
    // positive one.
    if (timeCondition == 1)
        return ok && Test(time, firstTime, secondTime, timeOperator, WordOrder::Unsigned);
    return ok;
}

void SetBookmarkName(char (&field)[kBookmarkNameSize], std::string_view text)
{
    // One byte is kept for the ending NUL. If the first byte cut off continues a character, n
    // steps back to that character's first byte and the whole character is dropped.
    size_t n = std::min(text.size(), kBookmarkNameSize - 1);
    if (n < text.size()) {
        // Do not split a UTF-8 sequence: step back over continuation bytes.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memset(field, 0, kBookmarkNameSize);
    std::memcpy(field, text.data(), n);
}

BookmarkStore::~BookmarkStore()
{
    CloseFile();
}

uint64_t BookmarkStore::FileSize() const
{
    // Asks the open handle rather than the path, so the size belongs to the very file being read.
    struct stat st {};
    if (!m_file || fstat(fileno(m_file), &st) != 0)
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

bool BookmarkStore::Read(const std::string& path)
{
    CloseFile();
    m_damaged = false;
    m_file = OpenRegularFileStream(path);
    if (!m_file)
        return false;
    // Remembered before the header is checked, so that a later Write to this path knows that
    // m_damaged speaks of this file.
    m_path = path;
    unsigned char header[kHeaderSize];
    if (std::fread(header, 1, kHeaderSize, m_file) != kHeaderSize) {
        m_damaged = FileSize() > 0;   // bytes that are no header: kept before a write replaces them
        return false;
    }
    char name[kBookmarkNameSize];
    std::memcpy(name, header, kBookmarkNameSize);
    m_graphName = NameOfField(name);
    std::memcpy(&m_storedCount, header + 48, 4);
    std::memcpy(&m_nextId, header + 52, 4);
    std::vector<ClassRecord> records;
    if (!ReadClassRecords(records)) {
        records.clear();
        m_damaged = true;
    } else if (!LaidOutAsWritten(records)) {
        m_damaged = true;   // the classes that can be read are shown; the file is not whole
    }
    // An empty slot means that the class exists but its items have not been loaded.
    for (const ClassRecord& r : records)
        m_classes[r.name].reset();
    return true;
}

bool BookmarkStore::ReadClassRecords(std::vector<ClassRecord>& out)
{
    out.clear();
    // A negative count must be refused here: converted to unsigned below, it would become huge.
    if (!m_file || m_storedCount < 0)
        return false;
    // The records must lie within the file: a damaged count asks for nothing it cannot hold.
    uint64_t size = FileSize();
    if (kHeaderSize + uint64_t(m_storedCount) * kClassRecordSize > size)
        return false;
    if (std::fseek(m_file, kHeaderSize, SEEK_SET) != 0)
        return false;
    for (int32_t i = 0; i < m_storedCount; ++i) {
        unsigned char rec[kClassRecordSize];
        if (std::fread(rec, 1, kClassRecordSize, m_file) != kClassRecordSize)
            return false;
        ClassRecord r;
        r.name = NameOfField(reinterpret_cast<const char*>(rec));
        std::memcpy(&r.count, rec + 48, 4);
        std::memcpy(&r.offset, rec + 52, 4);
        out.push_back(std::move(r));
    }
    return true;
}

bool BookmarkStore::LaidOutAsWritten(const std::vector<ClassRecord>& records) const
{
    // Class records, then the items of each class in the same order without gaps, up to the end
    // of the file. An offset of 0 is a class without stored items.
    uint64_t next = kHeaderSize + uint64_t(records.size()) * kClassRecordSize;
    for (const ClassRecord& r : records) {
        if (r.count < 0)
            return false;
        if (r.offset == 0) {
            if (r.count != 0)
                return false;
            continue;
        }
        if (r.offset < 0 || uint64_t(r.offset) != next)
            return false;
        next += uint64_t(r.count) * kItemSize;
    }
    return next == FileSize();
}

bool BookmarkStore::EnsureOpen()
{
    if (m_file)
        return true;
    if (m_path.empty())
        return false;
    m_file = OpenRegularFileStream(m_path);
    if (!m_file)
        return false;
    unsigned char header[kHeaderSize];
    if (std::fread(header, 1, kHeaderSize, m_file) != kHeaderSize)
        return false;
    // Only the count is read again. m_nextId stays as it is, since AddItem may have moved it past
    // the stored value.
    std::memcpy(&m_storedCount, header + 48, 4);
    return true;
}

BookmarkStore::Collection* BookmarkStore::LoadClass(const std::string& className)
{
    // Fetches one class from the file into its slot. Null means that nothing was loaded and the
    // slot is unchanged; if two records share a name, the first is used.
    if (!EnsureOpen())
        return nullptr;
    std::vector<ClassRecord> records;
    if (!ReadClassRecords(records))
        return nullptr;
    const ClassRecord* found = nullptr;
    for (const ClassRecord& r : records)
        if (r.name == className) {
            found = &r;
            break;
        }
    if (!found)
        return nullptr;
    if (found->offset == 0 && found->count == 0)
        return nullptr;   // a class without stored items
    if (found->offset <= 0) {
        m_damaged = true;   // items named but not placed
        return nullptr;
    }
    uint64_t size = FileSize();
    auto items = std::make_unique<Collection>();
    if (uint64_t(found->offset) < size && std::fseek(m_file, found->offset, SEEK_SET) == 0) {
        // Only whole items that fit before the end of the file are read: a record naming 10 items
        // with room for 7 yields 7 and marks the file as damaged below.
        uint64_t fits = (size - uint64_t(found->offset)) / kItemSize;
        int64_t count = std::max<int64_t>(0, std::min<int64_t>(found->count, int64_t(fits)));
        for (int64_t i = 0; i < count; ++i) {
            BookmarkItem item;
            if (std::fread(&item, 1, kItemSize, m_file) != kItemSize)
                break;
            item.name[kBookmarkNameSize - 1] = 0;
            // Keyed by the unsigned time, the order in which the rule compares times. Items of
            // equal time keep their file order.
            items->emplace(static_cast<uint32_t>(item.time), item);
        }
    }
    // Fewer items than the class record names: the rest of the file is damaged.
    if (found->count < 0 || int64_t(items->size()) < int64_t(found->count))
        m_damaged = true;
    auto& slot = m_classes[className];
    slot = std::move(items);
    return slot.get();
}

bool BookmarkStore::IsLoaded(const std::string& className) const
{
    auto it = m_classes.find(className);
    return it != m_classes.end() && it->second != nullptr;
}

std::vector<std::string> BookmarkStore::ClassNames() const
{
    std::vector<std::string> names;
    for (const auto& [name, items] : m_classes)
        names.push_back(name);
    return names;
}

BookmarkStore::Collection* BookmarkStore::Items(const std::string& className)
{
    auto it = m_classes.find(className);
    if (it == m_classes.end())
        return nullptr;
    if (!it->second) {
        // After a failed load the class gets an empty collection and counts as loaded, so the file
        // is not tried again. Null is returned only for a class the store does not know.
        if (!LoadClass(className))
            m_classes[className] = std::make_unique<Collection>();
    }
    return m_classes[className].get();
}

bool BookmarkStore::Write(const std::string& path, const std::string& graphName)
{
    // The refusal is kept in m_refusal for the caller to read. Both checks come before anything is
    // loaded or written.
    m_refusal = WriteRefusal();
    if (m_refusal.empty() && m_fileCheck)
        m_refusal = m_fileCheck(path, m_damaged && path == m_path);
    if (!m_refusal.empty())
        return false;
    // All items must be in memory before the file is replaced, or those not yet loaded would go
    // with it. LoadClass fills slots that already exist, so the map does not grow during this
    // loop.
    for (auto& [name, items] : m_classes)
        if (!items)
            LoadClass(name);
    std::string out;
    char field[kBookmarkNameSize];
    SetBookmarkName(field, graphName);
    out.append(field, kBookmarkNameSize);
    int32_t n = static_cast<int32_t>(m_classes.size());
    PutInt(out, n);
    PutInt(out, m_nextId);
    // Items start after the header and n class records, which this counts as n + 1 blocks of one
    // size, so the two sizes must be equal. With two classes the first items lie at 3 *
    // kHeaderSize.
    int64_t offset = int64_t(kHeaderSize) * (n + 1);
    for (const auto& [name, items] : m_classes) {
        SetBookmarkName(field, name);
        out.append(field, kBookmarkNameSize);
        int32_t count = items ? static_cast<int32_t>(items->size()) : 0;
        PutInt(out, count);
        PutInt(out, static_cast<int32_t>(offset));
        offset += int64_t(kItemSize) * count;
    }
    // Same map order as the records above; the offsets written there depend on it.
    for (const auto& [name, items] : m_classes) {
        if (!items)
            continue;
        for (const auto& [time, item] : *items)
            out.append(reinterpret_cast<const char*>(&item), kItemSize);
    }
    std::error_code ec;
    // Tested after the loads, because LoadClass may itself have found damage. If no copy can be
    // kept, the write ends here and the file stays as it was.
    if (m_damaged && path == m_path) {
        // What the damage hid is not in the store: the file is kept, never lost.
        std::filesystem::path kept;
        if (!KeepDamagedCopy(path, ec, &kept))
            return false;
        promptNotice("Tessaron",
                     "The bookmark file \"" + path + "\" was not read whole: it is kept as \"" + kept.string() +
                         "\" and a new one is written.",
                     PromptIcon::Warning);
    }
    if (!AtomicReplaceFile(path, out, ec))
        return false;
    m_damaged = false;
    // The old handle reads the replaced file: read the new one from now on.
    CloseFile();
    m_path = path;
    m_storedCount = n;
    // Passed through the field so that the name in memory is cut just as the stored one is.
    SetBookmarkName(field, graphName);
    m_graphName = NameOfField(field);
    EnsureOpen();
    return true;
}

void BookmarkStore::AddItem(const std::string& className, std::string_view itemName, int32_t time, int32_t value,
                            const BookmarkRule& rule)
{
    BookmarkItem item;
    SetBookmarkName(item.name, itemName);
    item.time = time;
    item.value = value;
    item.rule = rule;
    item.id = m_nextId++;
    // A new class starts with a collection of its own, so Items finds it loaded and does not look
    // in the file for one of that name.
    if (!HasClass(className))
        m_classes[className] = std::make_unique<Collection>();
    // Loads the stored items of a known class first, so the new item joins them instead of
    // standing in for them.
    Collection* items = Items(className);
    items->emplace(static_cast<uint32_t>(time), item);   // after the items of equal time
}

void BookmarkStore::EnsureClass(const std::string& className)
{
    if (!HasClass(className))
        m_classes[className].reset();
}

void BookmarkStore::RemoveClass(const std::string& className)
{
    m_classes.erase(className);
}

void BookmarkStore::RenameClass(const std::string& oldName, const std::string& newName)
{
    if (oldName == newName)
        return;
    EnsureClass(newName);
    std::unique_ptr<Collection> taken;
    if (HasClass(oldName)) {
        // Must load before the move: the file knows the items only under the old name. Whatever
        // newName held is replaced.
        Items(oldName);
        taken = std::move(m_classes[oldName]);
    }
    m_classes[newName] = taken ? std::move(taken) : std::make_unique<Collection>();
    m_classes.erase(oldName);
}

bool BookmarkStore::CloseFile()
{
    if (!m_file)
        return false;
    std::fclose(m_file);
    m_file = nullptr;
    return true;
}

bool ApplyRule(const std::string& dataPath, const BookmarkRule& rule, const std::string& className,
               const std::string& baseName, BookmarkStore& store, WordOrder order)
{
    std::FILE* f = OpenRegularFileStream(dataPath);
    if (!f) {
        promptMessage("Tessaron", "Error: Can't open file " + dataPath, PromptIcon::Error);
        return false;
    }
    std::vector<GraphRecord> block(4096);
    for (;;) {
        // fread counts whole records, so an incomplete one at the end of the file is ignored.
        size_t n = std::fread(block.data(), sizeof(GraphRecord), block.size(), f);
        if (n == 0)
            break;
        for (size_t i = 0; i < n; ++i)
            if (rule.Matches(block[i].time, block[i].value, order))
                store.AddItem(className, baseName + "-" + std::to_string(store.NextItemId()), block[i].time,
                              block[i].value, rule);
    }
    std::fclose(f);
    return true;
}
