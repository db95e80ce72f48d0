#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/StatusChanges.h"

#include "common/config/ConfRights.h"
#include "common/config/ConfigMainFile.h"
#include "common/config/ConfigHooks.h"
#include "common/config/ConfigSet.h"
#include "common/config/DamagedCopies.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodLoad.h"
#include "common/config/SavedTrees.h"
#include "common/platform/FileOps.h"
#include "common/platform/Prompt.h"
#include "common/platform/SettingsStore.h"
#include "console/frame/AppFolders.h"
#include "console/frame/CommandGate.h"
#include "console/frame/ConfigurationRights.h"
#include "console/frame/FirstConfiguration.h"
#include "console/frame/LastWholeCopy.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/PasswordHash.h"
#include "console/frame/RememberedLogin.h"
#include "console/frame/TreeFileShape.h"
#include "console/frame/UsersFileNotice.h"

#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

GodNode* g_alertTree = nullptr;
GodNode* g_environmentTree = nullptr;
GodNode* g_logsTree = nullptr;
GodNode* g_graphTree = nullptr;
GodNode* g_processTree = nullptr;
GodNode* g_requesterTree = nullptr;

namespace {

CPilotdeskGUIApp* g_app = nullptr;

void Report(const CPilotdeskGUIApp::Progress& progress, const char* status, int percent)
{
    if (progress)
        progress(status, percent);
}

// Whether the configuration file reads without any error (into a scratch tree).
bool LoadsCleanly(const fs::path& file)
{
    GodNode scratch;
    const bool clean = god_load_report(file.string(), scratch).clean();
    scratch.clear();
    return clean;
}

} // namespace

CPilotdeskGUIApp& theApp()
{
    return *g_app;
}

bool HasApp()
{
    return g_app != nullptr;
}

ConfigWaitCursor::ConfigWaitCursor()
{
    confSetWaitCursor(true);
}

ConfigWaitCursor::~ConfigWaitCursor()
{
    confSetWaitCursor(false);
}

CPilotdeskGUIApp::CPilotdeskGUIApp()
    : m_passwordIterations(kDefaultPasswordIterations)
    , m_godlock(GodLock())
    , m_pdfLock(NamedMutex::create("", false))
{
    g_app = this;
}

namespace {

// What the last read of the users file left, by application (UsersFileNotice.h).
struct UsersFileState {
    std::string notice;         // the file could not be read whole
    std::string accountNotice;  // the last login refused for its account's section
    std::set<std::string> repeated;  // keys read twice (the read ended at the second)
    std::optional<std::string> signature;  // the file as last read or written
    // A file not read whole: the accounts whose sections close before the first damaged line,
    // the only ones that may log in (the file's notice says so).
    std::set<std::string> wholeBefore;
};
std::map<const CPilotdeskGUIApp*, UsersFileState> g_usersFiles;

// What tells one version of a file from another: its inode, size and times ("missing" when
// there is none).
std::string FileSignature(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return "missing";
    std::ostringstream out;
    out << st.st_dev << ':' << st.st_ino << ':' << st.st_size << ':' << st.st_mtim.tv_sec << '.'
        << st.st_mtim.tv_nsec << ':' << st.st_ctim.tv_sec << '.' << st.st_ctim.tv_nsec;
    return out.str();
}

// The line (from 1) of the `occurrence`-th section of the account `login` in the users file
// text; 0 when it is not found.
int AccountLine(const std::string& path, const std::string& login, int occurrence = 1)
{
    std::error_code ec;
    const auto bytes = ReadFileBytes(path, ec);
    if (!bytes)
        return 0;
    std::string escaped;
    for (char c : login) {
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    const std::string head = "( \"" + escaped + "\"";
    std::istringstream in(*bytes);
    std::string line;
    int number = 0;
    bool inUsers = false;
    while (std::getline(in, line)) {
        ++number;
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos)
            continue;
        const std::string_view text = std::string_view(line).substr(start);
        if (text.starts_with("smp( \"users\""))
            inUsers = true;
        else if (text.starts_with("smp( \"groups\""))
            inUsers = false;
        if (inUsers && text.starts_with("smp") && text.substr(3).starts_with(head) && --occurrence == 0)
            return number;
    }
    return 0;
}

// The name of the container a line of a tree file opens ("smp( \"<name>\", 0 ) {" after its
// tabs, escapes taken back); nullopt for any other line.
std::optional<std::string> OpenedName(std::string_view text)
{
    if (!text.starts_with("smp( \"") || !text.ends_with(" {"))
        return std::nullopt;
    std::string name;
    for (size_t i = 6; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            name += text[++i];
        } else if (text[i] == '"') {
            return name;
        } else {
            name += text[i];
        }
    }
    return std::nullopt;
}

// The accounts of the users file text whose sections (opening to closing line) lie wholly before
// the line `damage` (from 1): where every line still has the shape of a whole file, so that the
// depth of a line is its count of leading tabs. 0: none.
std::set<std::string> AccountsWholeBefore(const std::string& bytes, int damage)
{
    std::set<std::string> whole;
    std::istringstream in(bytes);
    std::string line;
    bool inUsers = false;
    std::optional<std::string> open;  // the account whose section is open
    for (int number = 1; number < damage && std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t tabs = line.find_first_not_of('\t');
        if (tabs == std::string::npos)
            continue;
        const std::string_view text = std::string_view(line).substr(tabs);
        if (tabs == 1) {
            const std::optional<std::string> name = OpenedName(text);
            inUsers = name && *name == "users";
        } else if (inUsers && tabs == 2) {
            if (text == "}") {
                if (open)
                    whole.insert(*open);
                open.reset();
            } else {
                open = OpenedName(text);
            }
        }
    }
    return whole;
}

