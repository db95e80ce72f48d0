// pilotdesk-setup: prepares a ready installation folder for the console.
//   pilotdesk-setup <install-dir>
// Creates the folders cfg and res, the machine settings file named by
// TESSARON_MACHINE_CONFIG with the four folder values, and, when they are
// missing, the users file with one superuser account "admin" (its password
// from TESSARON_ADMIN_PASSWORD), Fields.gcf and a first main configuration
// (every tree, list and option the modules need, empty or at its default,
// with level 2 for "superusers"). A main configuration missing beside its last
// whole copy (".pgcf") is not written anew: the console's start says so.
// Existing files and values are kept. Exit code 0 on success.

#include "common/config/ConfigSet.h"
#include "common/config/GodNode.h"
#include "common/platform/FileOps.h"
#include "common/platform/SettingsStore.h"
#include "console/frame/FirstConfiguration.h"
#include "console/frame/PasswordHash.h"
#include "console/frame/ProgramKey.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

bool WriteNew(const fs::path& path, const std::string& text, mode_t mode, const char* what)
{
    if (fs::exists(path)) {
        std::printf("pilotdesk-setup: %s kept: %s\n", what, path.c_str());
        return true;
    }
    std::error_code ec;
    if (!AtomicReplaceFile(path, text, ec, mode)) {
        std::fprintf(stderr, "pilotdesk-setup: cannot write %s: %s\n", path.c_str(), ec.message().c_str());
        return false;
    }
    ::chmod(path.c_str(), mode);
    std::printf("pilotdesk-setup: %s written: %s\n", what, path.c_str());
    return true;
}

std::string UsersFile(const std::string& password)
{
    const std::string hash = MakePasswordHash(password);
    if (hash.empty())
        return {};
    const auto now = static_cast<int32_t>(std::time(nullptr));
    GodNode users;
    GodNode& admin = users["users"]["admin"];
    admin["fullname"].set_str("Administrator");
    admin["group"].set_str("superusers");
    admin["enabled"].set_int(1);
    admin["password"].set_str(hash);
    admin["created"].set_int(now);
    admin["modified"].set_int(now);
    admin["login"].set_int(0);
    users["groups"]["superusers"]["fullname"].set_str("Super users");
    std::ostringstream text;
    users.write_plain(text, "\"__root__\"", -1);
    return text.str();
}

std::string MainConfiguration()
{
    GodTree god("superusers");
    MakeFirstConfiguration(god);
    std::ostringstream text;
    god.write(text);
    return text.str();
}

std::string FieldsFile()
{
    struct Field {
        const char* name;
        const char* description;
    };
    static const Field fields[] = {
        {"Date", "Date of the event"},
        {"Time", "Time of the event"},
        {"Source IP", "Address of the sender"},
        {"Destination IP", "Address of the receiver"},
        {"Source Port", "Port of the sender"},
        {"Destination Port", "Port of the receiver"},
        {"Protocol", "Network protocol"},
        {"User", "Account name"},
        {"Action", "What was done (accept, drop, login, ...)"},
        {"Message", "Text of the event"},
    };
    GodTree fieldsGod("superusers");
    GodNode& list = fieldsGod.get("Field_List");
    // First an entry whose key is a single blank: the Mapped To list shows it
    // as an empty line, selected for a new field, which so maps to nothing
    // until the user picks a mapping.
    GodNode& none = list.get(" ");
    none.get("ID").set_int(0);
    none.get("description").set_str("");
    int id = 1;
    for (const auto& f : fields) {
        GodNode& entry = list.get(f.name);
        entry.get("ID").set_int(id++);
        entry.get("description").set_str(f.description);
    }
    std::ostringstream text;
    fieldsGod.write(text);
    return text.str();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pilotdesk-setup <install-dir>\n");
        return 2;
    }
    std::error_code ec;
    const fs::path install = fs::absolute(argv[1], ec);
    const fs::path config = install / "cfg";
    const fs::path result = install / "res";
    for (const fs::path& dir : {install, config, result, result / "tmp", install / "html"}) {
        if (!CreateFolderPath(dir)) {
            std::fprintf(stderr, "pilotdesk-setup: cannot create %s\n", dir.c_str());
            return 1;
        }
    }

    const fs::path machine = SettingsStore::defaultMachineFile();
    if (!fs::exists(machine)) {
        CreateFolderPath(machine.parent_path());
        std::ofstream(machine, std::ios::binary).flush();
        std::printf("pilotdesk-setup: machine settings created: %s\n", machine.c_str());
    }
    SettingsStore store(machine, SettingsStore::defaultUserFile());
    if (!store.createKey(SettingsHive::Machine, kProgramKeyPath)) {
        std::fprintf(stderr, "pilotdesk-setup: cannot write the machine settings %s\n", machine.c_str());
        return 1;
    }
    const std::pair<const char*, fs::path> folders[] = {
        {"InstallPath", install}, {"ConfigPath", config}, {"ResultPath", result}, {"RealConfigPath", result / "tmp"}};
    for (const auto& [name, path] : folders) {
        if (store.readString(SettingsHive::Machine, kProgramKeyPath, name))
            continue;
        if (!store.writeString(SettingsHive::Machine, kProgramKeyPath, name, path.string())) {
            std::fprintf(stderr, "pilotdesk-setup: cannot write %s\n", name);
            return 1;
        }
    }

    const fs::path users = config / "tsr_users.gcf";
    if (!fs::exists(users)) {
        const char* password = std::getenv("TESSARON_ADMIN_PASSWORD");
        if (!password || !*password) {
            std::fprintf(stderr, "pilotdesk-setup: TESSARON_ADMIN_PASSWORD is needed to create the first account\n");
            return 1;
        }
        const std::string text = UsersFile(password);
        if (text.empty() || !WriteNew(users, text, 0600, "users file"))
            return 1;
    } else {
        ::chmod(users.c_str(), 0600);
        std::printf("pilotdesk-setup: users file kept: %s\n", users.c_str());
    }
    if (!WriteNew(config / "Fields.gcf", FieldsFile(), 0644, "fields list"))
        return 1;
    // A main configuration missing beside its last whole copy was lost, not never made: it is not
    // written anew, so that the console's start says it is missing and offers the last whole copy,
    // and no save takes an empty first configuration for the installation's.
    const fs::path main = config / "TessaronConfiguration.gcf";
    const fs::path previous = PreviousCopyPath(main);
    if (!fs::exists(main, ec) && fs::exists(previous, ec)) {
        std::printf("pilotdesk-setup: main configuration missing: %s; not written anew, as its last whole copy %s "
                    "is there: the console offers it at the start\n",
                    main.c_str(), previous.c_str());
        return 0;
    }
    if (!WriteNew(main, MainConfiguration(), 0644, "main configuration"))
        return 1;
    return 0;
}
