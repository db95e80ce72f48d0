#pragma once
// The catalogue of network services kept in "services.gcf": each service has a
// name, a default port and a description under services/description/<name>;
// every name it is known by is a link under services/name and every port a link
// under services/port (integer keys), both pointing at its description entry.
// The catalogue starts nothing: it is a reference list like a services file.
// It is configuration an administrator makes, kept beside the tree "admin" as
// the options are: Save writes it only for a profile that may change that
// tree (ChangeRefusal).
// Not thread-safe: one view and its dialog own it on the UI thread.

#include "common/config/GodNode.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class ServicesCatalog {
public:
    explicit ServicesCatalog(std::filesystem::path file);
    ServicesCatalog(const ServicesCatalog&) = delete;
    ServicesCatalog& operator=(const ServicesCatalog&) = delete;

    // Loads the file; false (empty catalogue) when it is missing or unreadable. A file that is
    // there but not read whole is kept at once (KeepDamagedCopy) and said in damage().
    bool Load();
    bool loaded() const { return m_loaded; }
    // What a person is told of a file that was there but could not be read (its file, line and
    // reason, and where it is kept); empty after a clean read or when there is no file.
    const std::string& damage() const { return m_damage; }
    const std::filesystem::path& file() const { return m_file; }
    GodNode& tree() { return m_tree; }

    struct Row {
        std::string name, port, description;
    };
    // One row per description entry, in key order.
    std::vector<Row> Rows() const;

    bool HasService(const std::string& name) const;
    // The description entry of a service; null when absent.
    GodNode* Entry(const std::string& name);
    // The other names and ports of a service (links to its entry under services/name
    // and services/port), without its own name and without its default port text.
    std::vector<std::string> OtherNames(const std::string& name);
    std::vector<std::string> OtherPorts(const std::string& name);

    // Removes a service with every name and port that links to it.
    void Remove(const std::string& name);

    // Why the profile logged in (g_god's user) may not change the catalogue: it needs Modify on
    // the tree "admin" of the configuration database, as the options do ("superusers" may do
    // all). In the words of a refusal naming `the service "<name>"` ("the services" for an empty
    // name); empty when it may. Takes "godlock" (10 s at most; a lock not taken refuses).
    static std::string ChangeRefusal(const std::string& name = {});

    // Replaces the file atomically with the whole catalogue (without rights lists), after the
    // rights: a profile that may not change the catalogue writes nothing, the catalogue in
    // memory is read again from its file (what was changed in it goes) and the refusal is handed
    // back in `refusal` (not shown). A file that was there but could not be read is first kept
    // (KeepDamagedCopy: "<file>.damaged", never over an older copy). False, after a message naming the path and the reason, when it cannot be
    // written.
    //
    // The file as it is on disk now is never written over with less: a file changed there since
    // the catalogue read or wrote it (another console, an editor) is kept as "<file>.changed[.N]"
    // and the services added there are taken into the catalogue before it is written, and a file
    // damaged there is kept as "<file>.damaged[.N]"; either is said.
    bool Save(std::string* refusal = nullptr);

private:
    std::filesystem::path m_file;
    GodTree m_tree{"superusers"};
    bool m_loaded = false;
    std::string m_damage;
    // The file's bytes as the catalogue last read or wrote them; nullopt when there was no file.
    std::optional<std::string> m_knownText;

    // Before a save: what the file on disk holds that the catalogue did not read or write is kept
    // aside, its added services taken in; the words said of it in `said`. False (said) when it
    // cannot be kept.
    bool KeepWhatChangedOnDisk(std::string& said);
};

// The port check: digits only (an empty text counts as 0) and a value from 0 to 65535.
bool IsValidPortText(const std::string& text, int* value = nullptr);
// "The port \"%s\" is not a good port number, ..." (error, caption "Tessaron").
void ReportBadPort(const std::string& text);

// The values of the service dialog and what its OK does with them.
class ServiceEdit {
public:
    enum class Field { None, Name, Port };

    // Opens for `name` (empty: a new service) and fills the fields from the catalogue.
    ServiceEdit(ServicesCatalog& catalog, std::string name);

    const std::string& openedFor() const { return m_openedFor; }
    std::string name, port, description;
    std::vector<std::string> otherNames, otherPorts;

    // Add of the other names: an empty text or one already listed changes nothing.
    void AddName(const std::string& text);
    // Add of the other ports: false after the port message for a bad port.
    bool AddPort(const std::string& text);
    // Delete of an other name or port: it leaves the list now and loses its link to
    // this service at OK, not before.
    void RemoveName(const std::string& text);
    void RemovePort(const std::string& text);

    // OK: checks the name (not empty, a valid name, not another service's) and the
    // default port, then stores the service and links its names and ports. A name or
    // port of another service moves to this one. A renamed service moves: its old
    // entry goes, with whatever still links to it. Returns the field at fault (its
    // message shown, nothing changed) or Field::None when stored (not yet saved to disk).
    Field Apply();

private:
    ServicesCatalog& m_catalog;
    std::string m_openedFor;
    std::vector<std::string> m_removedNames, m_removedPorts;
};
