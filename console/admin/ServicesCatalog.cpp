/*
 * Keeps a catalogue of services as a tree in memory, loads and saves it as a file, and applies the
 * edits of one service to it. A ServiceEdit copies a service's values out of the catalogue,
 * collects changes in its own lists and touches the tree only in Apply; the catalogue's file is
 * replaced only in Save. Save keeps a fixed order: rights, a copy of an unreadable file, a merge
 * of what changed on disk, then the replacement. m_knownText ties Load and Save together, as it
 * shows whether the file on disk is still the one the catalogue knows.
 */
#include "console/admin/ServicesCatalog.h"

#include "common/config/ConfRights.h"
#include "common/config/ConfigSet.h"
#include "common/config/DamagedCopies.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodLoad.h"
#include "common/platform/FileOps.h"
#include "common/platform/NamedSync.h"
#include "common/platform/Prompt.h"
#include "common/platform/TextNumbers.h"
#include "console/frame/SharedHelpers.h"

#include <algorithm>
#include <chrono>
#include <sstream>

namespace {

constexpr const char* kCaption = "Tessaron";

// Each level is checked to be a string-keyed map before it is searched, so an empty tree or one of
// another shape gives null. Callers still have to check the kind of the section they get.
GodNode* Section(GodNode& tree, std::string_view key)
{
    GodNode* services = tree.is_smp() ? tree.find_child("services") : nullptr;
    if (!services || !services->is_smp())
        return nullptr;
    return services->find_child(key);
}

bool Contains(const std::vector<std::string>& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

void Erase(std::vector<std::string>& list, const std::string& text)
{
    list.erase(std::remove(list.begin(), list.end(), text), list.end());
}

} // namespace

ServicesCatalog::ServicesCatalog(std::filesystem::path file)
    : m_file(std::move(file))
{
}

bool ServicesCatalog::Load()
{
    // Everything is reset first, so a missing file leaves an empty catalogue with no damage text
    // and no known bytes from an earlier load.
    m_tree.clear();
    m_damage.clear();
    m_knownText.reset();
    std::error_code ec;
    // A file read with errors counts as unreadable: it is said, and kept before a save replaces it.
    const bool exists = std::filesystem::symlink_status(m_file, ec).type() != std::filesystem::file_type::not_found;
    // symlink_status does not follow links, so a link whose target is gone still counts as a file
    // that is there and goes on to the read.
    if (!exists) {
        m_loaded = false;
        return false;
    }
    // The bytes are remembered even when the parse below fails, so that a later save can tell the
    // same damaged file from one changed since.
    m_knownText = ReadFileBytes(m_file, ec);
    const GodLoadResult result = god_load_report(m_file.string(), m_tree);
    m_loaded = result.clean();
    if (!m_loaded) {
        // A failed load may have filled part of the tree; it is emptied so that half a catalogue
        // is never shown or saved as the whole.
        m_tree.clear();
        m_damage = KeepDamagedFileNotice(m_file, "The services file", LoadFailureReason(m_file, result.messages)) +
                   "The services it holds are not shown; a change of the services writes a new file.";
    }
    return m_loaded;
}

std::vector<ServicesCatalog::Row> ServicesCatalog::Rows() const
{
    std::vector<Row> rows;
    // Section takes a tree it could change, hence the cast; nothing is changed here.
    GodNode* description = Section(const_cast<GodTree&>(m_tree), "description");
    if (!description || !description->is_smp())
        return rows;
    auto text = [](const GodNode& entry, std::string_view key) {
        const GodNode* v = entry.is_smp() ? entry.find_child(key) : nullptr;
        return v ? v->str_value() : std::string();
    };
    // The name shown comes from the entry's own "name" value, not from its key, and a value that
    // is absent shows as empty text.
    for (const auto& [key, entry] : *description->smp_map())
        rows.push_back({text(*entry, "name"), text(*entry, "port"), text(*entry, "desc")});
    return rows;
}

bool ServicesCatalog::HasService(const std::string& name) const
{
    return const_cast<ServicesCatalog*>(this)->Entry(name) != nullptr;
}

GodNode* ServicesCatalog::Entry(const std::string& name)
{
    GodNode* description = Section(m_tree, "description");
    return description && description->is_smp() ? description->find_child(name) : nullptr;
}

std::vector<std::string> ServicesCatalog::OtherNames(const std::string& name)
{
    std::vector<std::string> names;
    GodNode* entry = Entry(name);
    GodNode* section = Section(m_tree, "name");
    if (!entry || !section || !section->is_smp())
        return names;
    // A name belongs to the service when its link targets this very entry node, so two services
    // with equal values are still told apart.
    for (const auto& [key, node] : *section->smp_map())
        if (node->is_link() && node->target() == entry && key != name)
            names.push_back(key);
    return names;
}

std::vector<std::string> ServicesCatalog::OtherPorts(const std::string& name)
{
    std::vector<std::string> ports;
    GodNode* entry = Entry(name);
    GodNode* section = Section(m_tree, "port");
    if (!entry || !section || !section->is_imp())
        return ports;
    const GodNode* defaultPort = entry->find_child("port");
    const std::string own = defaultPort ? defaultPort->str_value() : std::string();
    // Port keys are integers, so each is turned into text to be compared with the default port,
    // which is stored as text.
    for (const auto& [key, node] : *section->imp_map()) {
        const std::string text = IntToText(key);
        if (node->is_link() && node->target() == entry && text != own)
            ports.push_back(text);
    }
    return ports;
}

void ServicesCatalog::Remove(const std::string& name)
{
    // Only the description entry is erased by hand. Without that section there is nothing to
    // remove.
    if (GodNode* description = Section(m_tree, "description"))
        description->erase(name);  // the links on the entry go with it
}

std::string ServicesCatalog::ChangeRefusal(const std::string& name)
{
    const std::string what = name.empty() ? std::string("the services") : "the service \"" + name + "\"";
    // The lock must last to the end of the function: user is a reference into g_god and is still
    // read when the refusal text is built.
    SyncHold hold(GodLock(), std::chrono::seconds(10));
    if (!hold.owns())
        return "The services were not changed: the configuration is busy.";
    const std::string& user = g_god.user();
    if (!conf_WriteRefusedAt(g_god, {"admin"}, user))
        return {};
    return conf_RefusalText(user, what);
}

bool ServicesCatalog::Save(std::string* refusal)
{
    // The rights come before any copy or write, so a refused profile leaves the disk alone here.
    // The reload clears the tree, so node pointers taken from Entry before a refused save must not
    // be used afterwards.
    if (std::string refused = ChangeRefusal(); !refused.empty()) {
        Load();  // the catalogue in memory is again what the file holds
        if (refusal)
            *refusal = std::move(refused);
        return false;
    }
    std::error_code ec;
    // m_loaded becomes true after a successful save, so later saves of the same catalogue skip
    // this copy. If the copy fails, the save stops before the file is touched.
    if (!m_loaded && std::filesystem::is_regular_file(m_file, ec)) {
        // A file that could not be read is kept beside the new one, not lost.
        if (!KeepDamagedCopy(m_file, ec)) {
            promptMessage(kCaption,
                          "Couldn't save the services file \"" + m_file.string() +
                              "\": its unreadable content could not be kept (" + ec.message() + ")",
                          PromptIcon::Error);
            return false;
        }
    }
    // This has to run before the tree is turned into text, because it may add services found on
    // disk to m_tree.
    std::string said;
    if (!KeepWhatChangedOnDisk(said))
        return false;
    std::ostringstream text;
    m_tree.write_plain(text, "\"__root__\"", -1);
    if (AtomicReplaceFile(m_file, text.str(), ec)) {
        // The state moves on only after the file has been replaced; after a failure m_knownText
        // still describes the earlier bytes, and the next save compares against those. The notice
        // waits as well, since it speaks of services already written to the file.
        m_loaded = true;
        m_damage.clear();
        m_knownText = std::move(text).str();
        if (!said.empty())
            promptMessage(kCaption, said, PromptIcon::Warning);
        return true;
    }
    promptMessage(kCaption, "Couldn't save the services file \"" + m_file.string() + "\": " + ec.message(),
                  PromptIcon::Error);
    return false;
}

bool ServicesCatalog::KeepWhatChangedOnDisk(std::string& said)
{
    said.clear();
    std::error_code ec;
    // With no file on disk there is nothing to keep, and the save simply creates one.
    if (std::filesystem::symlink_status(m_file, ec).type() == std::filesystem::file_type::not_found)
        return true;
    const std::optional<std::string> onDisk = ReadFileBytes(m_file, ec);
    if (!onDisk) {
        promptMessage(kCaption, "Couldn't save the services file \"" + m_file.string() + "\": " + ec.message(),
                      PromptIcon::Error);
        return false;
    }
    // The comparison is by content, so a file rewritten with the same bytes does not count as
    // changed.
    if (m_knownText && *onDisk == *m_knownText)
        return true;  // as the catalogue read or wrote it
    if (!m_loaded && !m_knownText)
        return true;  // there was no file at the load: nothing of it to keep but what is there now
    GodTree disk{"superusers"};
    const GodLoadResult read = god_load_text(*onDisk, disk, m_file.string());
    const bool whole = read.clean();
    std::filesystem::path kept;
    // A file that parses is kept as a "changed" copy, any other as a damaged one. When the copy
    // cannot be made, the save is given up and the file on disk stays as it is.
    if (!(whole ? KeepCopyAs(m_file, "changed", ec, &kept) : KeepDamagedCopy(m_file, ec, &kept))) {
        promptMessage(kCaption,
                      "Couldn't save the services file \"" + m_file.string() + "\": what it holds now could not be "
                      "kept (" + ec.message() + ")",
                      PromptIcon::Error);
        return false;
    }
    if (!whole) {
        said = "The services file \"" + m_file.string() + "\" could not be read:\n" +
               LoadFailureReason(m_file, read.messages) + "It is kept as \"" + kept.string() +
               "\", and the services this console holds are written in its place.";
        return true;
    }
    said = "The services file \"" + m_file.string() +
           "\" was changed on disk since the console read or wrote it: what it held is kept as \"" + kept.string() +
           "\".";
    // The services added there (not in what the catalogue read, not in the catalogue) are kept.
    GodTree known{"superusers"};
    // The bytes last known are parsed again as a common starting point. If they held A and B, the
    // disk holds A, B and C, and B was removed in this console, then B is not brought back and
    // only C is taken in. A service merely edited on disk is not merged: its other values survive
    // only in the kept copy.
    if (m_knownText)
        god_load_text(*m_knownText, known, m_file.string());
    std::vector<std::string> added;
    GodNode* theirs = Section(disk, "description");
    GodNode* before = Section(known, "description");
    if (theirs && theirs->is_smp())
        for (const auto& [name, entry] : *theirs->smp_map()) {
            if ((before && before->find_child(name)) || HasService(name))
                continue;
            GodNode& services = m_tree["services"];
            GodNode& ours = services["description"][name];
            ours.assign(*entry);
            // Its names and ports, where the catalogue gives them to no other service.
            if (GodNode* names = Section(disk, "name"); names && names->is_smp())
                for (const auto& [other, link] : *names->smp_map())
                    if (link->is_link() && link->target() == entry.get())
                        if (GodNode* taken = Section(m_tree, "name"); !taken || !taken->find_child(other))
                            services["name"][other].set_link(ours);
            // Links are made to ours, the entry in this catalogue, and not to the one in disk,
            // which is cleared below. A port already present here stays as it is: if 8080 links to
            // A here and to the new C on disk, C arrives without a link on 8080.
            if (GodNode* ports = Section(disk, "port"); ports && ports->imp_map())
                for (const auto& [number, link] : *ports->imp_map())
                    if (link->is_link() && link->target() == entry.get()) {
                        GodNode* taken = Section(m_tree, "port");
                        const bool free = !taken || !taken->imp_map() || !taken->imp_map()->count(number);
                        if (free)
                            services["port"][number].set_link(ours);
                    }
            added.push_back(name);
        }
    known.clear();
    disk.clear();
    if (!added.empty()) {
        std::string names;
        for (const std::string& name : added)
            names += (names.empty() ? "\"" : ", \"") + name + "\"";
        said += "\nThe services added there (" + names + ") are kept in it.";
    }
    return true;
}

bool IsValidPortText(const std::string& text, int* value)
{
    // Leading zeros never trip the range check below, so the length is bounded separately.
    if (text.size() > 512)
        return false;
    long number = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + (c - '0');
        // Checking after each digit keeps the number at 655359 or less (65535 * 10 + 9), so it
        // cannot overflow. "70000" passes at 7000 and fails at its last digit. The caller's value
        // is written only on success.
        if (number > 65535)
            return false;
    }
    if (value)
        *value = static_cast<int>(number);
    return true;
}

