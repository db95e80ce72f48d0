/*
 * Turns log formats stored as entries of the Logs "Filters" list into linked LogFormat objects,
 * and saves edited models back or deletes entries. Loading walks the stored tree with unchecked
 * reads and defaults, while saving and deleting check the acting user's rights on g_god. Each
 * format handed out by buildFilter, copyFilter or readFilter holds one reference on the shared
 * semaphore, which freeFilter gives back, so the two must be paired. One mutex guards the
 * reference count and the semaphore pointer, another the source of the current filter.
 */
#include "common/logformat/FilterStore.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/config/ConfRights.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/logformat/FieldFormats.h"
#include "common/logformat/LineSplitter.h"
#include "common/logformat/TextClass.h"
#include "common/platform/NamedSync.h"
#include "common/platform/Prompt.h"

using logformat_text::memberLength;

namespace {

constexpr const char* kSemaphoreName = "applyFilter";
constexpr const char* kProgramTitle = "Tessaron";
constexpr const char* kSuperusers = "superusers";

std::mutex g_referenceLock;
// Zero exactly while g_semaphore has been dropped or not yet created. Both change together under
// g_referenceLock.
int g_references = 0;
std::shared_ptr<NamedSemaphore> g_semaphore;

std::mutex g_sourceLock;
std::function<const FilterModel*()> g_currentSource;

// Hands out a shared copy, so the semaphore outlives a close on another thread that resets
// g_semaphore. The caller then waits on it without holding g_referenceLock, which would otherwise
// block every open and close for as long as the wait lasts.
std::shared_ptr<NamedSemaphore> heldSemaphore()
{
    std::lock_guard<std::mutex> lock(g_referenceLock);
    return g_semaphore;
}

// ---- reading stored values (unchecked, never creating a key) -------------------

const GodNode* childOf(const GodNode* node, std::string_view key)
{
    // Null in gives null out, so lookups can be chained without testing each step. The pointer
    // returned belongs to the tree and is good only while the tree keeps that node.
    if (node == nullptr) return nullptr;
    const GodNode::SmpMap* map = node->smp_map();
    if (map == nullptr) return nullptr;
    const auto it = map->find(key);
    return it == map->end() ? nullptr : it->second.get();
}

// A value of another type counts like an absent one: both give the fallback.
int32_t readInt(const GodNode* node, std::string_view key, int32_t fallback)
{
    const GodNode* child = childOf(node, key);
    return child != nullptr && child->is_int() ? child->int_value() : fallback;
}

// Leaves dst untouched and returns false when the key is absent or holds no text, so the member
// keeps its default. A stored empty text does return true and empties the member.
template <size_t N>
bool readText(const GodNode* node, std::string_view key, char (&dst)[N])
{
    const GodNode* child = childOf(node, key);
    if (child == nullptr || !child->is_str()) return false;
    const std::string& text = child->str_value();
    const size_t n = text.size() < N - 1 ? text.size() : N - 1;  // cut to the member
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
    return true;
}

// Copies at most N - 1 characters and writes the NUL itself, so dst ends properly even if src
// fills its whole array: a length of 64 in a 64-byte member is cut to 63.
template <size_t N>
void copyMember(char (&dst)[N], const char (&src)[N])
{
    const int n = memberLength(src);
    const size_t kept = static_cast<size_t>(n) < N - 1 ? static_cast<size_t>(n) : N - 1;
    std::memcpy(dst, src, kept);
    dst[kept] = '\0';
}

// One stored field; missing keys take their defaults.
std::unique_ptr<FieldDef> compileField(const GodNode* item)
{
    auto f = std::make_unique<FieldDef>();
    readText(item, "comment", f->comment);
    f->Mandatory = readInt(item, "Mandatory", 1);
    f->ListSeparator = static_cast<char>(readInt(item, "ListSeparator", 0));
    f->num_id = readInt(item, "num_id", -1);
    f->iStart = readInt(item, "iStart", 0);
    f->iStop = readInt(item, "iStop", 0);
    f->Format = readInt(item, "Format", 0) & 0xFF;  // the editor's group codes fall to 0
    f->OffsetStart = readInt(item, "OffsetStart", 0);
    f->OffsetStop = readInt(item, "OffsetStop", 0);
    f->WordNumber = readInt(item, "WordNumber", 0);
    f->WordCount = readInt(item, "WordCount", 0);
    // The configuration keeps 10 rules; a larger stored count would test
    // slots that were never loaded.
    const int32_t rules = readInt(item, "cRules", 0);
    f->cRules = rules < 0 ? 0 : rules > kStoredRules ? kStoredRules : rules;
    readText(item, "Name", f->Name);
    // A Type equal to the character code of 'c' (99) overrides the Format read above, so this line
    // has to come after it.
    if (readInt(item, "Type", 0) == 'c') f->Format = FF_FIXED_STRING;
    readText(item, "Value", f->Value);
    readText(item, "Prefix", f->Prefix);
    readText(item, "Suffix", f->Suffix);
    f->BaseWordNum = static_cast<char>(readInt(item, "BaseWordNum", 0));
    f->SepNum = static_cast<int8_t>(readInt(item, "SepNum", 0) & 0xFF);  // 255 reads back as -1
    const GodNode* stored = childOf(item, "FieldRules");
    const GodNode::VecList* list = stored != nullptr ? stored->vec_list() : nullptr;
    if (list != nullptr) {
        // Rules fill the slots from 0 in list order. Slots past the end of the list keep the
        // defaults of a new FieldDef, even when cRules counts them.
        for (size_t r = 0; r < list->size() && r < static_cast<size_t>(kStoredRules); ++r) {
            const GodNode* rule = (*list)[r].get();
            FieldRule& out = f->rules[r];
            out.Operator1 = readInt(rule, "Operator1", RO_NONE);
            out.Operator2 = readInt(rule, "Operator2", RO_NONE);
            readText(rule, "Operand1", out.Operand1);
            readText(rule, "Operand2", out.Operand2);
        }
    }
    return f;
}

// The stored format named `name`, compiled; null when none or refused.
LogFormat* compile(const GodNode& logs, const char* name)
{
    const GodNode* filters = childOf(&logs, "Filters");
    const GodNode::VecList* entries = filters != nullptr ? filters->vec_list() : nullptr;
    if (entries == nullptr) return nullptr;
    const GodNode* entry = nullptr;
    // The first entry with exactly this name wins, the same choice saveFilter and deleteFilter
    // make among duplicates.
    for (const auto& e : *entries) {
        const GodNode* n = childOf(e.get(), "Name");
        if (n != nullptr && n->is_str() && n->str_value() == name) {
            entry = e.get();
            break;
        }
    }
    if (entry == nullptr) return nullptr;

    const GodNode* data = childOf(entry, "Data");
    const GodNode::VecList* items = data != nullptr ? data->vec_list() : nullptr;
    // A list longer than kMaxFields refuses the whole format rather than loading part of it. An
    // entry without a Data list still compiles, to a format with no fields.
    if (items != nullptr && items->size() > static_cast<size_t>(kMaxFields)) return nullptr;

    auto format = std::make_unique<LogFormat>();
    readText(entry, "Name", format->Name);
    readText(entry, "OriginalLine", format->OriginalLine);
    if (!readText(entry, "WordSeparators", format->WordSeparators)) std::strcpy(format->WordSeparators, " ");
    format->separator = static_cast<char>(readInt(entry, "Separator", 0));
    // Fields stay in owning pointers until all are read. Deleting a LogFormat does not delete its
    // fields (freeFilter walks them itself), so linking them one by one while still allocating
    // would leak them if an allocation threw.
    std::vector<std::unique_ptr<FieldDef>> fields;
    if (items != nullptr)
        for (const auto& item : *items) fields.push_back(compileField(item.get()));
    // Points at the pointer to fill next, first head and then the next member of the last field.
    // This keeps the stored order without a special case for the first field.
    FieldDef** link = &format->head;
    for (auto& f : fields) {
        *link = f.release();
        link = &(*link)->next;
    }
    return format.release();
}

// ---- writing --------------------------------------------------------------------

bool emptyRule(const FieldRule& r)
{
    // A rule with an operand but no operator is not empty, so its text survives a save.
    return r.Operator1 == RO_NONE && r.Operator2 == RO_NONE && r.Operand1[0] == '\0' && r.Operand2[0] == '\0';
}

// Stops at the first NUL or at size, whichever comes first, so a member filled to its last byte
// without a NUL is not read past its end.
std::string memberText(const char* text, size_t size)
{
    size_t n = 0;
    while (n < size && text[n] != '\0') ++n;
    return std::string(text, n);
}

template <size_t N>
std::string memberText(const char (&text)[N])
{
    return memberText(text, N);
}

// One field of the model into a new element of Data, written without rights checks.
void storeField(GodNode& item, const FieldDef& f)
{
    if (f.Name[0] != '\0') item["comment"].set_str(memberText(f.comment));
    if (f.num_id >= 0) item["num_id"].set_int(f.num_id);
    // Stored as an unsigned byte, so a character above 127 gives a positive number: byte 0xA7 is
    // written as 167. The cast to char in compileField turns it back into the same byte.
    if (f.ListSeparator != 0) item["ListSeparator"].set_int(static_cast<unsigned char>(f.ListSeparator));
    // Written even when 0, because compileField reads an absent Mandatory as 1. Members left out
    // when 0 read back as 0, and a negative num_id, also left out, reads back as -1.
    item["Mandatory"].set_int(f.Mandatory);
    item["iStart"].set_int(f.iStart);
    if (f.iStop != 0) item["iStop"].set_int(f.iStop);
    if (f.OffsetStart != 0) item["OffsetStart"].set_int(f.OffsetStart);
    if (f.OffsetStop != 0) item["OffsetStop"].set_int(f.OffsetStop);
    if (f.WordCount != 0) item["WordCount"].set_int(f.WordCount);
    if (f.WordNumber != 0) item["WordNumber"].set_int(f.WordNumber);
    // At most 10 rules are kept, and the count says so.
    const int rules = f.cRules < 0 ? 0 : f.cRules > kStoredRules ? kStoredRules : f.cRules;
    if (rules != 0) item["cRules"].set_int(rules);
    if (f.SepNum != 0) item["SepNum"].set_int(f.SepNum);
    if (f.Format >= 0) item["Format"].set_int(f.Format);
    if (f.Name[0] != '\0') item["Name"].set_str(memberText(f.Name));
    if (f.Value[0] != '\0') item["Value"].set_str(memberText(f.Value));
    if (f.Prefix[0] != '\0') item["Prefix"].set_str(memberText(f.Prefix));
    if (f.Suffix[0] != '\0') item["Suffix"].set_str(memberText(f.Suffix));
    if (f.BaseWordNum != 0) item["BaseWordNum"].set_int(static_cast<unsigned char>(f.BaseWordNum));
    bool anyRule = false;
    for (int r = 0; r < rules; ++r) anyRule = anyRule || !emptyRule(f.rules[r]);
    // Returning here keeps a field whose counted rules are all empty from getting a FieldRules
    // key.
    if (!anyRule) return;
    GodNode& list = item["FieldRules"];
    for (int r = 0; r < rules; ++r) {
        const FieldRule& rule = f.rules[r];
        // cRules still counts the skipped rules. With 3 rules of which the middle one is empty,
        // the list gets 2 elements and cRules stays 3; on loading, slots 0 and 1 are filled and
        // slot 2 is the empty one. Since an empty rule holds for every value wherever it stands,
        // the field tests the same.
        if (emptyRule(rule)) continue;  // stored packed
        GodNode& out = list.push_back();
        if (rule.Operator1 != RO_NONE) out["Operator1"].set_int(rule.Operator1);
        if (rule.Operator2 != RO_NONE) out["Operator2"].set_int(rule.Operator2);
        if (rule.Operand1[0] != '\0') out["Operand1"].set_str(memberText(rule.Operand1));
        if (rule.Operand2[0] != '\0') out["Operand2"].set_str(memberText(rule.Operand2));
    }
}

// Restores the acting user of g_god when the save or delete ends.
class ActingUser {
public:
    explicit ActingUser(std::string user) : m_user(std::move(user)) {}
    ~ActingUser() { g_god.set_user(m_user); }
    const std::string& user() const { return m_user; }
    // A copy would set the user a second time, when its own life ends.
    ActingUser(const ActingUser&) = delete;
    ActingUser& operator=(const ActingUser&) = delete;

private:
    std::string m_user;
};

}  // namespace

