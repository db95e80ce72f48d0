#pragma once
// Bookmarks of one chart graph: named classes of items (name, time, value,
// rule), kept in memory and in the graph's bookmark file (<base>.bkm), whose
// classes are loaded lazily. Also the bookmark rule and its run over a graph's
// data file. Not thread-safe (the UI thread's); not copyable.

#include "common/logformat/ValueCompare.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum BookmarkOperator : int32_t {
    BMOP_NONE = 0, BMOP_EQ = 1, BMOP_NE = 2, BMOP_GT = 3, BMOP_GE = 4, BMOP_LT = 5, BMOP_LE = 6,
    BMOP_BETWEEN = 7, BMOP_NOT_BETWEEN = 8,
};
// "=", "#", ">", ">=", "<", "<=", "BETWEEN", "NOT BETWEEN"; "" for 0 and unknown codes.
const char* BookmarkOperatorName(int32_t code);
// The code of a name compared exactly; 0 for any other text.
int32_t BookmarkOperatorCode(std::string_view name);

// 28 bytes on disk, in this order.
struct BookmarkRule {
    int32_t firstValue = 0;
    int32_t secondValue = 0;
    int32_t timeCondition = 0;   // 1: the time test applies
    int32_t valueOperator = 0;
    int32_t timeOperator = 0;
    int32_t firstTime = 0;
    int32_t secondTime = 0;

    // The comparison of the word x against a (and b) by the operator (the one comparison of
    // words, compareWords), each read by `order`: a hexadecimal field's graph holds unsigned
    // words (ffffffff above 7fffffff), every other graph signed ones. False for unknown operators.
    static bool Test(int32_t x, int32_t a, int32_t b, int32_t op, WordOrder order = WordOrder::Signed);
    // Whether the record (time, value) of a graph whose values read by `order` matches; times
    // are graph time words and compare as the times they are (GraphTimeWord.h: unsigned, a
    // time of 2040 after one of 2037); the words 0 and -1 (no point) never match.
    bool Matches(int32_t time, int32_t value, WordOrder order = WordOrder::Signed) const;
};
static_assert(sizeof(BookmarkRule) == 28);

inline constexpr size_t kBookmarkNameSize = 48;

struct BookmarkItem {
    char name[kBookmarkNameSize] = {};   // NUL-terminated, rest zero
    int32_t time = 0;
    int32_t value = -1;                  // -1: no value
    int32_t id = 0;
    BookmarkRule rule;
};
static_assert(sizeof(BookmarkItem) == 88);

// Copies `text` into a 48-byte field: cut to at most 47 bytes at a UTF-8
// character boundary, NUL-terminated, the rest zeroed.
void SetBookmarkName(char (&field)[kBookmarkNameSize], std::string_view text);

class BookmarkStore {
public:
    // Items of one class by time (the unsigned order of their time words, that of the
    // times they are); equal times keep their insertion order.
    using Collection = std::multimap<uint32_t, BookmarkItem>;

    static constexpr size_t kHeaderSize = 56;
    static constexpr size_t kClassRecordSize = 56;
    static constexpr size_t kItemSize = 88;

    BookmarkStore() = default;
    ~BookmarkStore();
    BookmarkStore(const BookmarkStore&) = delete;
    BookmarkStore& operator=(const BookmarkStore&) = delete;

    // Opens the file (kept open for later class loads) and enters its classes,
    // not loaded. False when it cannot be opened or its header cannot be read.
    // A file not laid out as Write lays it out (records or items that its size
    // cannot hold, gaps, bytes after the last item) is Damaged().
    bool Read(const std::string& path);
    // The file last read is not read whole (found by Read, or by a class load): what it
    // shows may lack items, and Write keeps the file aside before it replaces it.
    bool Damaged() const { return m_damaged; }
    // The items of the class read from the open file (the file is reopened when
    // it was closed after a read); null when there is no such stored class.
    Collection* LoadClass(const std::string& className);
    // Replaces the file atomically with every class of the store (not-loaded
    // classes loaded first); reopens it for reading. A file that was not read
    // whole (class records or items that its size cannot hold) is first kept as
    // "<path>.damaged", with a notice. False when it cannot be written, or, writing
    // nothing, when the write check refuses it (Refusal() then says why).
    bool Write(const std::string& path, const std::string& graphName);
    // Who may write the file: asked by Write before anything is written or kept aside; a
    // text refuses the write. None set: every write may go on.
    void SetWriteCheck(std::function<std::string()> check) { m_writeCheck = std::move(check); }
    // What may be at the file's name: asked by Write with the path, after the write check and
    // before anything is written or kept aside; a text refuses the write (Refusal()). `keptAside`:
    // the file is the one this store read and found not read whole, whose bytes Write keeps aside
    // before it replaces it.
    void SetFileCheck(std::function<std::string(const std::string& path, bool keptAside)> check)
    {
        m_fileCheck = std::move(check);
    }
    // The text of the check that refused the last Write; empty after any other Write.
    const std::string& Refusal() const { return m_refusal; }
    // The check's text now, without writing (empty: a Write may go on).
    std::string WriteRefusal() const { return m_writeCheck ? m_writeCheck() : std::string(); }
    void AddItem(const std::string& className, std::string_view itemName, int32_t time, int32_t value,
                 const BookmarkRule& rule);
    void EnsureClass(const std::string& className);
    void RemoveClass(const std::string& className);
    void RenameClass(const std::string& oldName, const std::string& newName);
    // Closes the open file; false when there was none.
    bool CloseFile();

    // The collection of a class, loaded when needed (an empty one when the class
    // has no stored items); null when the class does not exist.
    Collection* Items(const std::string& className);
    bool HasClass(const std::string& className) const { return m_classes.count(className) != 0; }
    bool IsLoaded(const std::string& className) const;
    std::vector<std::string> ClassNames() const;
    bool HasOpenFile() const { return m_file != nullptr; }
    int32_t NextItemId() const { return m_nextId; }
    const std::string& GraphName() const { return m_graphName; }

    // The Bookmarks dialog's position in the item list it shows.
    int32_t viewIndex = -1;

private:
    struct ClassRecord {
        std::string name;
        int32_t count = 0;
        int32_t offset = 0;
    };
    bool EnsureOpen();
    bool ReadClassRecords(std::vector<ClassRecord>& out);
    bool LaidOutAsWritten(const std::vector<ClassRecord>& records) const;
    uint64_t FileSize() const;

    std::map<std::string, std::unique_ptr<Collection>> m_classes;
    std::FILE* m_file = nullptr;
    std::string m_path;            // the file last read or written, reopened after CloseFile
    int32_t m_storedCount = 0;
    int32_t m_nextId = 1;
    std::string m_graphName;
    bool m_damaged = false;        // m_path was not read whole: kept aside before it is written over
    std::function<std::string()> m_writeCheck;
    std::function<std::string(const std::string&, bool)> m_fileCheck;
    std::string m_refusal;
};

// Runs `rule` over the graph data file, whose values read by `order`, and adds each match to
// `store` in `className`, named `baseName` + "-" + the item's id. False, after the message
// "Error: Can't open file <path>", when the data file cannot be opened.
bool ApplyRule(const std::string& dataPath, const BookmarkRule& rule, const std::string& className,
               const std::string& baseName, BookmarkStore& store, WordOrder order = WordOrder::Signed);