void ReportBadPort(const std::string& text)
{
    promptMessage(kCaption,
                  "The port \"" + text +
                      "\" is not a good port number, please choose another one\nPort must be a number between 0 and 65535",
                  PromptIcon::Error);
}

// The fields are copies, so dropping the edit without Apply leaves the catalogue as it was. The
// catalogue is held by reference and must outlive the edit. When no entry is found for the name,
// only the name field is filled.
ServiceEdit::ServiceEdit(ServicesCatalog& catalog, std::string openedFor)
    : m_catalog(catalog)
    , m_openedFor(std::move(openedFor))
{
    name = m_openedFor;
    GodNode* entry = m_openedFor.empty() ? nullptr : m_catalog.Entry(m_openedFor);
    if (!entry)
        return;
    if (const GodNode* p = entry->find_child("port"))
        port = p->str_value();
    if (const GodNode* d = entry->find_child("desc"))
        description = d->str_value();
    otherNames = m_catalog.OtherNames(m_openedFor);
    otherPorts = m_catalog.OtherPorts(m_openedFor);
}

void ServiceEdit::AddName(const std::string& text)
{
    if (text.empty() || Contains(otherNames, text))
        return;
    otherNames.push_back(text);
    // Adding a name again cancels its pending removal.
    Erase(m_removedNames, text);
}