// ---- semaphore ---------------------------------------------------------------------

void openApplyFilterSemaphore()
{
    {
        std::lock_guard<std::mutex> lock(g_referenceLock);
        // Only the first reference creates the semaphore; later ones share it.
        if (g_references++ == 0) g_semaphore = NamedSemaphore::create(kSemaphoreName, 1, 1);
    }
    // Done on every open, not just the first, so each new format moves the reference year and
    // month for dates without a year, and the cached midnights are computed afresh.
    recordCompileDate();
    resetTimeCaches();
}

void closeApplyFilterSemaphore()
{
    std::lock_guard<std::mutex> lock(g_referenceLock);
    // An extra close is ignored. A count below 0 would make the next open miss the step from 0 to
    // 1 and leave g_semaphore null.
    if (g_references == 0) return;
    if (--g_references == 0) g_semaphore.reset();
}

int applyFilterReferences()
{
    std::lock_guard<std::mutex> lock(g_referenceLock);
    return g_references;
}

// ---- compiled formats ----------------------------------------------------------------

LogFormat* buildFilter(GodNode& logs, const char* name)
{
    if (name == nullptr) return nullptr;
    // The reference is taken before the compile because the semaphore has to exist to be waited
    // on. On success it stays with the returned format; on failure it is given back below.
    openApplyFilterSemaphore();
    const std::shared_ptr<NamedSemaphore> semaphore = heldSemaphore();
    if (semaphore) semaphore->wait();
    LogFormat* format = compile(logs, name);
    if (semaphore) semaphore->release();
    if (format == nullptr) closeApplyFilterSemaphore();
    return format;
}