// Whether the account's section holds every line a login needs: a password, a profile and its
// enabled flag.
bool AccountSectionWhole(const GodNode& account)
{
    const GodNode* password = account.find_child("password");
    const GodNode* group = account.find_child("group");
    const GodNode* enabled = account.find_child("enabled");
    return password && password->is_str() && !password->str_value().empty() && group && group->is_str() &&
           !group->str_value().empty() && enabled && enabled->is_int();
}

// Whether `bytes` are a whole users file: read to the end without an error, every line in the
// shape of a whole file and every account's section whole. Only such a file becomes the backup.
bool WholeUsersFile(const std::string& bytes)
{
    if (bytes.empty() || FindShapeDamage(bytes))
        return false;
    GodNode tree;
    bool whole = god_load_text(bytes, tree, "users file").clean();
    const GodNode* users = tree.find_child("users");
    if (const auto* map = users ? users->smp_map() : nullptr) {
        for (const auto& [name, account] : *map)
            if (name != "gatherlyn" && !AccountSectionWhole(*account))
                whole = false;
    } else {
        whole = false;
    }
    tree.clear();
    return whole;
}

std::string Quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

std::string QuotedList(const std::vector<std::string>& names)
{
    std::string out;
    for (size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + Quoted(names[i]);
    return out;
}

bool AccountEnabled(const GodNode& account)
{
    const GodNode* enabled = account.find_child("enabled");
    return enabled && enabled->is_int() && enabled->int_value() != 0;
}

// The accounts of a users tree that log in (the collector's left out), in key order. Only a
// section is an account: the values of a section whose opening line is gone stand right under
// "users", and are no accounts.
std::vector<std::string> AccountNames(const GodNode& tree)
{
    std::vector<std::string> names;
    const GodNode* users = tree.find_child("users");
    if (const auto* map = users ? users->smp_map() : nullptr)
        for (const auto& [name, account] : *map)
            if (name != "gatherlyn" && account->is_smp())
                names.push_back(name);
    return names;
}

// What the backup users file (the copy the last save replaced) holds, told against `read` (what
// was read of the users file): "written by a save, on <date>", the accounts it lacks and
// those it holds enabled that `read` has disabled. `readWhole` false: `read` is what came before
// the damage, so what followed it cannot be compared (said, with the accounts the backup holds
// when nothing was read). Empty when there is no backup that reads whole.
std::string BackupWords(const fs::path& backup, const GodNode& read, bool readWhole = true)
{
    std::error_code ec;
    GodNode copy;
    if (!fs::is_regular_file(backup, ec) || !god_load_report(backup.string(), copy).clean())
        return {};
    // Written by a save of a whole file (a save over a damaged one keeps it as it was).
    std::string words = "written by a save";
    if (const std::string date = FileDateText(backup); !date.empty())
        words += ", on " + date;
    std::vector<std::string> lacking, enabledThere;
    const GodNode* readUsers = read.find_child("users");
    const GodNode* copyUsers = copy.find_child("users");
    if (const auto* map = readUsers ? readUsers->smp_map() : nullptr) {
        for (const auto& [name, account] : *map) {
            if (!account->is_smp())
                continue;  // a value of a section whose opening line is gone, not an account
            const GodNode* there = copyUsers ? copyUsers->find_child(name) : nullptr;
            if (!there)
                lacking.push_back(name);
            else if (!AccountEnabled(*account) && AccountEnabled(*there))
                enabledThere.push_back(name);
        }
    }
    const std::vector<std::string> readNames = AccountNames(read);
    if (!readWhole && readNames.empty()) {
        const std::vector<std::string> held = AccountNames(copy);
        words += held.empty() ? std::string("; it holds no account")
                              : "; it holds the account" + std::string(held.size() > 1 ? "s " : " ") + QuotedList(held);
        words += "; nothing of the users file could be read, so an account made or changed since that save "
                 "cannot be told: copied back, it is lost or as it was then";
    } else if (lacking.empty() && enabledThere.empty()) {
        words += "; it holds every account read here as it is";
    }
    if (!readWhole && !readNames.empty())
        words += "; the accounts after the damage could not be read: one made or changed there since that save "
                 "is lost or as it was then when it is copied back";
    if (!lacking.empty())
        words += "; it does not hold the account" + std::string(lacking.size() > 1 ? "s " : " ") + QuotedList(lacking) +
                 ", made since: copied back, " + (lacking.size() > 1 ? "they are" : "it is") + " lost";
    if (!enabledThere.empty())
        words += "; it holds " + QuotedList(enabledThere) + " enabled, disabled since: copied back, " +
                 (enabledThere.size() > 1 ? "they log" : "it logs") + " in again";
    copy.clear();
    return words;
}

// The line (from 1) a reader's message names ("<path>:<line>:<column>: ..."); 0 when none.
int MessageLine(const std::string& path, const std::string& message)
{
    if (message.compare(0, path.size() + 1, path + ":") != 0)
        return 0;
    int line = 0;
    for (size_t i = path.size() + 1; i < message.size() && message[i] >= '0' && message[i] <= '9'; ++i)
        line = line * 10 + (message[i] - '0');
    return line;
}

// Why the users file at `path` was not read whole: the first line that differs from a whole
// file's shape when it comes before the line where the reader stopped (a line taken away is
// only noticed by the reader where the text stops making sense, often far below), else what the
// reader said.
// `damageLine` gets the line (from 1) said; 0 when none is known.
std::string UsersFileDamageReason(const std::string& path, const std::optional<std::string>& bytes,
                                  const std::vector<std::string>& messages, int& damageLine)
{
    const int readerLine = messages.empty() ? 0 : MessageLine(path, messages.front());
    damageLine = readerLine;
    if (bytes) {
        const TreeFileShape shape = FindShapeDamage(*bytes);
        if (shape && (readerLine == 0 || shape.line <= readerLine)) {
            damageLine = shape.line;
            return ShapeDamageText(path, shape);
        }
    }
    return LoadFailureReason(path, messages);
}

}  // namespace