bool ServiceEdit::AddPort(const std::string& text)
{
    // Stopped here because the port check accepts an empty text as 0, which would add port 0.
    if (text.empty())
        return true;
    int value = 0;
    if (!IsValidPortText(text, &value)) {
        ReportBadPort(text);
        return false;
    }
    // Ports are listed in one form: "0080" becomes "80", so duplicates are found and a pending
    // removal of "80" is cancelled.
    const std::string canonical = IntToText(value);
    if (!Contains(otherPorts, canonical))
        otherPorts.push_back(canonical);
    Erase(m_removedPorts, canonical);
    return true;
}

void ServiceEdit::RemoveName(const std::string& text)
{
    Erase(otherNames, text);
    // Remembered for Apply, which is where the link is cut; the catalogue is unchanged until then.
    if (!Contains(m_removedNames, text))
        m_removedNames.push_back(text);
}

void ServiceEdit::RemovePort(const std::string& text)
{
    Erase(otherPorts, text);
    if (!Contains(m_removedPorts, text))
        m_removedPorts.push_back(text);
}

ServiceEdit::Field ServiceEdit::Apply()
{
    // Both fields are checked before the first change to the tree, so a return with a field at
    // fault leaves the catalogue untouched.
    if (!CheckNameField(name, "service name"))
        return Field::Name;
    // Keeping the name the edit was opened for is allowed. For a new service m_openedFor is empty,
    // so every existing name is refused.
    if (name != m_openedFor && m_catalog.HasService(name)) {
        promptMessage(kCaption, "Service \"" + name + "\" already exists, please choose another name",
                      PromptIcon::Error);
        return Field::Name;
    }
    int defaultPort = 0;
    if (!IsValidPortText(port, &defaultPort)) {
        ReportBadPort(port);
        return Field::Port;
    }
    GodNode& tree = m_catalog.tree();
    GodNode& services = tree["services"];
    GodNode* opened = m_openedFor.empty() ? nullptr : m_catalog.Entry(m_openedFor);

    // The deleted names and ports leave the service they were listed for.
    if (opened) {
        // Removals come before the links are made, so a name deleted from the list and then chosen
        // as the service's own name ends up linked. A name or port that links to another service
        // is left alone.
        GodNode& names = services["name"];
        for (const std::string& n : m_removedNames)
            if (GodNode* node = names.is_smp() ? names.find_child(n) : nullptr;
                node && node->is_link() && node->target() == opened)
                node->clear();
        GodNode& ports = services["port"];
        for (const std::string& p : m_removedPorts) {
            const int number = AtoI(p);
            if (ports.is_imp() && ports.has_key(number)) {
                GodNode& node = ports[number];
                if (node.is_link() && node.target() == opened)
                    node.clear();
            }
        }
    }

    GodNode& entry = services["description"][name];
    entry["name"].set_str(name);
    entry["port"].set_str(port);
    entry["desc"].set_str(description);
    auto linkName = [&](const std::string& n) {
        GodNode& node = services["name"][n];
        // The node may still hold a link to another service; clearing it first is how the name
        // moves to this one.
        node.clear();
        node.set_link(entry);
    };
    auto linkPort = [&](int number) {
        GodNode& node = services["port"][number];
        node.clear();
        node.set_link(entry);
    };
    linkName(name);
    linkPort(defaultPort);
    // After a rename these links point at the new entry before the old one is removed, so they
    // survive. Renaming "web" to "www" leaves only the link "web" and others not listed on the old
    // entry, and they go with it.
    for (const std::string& n : otherNames)
        linkName(n);
    for (const std::string& p : otherPorts)
        linkPort(AtoI(p));
    // A renamed service moves: the old entry goes with whatever still links to it.
    if (!m_openedFor.empty() && m_openedFor != name)
        m_catalog.Remove(m_openedFor);
    // A second Apply on the same edit now works on the stored service instead of refusing its name
    // as taken.
    m_openedFor = name;
    return Field::None;
}