// Builds a deep copy with its own field nodes, so later edits to the model do not reach it. Free
// it with freeFilter.
LogFormat* copyFilter(const FilterModel* model)
{
    if (model == nullptr || formatFieldCount(model) > kMaxFields) return nullptr;
    auto format = std::make_unique<LogFormat>();
    format->separator = model->separator;
    copyMember(format->WordSeparators, model->WordSeparators);
    copyMember(format->Name, model->Name);
    FieldDef** link = &format->head;
    for (const FieldDef* f = model->head; f != nullptr; f = f->next) {
        auto copy = std::make_unique<FieldDef>(*f);
        // Copying the FieldDef also copied its next pointer, which still leads into the model's
        // list. Without this reset the last copy could share nodes with the model, and freeFilter
        // would delete them.
        copy->next = nullptr;
        *link = copy.release();
        link = &(*link)->next;
    }
    // Taken once the copy is complete, so a refused model leaves the count unchanged.
    openApplyFilterSemaphore();
    return format.release();
}

// Accepts null. Pass only formats that hold a reference, since each call gives one back and the
// last one drops the semaphore.
void freeFilter(LogFormat* format)
{
    if (format == nullptr) return;
    FieldDef* f = format->head;
    while (f != nullptr) {
        // Read before the delete, as the node is gone afterwards.
        FieldDef* next = f->next;
        delete f;
        f = next;
    }
    delete format;
    closeApplyFilterSemaphore();
}