const std::string& UsersFileNotice(const CPilotdeskGUIApp& app)
{
    static const std::string none;
    const auto it = g_usersFiles.find(&app);
    return it == g_usersFiles.end() ? none : it->second.notice;
}

const std::string& AccountRefusalNotice(const CPilotdeskGUIApp& app)
{
    static const std::string none;
    const auto it = g_usersFiles.find(&app);
    return it == g_usersFiles.end() ? none : it->second.accountNotice;
}

CPilotdeskGUIApp::~CPilotdeskGUIApp()
{
    g_usersFiles.erase(this);
    if (m_hooksInstalled)
        setConfigHooks({});
    if (g_app == this)
        g_app = nullptr;
}

bool CPilotdeskGUIApp::ReadRegistryPaths(ProgramKey& machineKey, const std::string& programDir)
{
    FolderPaths p;
    if (!::ReadRegistryPaths(machineKey, programDir, p))
        return false;
    InstallPath = p.install;
    ConfigPath = p.config;
    ResultPath = p.result;
    RealConfigPath = p.realConfig;
    LogFilesPath = JoinFolder(ResultPath, "LogFiles");
    ChartsPath = JoinFolder(ResultPath, "Charts");
    GraphsPath = JoinFolder(ResultPath, "Graphs");
    ReportsPath = JoinFolder(ResultPath, "Reports");
    SummariesPath = JoinFolder(ResultPath, "Summaries");
    return true;
}

bool CPilotdeskGUIApp::InitPaths(ProgramKey& machineKey, const std::string& programDir)
{
    std::error_code ec;
    if (!ReadRegistryPaths(machineKey, programDir) || !fs::is_directory(InstallPath, ec) ||
        !fs::is_directory(ResultPath, ec) || !fs::is_directory(ConfigPath, ec)) {
        promptMessage(m_appName, "Error: config initialization failed (incorrect registry keys)", PromptIcon::Error);
        return false;
    }
    m_configSet = std::make_unique<ConfigSet>(ConfigPath);
    installConfigSet(m_configSet.get());
    const ConfigTreeFiles& files = m_configSet->treeFiles();
    m_tempFiles.admin = files.admin.string();
    m_tempFiles.logs = files.logs.string();
    m_tempFiles.job = files.process.string();
    m_tempFiles.equip = files.environment.string();
    m_tempFiles.graph = files.graph.string();
    m_tempFiles.requester = files.requester.string();
    m_tempFiles.alert = files.alert.string();
    ProtectInstallationFiles();
    return true;
}

void CPilotdeskGUIApp::ProtectInstallationFiles()
{
    // The configuration trees, the main file, the users file and their earlier copies lie directly
    // in ConfigPath (its sub-folder "arc" holds the archives a person saves); the temporary tree
    // files, the history, the captures of the runs and the results the console keeps lie under
    // ResultPath. No named output replaces one of them, whatever command writes it.
    using Kind = ProtectedFiles::Kind;
    m_installationFiles.clear();
    m_installationFiles.push_back(ProtectedFiles::ProtectFolder(
        ConfigPath, "a file of the installation's configuration", Kind::Installation, false));
    m_installationFiles.push_back(
        ProtectedFiles::ProtectFolder(RealConfigPath, "a working file of the installation's configuration"));
    m_installationFiles.push_back(ProtectedFiles::Protect(JoinFolder(ResultPath, "history.gcf"),
                                                          "the installation's history", Kind::Installation));
    m_installationFiles.push_back(ProtectedFiles::Protect(JoinFolder(ResultPath, "history.log"),
                                                          "the installation's history", Kind::Installation));
    m_installationFiles.push_back(
        ProtectedFiles::ProtectFolder(JoinFolder(ResultPath, "tmp"), "a file of a result the console holds"));
    for (const std::string* folder : {&SummariesPath, &ChartsPath, &GraphsPath, &ReportsPath})
        m_installationFiles.push_back(ProtectedFiles::ProtectFolder(*folder, "a result the console keeps"));
    // The installation's HTML pages, which the console shows.
    if (!InstallPath.empty())
        m_installationFiles.push_back(ProtectedFiles::ProtectFolder(
            JoinFolder(InstallPath, "html"), "a page of the installation's help", Kind::InUse));
    // The machine and user settings, written only by the settings store.
    m_installationFiles.push_back(ProtectedFiles::Protect(SettingsStore::defaultMachineFile(),
                                                          "the installation's machine settings", Kind::Installation));
    m_installationFiles.push_back(ProtectedFiles::Protect(SettingsStore::defaultUserFile(),
                                                          "the user's settings of the installation", Kind::Installation));
}

void CPilotdeskGUIApp::CreateHistoryManager()
{
    m_history = std::make_unique<CHistoryManager>(ResultPath);
}

void CPilotdeskGUIApp::InstallConfigHooks(std::function<void(bool busy)> setWaitCursor)
{
    // The hooks reach the application through theApp(), so that a hook fired
    // after this object is gone does nothing.
    ConfigHooks hooks;
    hooks.addHistory = [](int action, const std::string& module, const std::string& item, const std::string& text) {
        if (HasApp() && theApp().m_history)
            theApp().m_history->AddEntry(action, module.c_str(), item.c_str(), text.c_str());
    };
    hooks.currentProfile = [] { return HasApp() ? theApp().m_profile : std::string("superusers"); };
    hooks.refillLogFormatList = [] { CallHook(Modules().refillLogFormatList); };
    hooks.signatureListChanged = [] { CallHook(Modules().signatureListChanged); };
    hooks.setWaitCursor = std::move(setWaitCursor);
    hooks.treeChanged = [](const std::string& tree) { PublishStatusChange(StatusTopic::ConfigTree, tree); };
    setConfigHooks(std::move(hooks));
    // A store that puts its tree in the main file itself (the queries) saves that much: the
    // file's new bytes are what a log off compares with.
    conf_OnMainFileWritten([] {
        if (HasApp())
            theApp().NoteConfigurationStored();
        CallHook(Modules().followCollectorConfigurations);
    });
    m_hooksInstalled = true;
}

bool CPilotdeskGUIApp::EmptyTmpFolder()
{
    return ::EmptyTmpFolder(ResultPath);
}

bool CPilotdeskGUIApp::LoadFieldsList()
{
    if (!m_configSet)
        return false;
    const fs::path fields = m_configSet->fieldsFilePath();
    if (conf_LoadConfigFile(fields, g_fieldsGod).empty()) {
        // The console goes on without the fields: said with the file that was not read.
        promptMessage(m_appName,
                      "Error loading fields list.\n\"" + fields.string() +
                          "\" was not loaded: the fields list is empty until it is repaired and the console "
                          "is started again.",
                      PromptIcon::Error);
        return false;
    }
    return true;
}

void CPilotdeskGUIApp::CreateResultFolders()
{
    for (const char* name : {"LogFiles", "Charts", "Graphs", "Reports", "Alerts"}) {
        std::error_code ec;
        fs::create_directory(JoinFolder(ResultPath, name), ec);  // an existing folder is no error
    }
}

std::string CPilotdeskGUIApp::UsersFilePath() const
{
    return JoinFolder(ConfigPath, "tsr_users.gcf");
}

bool CPilotdeskGUIApp::CheckLogin(const std::string& login, const std::string& password)
{
    // A users file changed on disk since it was read (repaired, or copied back from its backup)
    // is read again: a login is checked against the file as it is. One that went away since
    // leaves the accounts as read.
    {
        const UsersFileState& state = g_usersFiles[this];
        const std::string now = state.signature ? FileSignature(UsersFilePath()) : std::string();
        if (m_usersTree.is_nil() || (state.signature && now != "missing" && *state.signature != now))
            LoadUsersFile();
    }
    g_usersFiles[this].accountNotice.clear();
    // Every refusal costs the work of one password check, whatever stopped it, so that its
    // time does not tell whether the name exists.
    auto refuse = [&] {
        SpendPasswordCheckWork(password, m_passwordIterations);
        return false;
    };
    // The collector's account is kept out of the console: nothing logs in with it.
    if (login == "gatherlyn")
        return refuse();
    GodNode* users = m_usersTree.find_child("users");
    GodNode* account = users ? users->find_child(login) : nullptr;
    if (!account)
        return refuse();
    // In a file read in part only the accounts read whole before the damage log in; any other is
    // refused by the file's notice (what was read of its section may not be its own).
    if (m_usersFileDamaged && !g_usersFiles[this].wholeBefore.count(login))
        return refuse();
    GodNode* stored = account->find_child("password");
    if (!stored || !stored->is_str() || stored->str_value().empty()) {
        // Its section lost its password line: damage of the file, said as such with its line and
        // the way back, never as a wrong password. In a file read only in part, the file's own
        // notice says it (the section may be where the reading stopped).
        if (!m_usersFileDamaged)
            g_usersFiles[this].accountNotice = AccountSectionRefusal(login);
        return refuse();
    }
    const PasswordMatch match = VerifyPassword(stored->str_value(), password);
    if (match == PasswordMatch::No) {
        if (PasswordCheckIterations(stored->str_value()) == 0)
            return refuse();  // a legacy digest or a value of no known form: checked without the work
        return false;
    }
    // A section without its enabled flag is damage, said with its line and the way back (by
    // AccountSectionRefusal below); only a flag of 0 disables the account.
    GodNode* enabled = account->find_child("enabled");
    if (enabled && enabled->is_int() && enabled->int_value() == 0) {
        promptMessage(m_appName, "This account is disabled", PromptIcon::Warning);
        return false;
    }
    bool upgraded = false;
    if (match == PasswordMatch::YesLegacy) {
        std::string fresh = MakePasswordHash(password, m_passwordIterations);
        if (!fresh.empty()) {
            stored->set_str(fresh);
            upgraded = true;
        }
    }
    GodNode* group = account->find_child("group");
    // An account whose profile is missing or unknown, or whose section is given twice, holds no
    // right: it does not log in, and the words say where and the way back.
    if (std::string refusal = AccountSectionRefusal(login); !refusal.empty()) {
        g_usersFiles[this].accountNotice = std::move(refusal);
        return false;
    }
    m_login = login;
    m_profile = group->str_value();
    // The stamp of this login is written to the users file at once, so that the administration
    // view's "Last Login Date" is what the file holds. A file read only in part is never written
    // over: its stamp stays as read. A stamp that could not be written is taken back (the save
    // said so); the login goes on.
    if (!m_usersFileDamaged) {
        const bool stamped = account->has_key("login");
        GodNode previous;
        if (stamped)
            previous.assign(*account->find_child("login"));
        (*account)["login"].set_int(static_cast<int32_t>(std::time(nullptr)));
        if (!SaveUsersFile()) {
            if (stamped)
                (*account)["login"].assign(previous);
            else
                account->erase("login");
        }
    } else if (upgraded) {
        SaveUsersFile();  // refused, and said: the file was not read whole
    }
    g_god.set_user(m_profile);
    g_god.set_right(m_profile, 2);
    if (m_history)
        m_history->SetUser(m_profile, m_login);
    return true;
}