// An empty function is allowed; readFilter then returns null for the current filter.
void setCurrentFilterSource(std::function<const FilterModel*()> source)
{
    std::lock_guard<std::mutex> lock(g_sourceLock);
    g_currentSource = std::move(source);
}

// A non-empty name loads a stored format and reports a failure to the user. A null or empty name
// copies the current filter, and there null comes back without a message.
LogFormat* readFilter(const char* name)
{
    if (name != nullptr && name[0] != '\0') {
        GodNode& logs = g_god.get("Logs");
        // Getting g_god itself back from get counts as having no Logs node, the same test used for
        // each get in saveFilter and deleteFilter.
        LogFormat* format = &logs != &g_god ? buildFilter(logs, name) : nullptr;
        if (format == nullptr) promptMessage(kProgramTitle, "Error reading filter", PromptIcon::Error);
        return format;
    }
    std::function<const FilterModel*()> source;
    {
        std::lock_guard<std::mutex> lock(g_sourceLock);
        // The source is copied and called outside the lock, so it may itself call
        // setCurrentFilterSource without deadlocking on this non-recursive mutex.
        source = g_currentSource;
    }
    const FilterModel* model = source ? source() : nullptr;
    LogFormat* format = copyFilter(model);
    if (format != nullptr) std::strcpy(format->Name, "[Current Filter]");
    return format;
}

// ---- stored formats -----------------------------------------------------------------