std::string CPilotdeskGUIApp::AccountSectionRefusal(const std::string& login) const
{
    const std::string path = UsersFilePath();
    const UsersFileState& state = g_usersFiles[this];
    const GodNode* account = m_usersTree.find_child("users");
    account = account ? account->find_child(login) : nullptr;
    const GodNode* group = account ? account->find_child("group") : nullptr;
    const std::string profile = group && group->is_str() ? group->str_value() : std::string();
    const GodNode* groups = m_usersTree.find_child("groups");
    // A file without a list of profiles (written before there was one) knows every profile named.
    const bool known = !profile.empty() && (profile == "superusers" || !groups || groups->find_child(profile));
    const bool repeated = state.repeated.count(login) != 0;
    const GodNode* password = account ? account->find_child("password") : nullptr;
    const bool noPassword = account && (!password || !password->is_str() || password->str_value().empty());
    const GodNode* enabled = account ? account->find_child("enabled") : nullptr;
    const bool noEnabled = account && (!enabled || !enabled->is_int());
    if (known && !repeated && !noPassword && !noEnabled)
        return {};
    // Damage of the section itself (a line of it missing) is said before what it leaves.
    const bool damaged = !repeated && (noPassword || noEnabled);
    const int line = AccountLine(path, login, repeated ? 2 : 1);
    std::string text = "The account " + Quoted(login) + " of the users file " + Quoted(path);
    if (line > 0)
        text += " (line " + std::to_string(line) + ")";
    if (repeated)
        text += " is given a second time there";
    else if (noPassword)
        text += " has no password (its line str( \"password\", 0 ) is missing or empty): the file is damaged there";
    else if (noEnabled)
        text += " has no line int( \"enabled\", 0 ) (it says whether the account may log in): the file is damaged "
                "there";
    else if (profile.empty())
        text += " has no profile (its line str( \"group\", 0 ) is missing or empty)";
    else
        text += " has the profile " + Quoted(profile) + ", which the users file does not define";
    text += damaged ? std::string(": it cannot log in.\nTo repair it, ")
                    : std::string(": it holds no right and cannot log in.\nTo repair it, ");
    if (repeated)
        text += "remove the wrong copy of its section from the file";
    else if (noPassword)
        text += "a superuser deletes the account in Admin > Administrators and makes it again, or its line "
                "str( \"password\", 0 ) = \"...\" is copied back from a copy of the file that holds it";
    else if (noEnabled)
        text += "put its line int( \"enabled\", 0 ) = 1 back in its section of the file (with the console "
                "stopped or before the next login), or copy the line back from a copy of the file that holds it; "
                "a superuser who can log in may also enable it in Admin > Administrators";
    else
        text += "a superuser gives it a profile in Admin > Administrators, or its line str( \"group\", 0 ) = "
                "\"<profile>\" is put right in the file";
    // What the backup holds of this account.
    const fs::path backup = PreviousCopyPath(path);
    GodNode copy;
    std::error_code ec;
    if (fs::is_regular_file(backup, ec) && god_load_report(backup.string(), copy).clean()) {
        const GodNode* there = copy.find_child("users");
        there = there ? there->find_child(login) : nullptr;
        const GodNode* thereGroup = there ? there->find_child("group") : nullptr;
        const GodNode* therePassword = there ? there->find_child("password") : nullptr;
        const GodNode* thereEnabled = there ? there->find_child("enabled") : nullptr;
        text += "; the backup users file " + Quoted(backup.string()) + " (" +
                BackupWords(backup, m_usersTree, !m_usersFileDamaged) + ")";
        if (noPassword && !repeated) {
            if (therePassword && therePassword->is_str() && !therePassword->str_value().empty())
                text += " holds a password for " + Quoted(login);
            else
                text += " holds no password for " + Quoted(login);
        } else if (noEnabled) {
            if (!there)
                text += " does not hold " + Quoted(login);
            else if (thereEnabled && thereEnabled->is_int())
                text += " holds " + Quoted(login) + (thereEnabled->int_value() ? " enabled" : " disabled");
            else
                text += " holds " + Quoted(login) + " without the line either";
        } else if (thereGroup && thereGroup->is_str() && !thereGroup->str_value().empty()) {
            text += " gives " + Quoted(login) + " the profile " + Quoted(thereGroup->str_value());
        }
        copy.clear();
    }
    text += ". The file is read again at the next login.";
    return text;
}

void CPilotdeskGUIApp::LoadUsersFile()
{
    // A missing or damaged file is said (UsersFileNotice), and a damaged one kept first
    // ("tsr_users.gcf.damaged", KeepDamagedCopy).
    m_usersTree.clear();
    UsersFileState& state = g_usersFiles[this];
    std::string& notice = state.notice;
    notice.clear();
    state.repeated.clear();
    state.wholeBefore.clear();
    const std::string path = UsersFilePath();
    state.signature = FileSignature(path);
    std::error_code ec;
    const bool exists = fs::symlink_status(path, ec).type() != fs::file_type::not_found;
    const GodLoadResult result = god_load_report(path, m_usersTree);
    m_usersFileDamaged = !result.clean() && exists;
    state.repeated.insert(result.repeated.begin(), result.repeated.end());
    if (result.clean())
        return;
    // A file that was not read is said with its reason and the way back, never taken for a
    // wrong password, and kept before anything could write over it. What follows its first
    // damaged line may have been read into other places (an account's lines taken for another's,
    // a profile lost): only the accounts whose sections close before it log in.
    const std::optional<std::string> bytes = exists ? ReadFileBytes(path, ec) : std::nullopt;
    int damageLine = 0;
    const std::string reason = UsersFileDamageReason(path, bytes, result.messages, damageLine);
    if (bytes)
        state.wholeBefore = AccountsWholeBefore(*bytes, damageLine);
    state.wholeBefore.erase("gatherlyn");
    notice = exists ? KeepDamagedFileNotice(path, "The users file", reason)
                    : "The users file \"" + path + "\" does not exist.\n";
    // Named: those of them whose own section lets them in (a password, a known profile, its
    // enabled line, given once).
    std::vector<std::string> listed;
    for (const std::string& name : state.wholeBefore)
        if (AccountSectionRefusal(name).empty())
            listed.push_back(name);
    if (!exists)
        notice += "No login can be checked. To make it again, ";
    else if (listed.empty())
        notice += "No account can log in and no change of the accounts is saved until the file is repaired "
                  "(none read before the damage can log in). To repair it, ";
    else
        notice += "Only the accounts read whole before the damage (" + QuotedList(listed) +
                  ") can log in, and no change of the accounts is saved until the file is repaired. To repair it, ";
    const fs::path backup = PreviousCopyPath(path);
    if (const std::string words = BackupWords(backup, m_usersTree, !exists || result.clean()); !words.empty())
        notice += "copy the backup users file \"" + backup.string() + "\" (" + words + ") over \"" + path + "\", or ";
    const std::string install = fs::path(ConfigPath).parent_path().string();
    notice += "move \"" + path + "\" away and run \"pilotdesk-setup " +
              (install.empty() ? std::string("<install folder>") : install) +
              "\" with TESSARON_ADMIN_PASSWORD set: it writes a new users file with the superuser account \"admin\".";
}

bool CPilotdeskGUIApp::SaveUsersFile()
{
    const std::string path = UsersFilePath();
    // What was read of a damaged file lacks what followed the damage: writing it would lose
    // those accounts and groups.
    if (m_usersFileDamaged) {
        promptMessage(m_appName,
                      "Couldn't save users file: \"" + path +
                          "\" was not read whole, so it is kept as it is. Repair it and log in again.",
                      PromptIcon::Error);
        return false;
    }
    std::ostringstream text;
    m_usersTree.write_plain(text, "\"__root__\"", -1);
    std::error_code ec;
    // A file changed on disk since the console read or wrote it (by a person, another console) is
    // not written over unsaid: its bytes are kept beside it first, as a damaged file's are.
    if (const UsersFileState& state = g_usersFiles[this]; state.signature) {
        const std::string now = FileSignature(path);
        if (now != "missing" && now != *state.signature && fs::symlink_status(path, ec).type() == fs::file_type::regular) {
            // A whole file (a colleague's valid edit) is kept as a changed copy, a damaged one as a
            // damaged copy.
            std::error_code readError;
            const auto onDisk = ReadFileBytes(path, readError);
            const bool whole = onDisk && WholeUsersFile(*onDisk);
            fs::path kept;
            if (!(whole ? KeepCopyAs(path, "changed", ec, &kept) : KeepDamagedCopy(path, ec, &kept))) {
                promptMessage(m_appName,
                              "Couldn't save users file: \"" + path +
                                  "\" was changed on disk since the console read it, and that version could not be "
                                  "kept (" + ec.message() + "). It is kept as it is.",
                              PromptIcon::Error);
                return false;
            }
            promptMessage(m_appName,
                          "The users file \"" + path +
                              "\" was changed on disk since the console read it: that version is kept as \"" +
                              kept.string() + "\", and the accounts as the console holds them are saved.",
                          PromptIcon::Warning);
        }
    }
    // Account files are readable by their owner only.
    ::chmod(path.c_str(), 0600);
    // The file replaced stays as the backup users file, the way back when the users file is found
    // damaged one day: only when it is whole (every account's section with its password, profile
    // and enabled flag). A damaged one never replaces the backup, which keeps what it held.
    if (const auto bytes = ReadFileBytes(path, ec); bytes && WholeUsersFile(*bytes)) {
        std::error_code copyError;
        AtomicReplaceFile(PreviousCopyPath(path), *bytes, copyError, 0600);
        ::chmod(PreviousCopyPath(path).c_str(), 0600);
    }
    ec.clear();
    if (!AtomicReplaceFile(path, text.str(), ec, 0600)) {
        promptMessage(m_appName, "Couldn't save users file", PromptIcon::Error);
        return false;
    }
    g_usersFiles[this].signature = FileSignature(path);
    return true;
}

std::optional<std::string> CPilotdeskGUIApp::LoadRememberedLogin() const
{
    if (!m_userKey)
        return std::nullopt;
    auto block = m_userKey->ReadBinary(kRememberedLoginValue);
    if (!block)
        return std::nullopt;
    return DecodeRememberedLogin(*block);
}

void CPilotdeskGUIApp::StoreRememberedLogin(const std::string& login)
{
    if (m_userKey)
        m_userKey->WriteBinary(kRememberedLoginValue, EncodeRememberedLogin(login));
}

void CPilotdeskGUIApp::DeleteRememberedLogin()
{
    if (m_userKey)
        m_userKey->DeleteValue(kRememberedLoginValue);
}

bool CPilotdeskGUIApp::LoadConfigurationStep(const Progress& progress)
{
    if (!m_configSet)
        return false;
    {
        SyncHold lock(m_godlock);
        Report(progress, "Loading Tessaron Configuration...", 25);
        g_god.clear();
        ConfigLoadOutcome outcome = ConfigLoadOutcome::None;
        const fs::path main = m_configSet->mainFilePath();
        if (conf_LoadConfigFile(main, g_god, &outcome).empty())
            return false;
        conf_NoteFileHolds(g_god);  // as read, before the preparation adds to it
        NoteLoadOutcome(outcome);
        Report(progress, "Ready...", 75);
        AfterConfigLoad();
        NoteConfigurationLoaded();
    }
    RebuildJobEngine();
    return true;
}