bool saveFilter(const FilterModel* model)
{
    if (model == nullptr) return false;
    const std::string name = memberText(model->Name);
    // Must be built before the switch to "superusers": it remembers the real user and restores
    // that name on every return below.
    const ActingUser loggedIn(g_god.user());

    // Look for the entry as "superusers", who may read every entry.
    g_god.set_user(kSuperusers);
    GodNode& logs = g_god.get("Logs");
    if (&logs == &g_god) return false;
    GodNode& filters = logs.get("Filters");
    if (&filters == &logs || (!filters.is_vec() && !filters.is_nil())) return false;  // no list to write into
    GodNode* entry = nullptr;
    if (filters.is_vec()) {
        for (size_t i = 0; i < filters.size(); ++i) {
            GodNode& item = filters.get(static_cast<int32_t>(i));
            if (&item == &filters) continue;
            std::string stored;
            GodNode& nameNode = item.get("Name");
            // The status is looked at after the fetch, so a name that could not be read does not
            // count as a match.
            if (&nameNode != &item && nameNode.fetch(stored) == name && nameNode.status_ok()) {
                entry = &item;
                break;
            }
        }
    }
    // Back to the real user before the rights check, so the put calls below run under that user's
    // rights and not those of "superusers".
    g_god.set_user(loggedIn.user());

    // Rights before any byte is written: Modify on the entry (made by whoever made it) or, for a
    // new one, on the list the entry joins.
    if (loggedIn.user() != kSuperusers && conf_LevelOf(entry != nullptr ? *entry : filters, loggedIn.user()) < 2) {
        promptMessage(kProgramTitle, name + " Access denied");
        return false;
    }
    if (entry == nullptr) {
        filters.set_user(loggedIn.user());
        entry = &filters.push_back_user();
    }
    entry->set_user(loggedIn.user());
    // The name goes first because its status tells whether writing is allowed; a refusal ends the
    // save before the other members and the field list are touched.
    const std::string written = entry->get("Name").put(name);
    if (!GodNode::is_ok_status(written)) {
        promptMessage(kProgramTitle, name + " Access denied");
        return false;
    }
    entry->get("OriginalLine").put(memberText(model->OriginalLine));
    entry->get("WordSeparators").put(memberText(model->WordSeparators));
    entry->get("Separator").put(static_cast<int32_t>(static_cast<unsigned char>(model->separator)));

    // A new Data list belongs to the saving user. An existing one keeps its owner, read before the
    // old fields are erased, so a save by another user with Modify does not take the fields over.
    std::string owner = loggedIn.user();
    GodNode& data = (*entry)["Data"];
    if (data.is_vec()) {
        owner = data.owner();
        data.erase_all();
    } else if (!data.is_nil()) {
        data.clear();
    }
    int count = 0;
    // Fields past kMaxFields are not written, because compile refuses an entry whose Data list is
    // longer than that.
    for (const FieldDef* f = model->head; f != nullptr && count < kMaxFields; f = f->next, ++count) {
        GodNode& item = data.push_back();
        item.set_user(owner);
        item.set_right(owner, 2);
        storeField(item, *f);
    }
    return true;
}

// Searches as the acting user, without switching to "superusers" as saveFilter does, so an entry
// whose name this user cannot read is passed over. Without a match or without the right, it
// returns silently.
void deleteFilter(const char* name)
{
    if (name == nullptr) return;
    GodNode& logs = g_god.get("Logs");
    if (&logs == &g_god) return;
    GodNode& filters = logs.get("Filters");
    if (&filters == &logs || !filters.is_vec()) return;
    for (size_t i = 0; i < filters.size(); ++i) {
        GodNode& item = filters.get(static_cast<int32_t>(i));
        if (&item == &filters) continue;
        GodNode& nameNode = item.get("Name");
        if (&nameNode == &item) continue;
        std::string stored;
        nameNode.fetch(stored);
        if (nameNode.status_ok() && stored == name) {
            // Only a user with Modify on the entry deletes it.
            if (g_god.user() == kSuperusers || conf_LevelOf(item, g_god.user()) >= 2)
                filters.del_key(static_cast<int32_t>(i));
            // Ends at the first entry of that name, deleted or not, so a later duplicate stays and
            // the loop does not go on over shifted indexes.
            return;
        }
    }
}