void CPilotdeskGUIApp::NoteLoadOutcome(ConfigLoadOutcome outcome)
{
    if (!m_configSet)
        return;
    const fs::path main = m_configSet->mainFilePath();
    const fs::path previous = PreviousCopyPath(main);
    if (outcome == ConfigLoadOutcome::Blank) {
        // Said once the choice is made: what is shown is empty, not the configuration. The note
        // beside the main file makes every later start say it too, until a person chooses.
        std::error_code ec;
        const bool missing = fs::symlink_status(main, ec).type() == fs::file_type::not_found;
        fs::path kept;
        KeepDamagedCopy(main, ec, &kept);
        if (!kept.empty() || LoadsCleanly(previous))
            WriteStartedEmptyNote(main, kept);
        std::string text = "An empty configuration is in use: \"" + main.string() +
                           (missing ? "\" is missing" : "\" did not load") + " and nothing of it is shown.";
        if (LoadsCleanly(previous))
            text += "\nThe last whole copy \"" + previous.string() + "\" is not replaced by a save without a "
                    "question naming it, in this session or a later one.";
        if (!kept.empty())
            text += "\nThe damaged file is kept as \"" + kept.string() + "\".";
        promptMessage(m_appName, text, PromptIcon::Warning);
        m_loadedBlankAfterDamage = true;
        return;
    }
    if (outcome == ConfigLoadOutcome::Backup)
        RemoveStartedEmptyNote(main);  // the last whole copy was chosen
    const std::optional<fs::path> note = ReadStartedEmptyNote(main);
    m_loadedBlankAfterDamage = note.has_value();
    if (note)
        promptMessage(m_appName, StartedEmptyNotice(main, *note, LoadsCleanly(previous)), PromptIcon::Warning);
}

void CPilotdeskGUIApp::MakeTempConfigFiles(const Progress& progress)
{
    Report(progress, "Making temp config files...", -1);
    if (m_configSet)
        m_configSet->SaveAllConfigTrees(false);
    Report(progress, nullptr, 70);
}

void CPilotdeskGUIApp::ConnectCollectors(const Progress& progress)
{
    Report(progress, "Connecting to Collectors...", 80);
    CallHook(Modules().createPoller);
    Report(progress, "Ready...", 100);
}

bool CPilotdeskGUIApp::SaveConfigurationStep(const Progress& progress)
{
    if (!m_configSet)
        return true;
    SyncHold lock(m_godlock);
    Report(progress, "Saving configuration files", 20);
    const bool saved = SaveConfiguration(false, false);
    Report(progress, saved ? "...Done." : "The configuration is not saved.", 100);
    return saved;
}

void CPilotdeskGUIApp::RebuildJobEngine()
{
    ModuleServices& m = Modules();
    CallHook(m.deleteJobEngine);
    CallHook(m.createJobEngine);
}

void CPilotdeskGUIApp::EnsureTopLevelTrees()
{
    EnsureTopLevelTrees(g_god);
}

void CPilotdeskGUIApp::EnsureTopLevelTrees(GodNode& root)
{
    for (const char* name : {"alert", "environment", "Logs", "graph", "process", "requester"}) {
        GodNode& tree = root.get(name);
        if (&tree != &root && tree.is_nil())
            tree.make_smp();
    }
}

void CPilotdeskGUIApp::PrepareConfiguration(GodNode& root) const
{
    // A file of an earlier installation may hold nodes that do not give the
    // administrators level 2 ("superusers:0", or no entry on lists the console
    // made by itself): they get it back, every other profile keeps its levels.
    conf_RepairSuperusersRights(root);
    // An earlier version stored a level 0 for the logged-in profile on every node it looked
    // at, which would hide the level the administrator gave on the list or entry above.
    conf_DropStrayZeroLevels(root);
    // The loaded root brings its own rights: the logged-in profile acts on it
    // with level 2 whatever the file holds.
    if (!m_profile.empty()) {
        root.set_user(m_profile);
        root.set_right(m_profile, 2);
    }
    EnsureTopLevelTrees(root);
    // Options cannot be created from the views: those an earlier installation
    // lacks (the mail settings of alert e-mails) are added with their defaults.
    AddMissingGlobalOptions(root);
}

void CPilotdeskGUIApp::AfterConfigLoad()
{
    PrepareConfiguration(g_god);
    auto handle = [](const char* name) -> GodNode* {
        GodNode& tree = g_god.get(name);
        return &tree == &g_god ? nullptr : &tree;
    };
    g_alertTree = handle("alert");
    g_environmentTree = handle("environment");
    g_logsTree = handle("Logs");
    g_graphTree = handle("graph");
    g_processTree = handle("process");
    g_requesterTree = handle("requester");

    ModuleServices& m = Modules();
    CallHook(m.rebuildAlerter);
    if (!(m.hostStatusCacheExists && m.hostStatusCacheExists()))
        CallHook(m.createHostStatusCache);
    if (g_environmentTree && m.addHost) {
        if (GodNode* equip = g_environmentTree->find_child("Equip_List")) {
            auto visit = [&](GodNode& e) {
                if (GodNode* ip = e.find_child("IPAddr"))
                    m.addHost(ip->str_value());
            };
            if (auto* v = equip->vec_list())
                for (auto& e : *v)
                    visit(*e);
            if (auto* s = equip->smp_map())
                for (auto& [k, e] : *s)
                    visit(*e);
            if (auto* i = equip->imp_map())
                for (auto& [k, e] : *i)
                    visit(*e);
        }
    }
    for (const char* tree : {"environment", "process", "graph", "requester", "alert", "Logs"})
        confTreeChanged(tree);
    if (!(m.pdfHostExists && m.pdfHostExists()))
        CallHook(m.createPdfHost);
}

void CPilotdeskGUIApp::NoteConfigurationStored()
{
    std::error_code ec;
    const auto bytes = m_configSet ? ReadFileBytes(m_configSet->mainFilePath(), ec) : std::nullopt;
    m_storedText = bytes ? *bytes : std::string();
    // What the console knows the main file as: a change made there by anybody else after this is
    // kept beside it before the console writes it over.
    if (bytes)
        conf_NoteMainFileRead(*bytes);
}

bool CPilotdeskGUIApp::HasUnsavedChanges() const
{
    SyncHold hold(GodLock(), std::chrono::seconds(2));
    if (!hold.owns())
        return true;
    // What the stores wrote is saved, whatever else the main file holds now (a colleague's change
    // merged in it is no change of this session).
    return conf_HasUnsavedChanges(g_god);
}

void CPilotdeskGUIApp::NoteConfigurationLoaded()
{
    NoteConfigurationStored();
    conf_NoteAllSaved(g_god);
}

bool RefuseConfigurationChange(const char* item)
{
    if (!HasApp())
        return false;
    CPilotdeskGUIApp& app = theApp();
    if (app.m_profile.empty() || ProfileMayChangeConfiguration(g_god, app.m_profile))
        return false;
    if (app.m_history)
        app.m_history->AddEntry(HIST_MODIFY_ATTEMPT, "Configuration", item);
    promptMessage(app.m_appName, conf_RefusalText(app.m_profile, "the configuration"), PromptIcon::Warning);
    return true;
}

namespace {

bool RefuseGatedCommand(int command, const std::string& name, bool anyCheck)
{
    if (!HasApp())
        return false;
    CPilotdeskGUIApp& app = theApp();
    std::optional<CommandRefusal> refusal;
    {
        SyncHold hold(GodLock(), std::chrono::seconds(2));
        refusal = CommandRefusedFor(command, name, g_god, app.m_profile, anyCheck);
    }
    if (!refusal)
        return false;
    if (app.m_history)
        app.m_history->AddEntry(refusal->attempt, refusal->module.c_str(), refusal->item.c_str());
    promptMessage(app.m_appName, refusal->text, PromptIcon::Warning);
    return true;
}

}  // namespace

bool RefuseCommand(int command, const std::string& name)
{
    return RefuseGatedCommand(command, name, false);
}

bool RefuseInHandler(int command, const std::string& name)
{
    return RefuseGatedCommand(command, name, true);
}

bool CPilotdeskGUIApp::SaveConfiguration(bool full, bool ask)
{
    m_saveFailed = false;
    if (!m_configSet)
        return false;
    // A profile that may change nothing writes nothing, before any question.
    if (RefuseConfigurationChange("Save"))
        return false;
    if (ask) {
        const char* question = full ? "Are you sure you want to save the configuration?"
                                    : "Save the current configuration?";
        if (promptQuestion("Warning", question, PromptButtons::YesNo, PROMPT_NO, PromptIcon::Warning) != PROMPT_YES)
            return false;
    }
    // Whether the main file on disk may replace the last whole copy, asked (when it must be)
    // before "godlock" is taken.
    const LastWholeCopyAnswer lastWholeCopy = conf_AskLastWholeCopy();
    std::string said;
    {
        // The commands that ask (save, reload, restore) do not hold "godlock":
        // the write takes it here, after the question. The login's save step
        // holds it already.
        std::optional<SyncHold> lock;
        if (ask)
            lock.emplace(m_godlock);
        // The tree files first, as a store writes them: one that cannot be written leaves the main
        // file and its last whole copy as they were, and the save is said not done.
        fs::path failed;
        ConfigFilesBefore before;
        for (const ConfigTreeFile& entry : m_configSet->saveOrder())
            before.note(entry.path);
        if (!m_configSet->SaveAllConfigTrees(true, &failed)) {
            before.putBack();
            lock.reset();
            m_saveFailed = true;
            promptMessage(m_appName, conf_UnwrittenText(failed, "the configuration"), PromptIcon::Error);
            return false;
        }
        // A colleague's change to what this console left as it saved it (merged by a list save, or
        // made since) stays in the file: the save never undoes it, and says it kept it.
        std::string keptElsewhere;
        std::string text = conf_SaveTextOverMainFile(g_god, &keptElsewhere);
        MainFileReplace how;
        how.lastWholeCopy = lastWholeCopy;
        const MainFileReplaced written = conf_ReplaceMainFile(text, how);
        if (!written.written) {
            // The tree files get back what they held: nothing of a save said not done is on disk.
            before.putBack();
            lock.reset();
            m_saveFailed = true;
            promptMessage(m_appName, written.failure + "\nThe configuration is not saved.", PromptIcon::Error);
            return false;
        }
        said = written.said;
        if (!keptElsewhere.empty())
            said += (said.empty() ? "" : "\n") + keptElsewhere;
        m_storedText = std::move(text);
        conf_NoteWholeSaveWritten(g_god);
    }
    if (ask) {
        const std::string done = full ? "Configuration has been saved" : "Current configuration has been saved";
        promptMessage("Tessaron", said.empty() ? done : done + "\n" + said,
                      said.empty() ? PromptIcon::Information : PromptIcon::Warning);
    } else if (!said.empty()) {
        promptMessage("Tessaron", said, PromptIcon::Warning);
    }
    return true;
}

bool CPilotdeskGUIApp::IsAnyJobRunning() const
{
    const auto& f = Modules().isAnyJobRunning;
    return f && f();
}

void CPilotdeskGUIApp::DeleteJobsObject()
{
    CallHook(Modules().deleteJobEngine);
}

void CPilotdeskGUIApp::ExitCleanup()
{
    ModuleServices& m = Modules();
    CallHook(m.destroyAlerter);
    CallHook(m.deleteJobEngine);
    CallHook(m.destroyPdfHost);
    for (const std::string* p : {&m_tempFiles.admin, &m_tempFiles.logs, &m_tempFiles.job, &m_tempFiles.equip,
                                 &m_tempFiles.graph, &m_tempFiles.requester, &m_tempFiles.alert}) {
        std::error_code ec;
        if (!p->empty())
            fs::remove(*p, ec);
    }
    if (!ResultPath.empty())
        ::EmptyTmpFolder(ResultPath);
    CallHook(m.deletePoller);
    if (m_hooksInstalled) {
        setConfigHooks({});
        conf_OnMainFileWritten({});
        m_hooksInstalled = false;
    }
    m_configSet.reset();  // uninstalls itself
    m_history.reset();
    m_pdfLock.reset();
    g_god.clear();
    g_alertTree = g_environmentTree = g_logsTree = g_graphTree = g_processTree = g_requesterTree = nullptr;
}
