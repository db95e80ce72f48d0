#include "console/admin/ImportExportModel.h"

#include "common/config/ConfRights.h"
#include "common/config/ConfigFileKind.h"
#include "common/config/ConfigMainFile.h"
#include "common/config/ConfigSet.h"
#include "common/platform/ControlBytes.h"
#include "common/platform/FileOps.h"
#include "common/platform/NameCheck.h"
#include "common/platform/Prompt.h"
#include "common/platform/RegularFile.h"
#include "console/admin/AdminUsers.h"

#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr const char* kSuperusers = "superusers";

void ErrorBox(const std::string& text)
{
    promptMessage("Error", text, PromptIcon::Error);
}

const GodNode* NameOf(const GodNode& element)
{
    const GodNode* name = element.is_smp() ? element.find_child("Name") : nullptr;
    return name && name->is_str() ? name : nullptr;
}

// Index of the first element of a vector list whose "Name" is `name`; -1 when none.
int FindElement(const GodNode& list, const std::string& name)
{
    const GodNode::VecList* elements = list.vec_list();
    if (!elements)
        return -1;
    for (size_t i = 0; i < elements->size(); ++i) {
        const GodNode* n = NameOf(*(*elements)[i]);
        if (n && n->str_value() == name)
            return static_cast<int>(i);
    }
    return -1;
}

// Every node of the subtree gets `rights` in place of what it carried.
void ReplaceRights(GodNode& node, const GodNode::Rights& rights)
{
    std::vector<GodNode*> stack{&node};
    while (!stack.empty()) {
        GodNode* n = stack.back();
        stack.pop_back();
        n->rights() = rights;
        if (n->is_link())
            continue;
        if (auto* smp = n->smp_map())
            for (auto& [key, child] : *smp)
                stack.push_back(child.get());
        if (auto* imp = n->imp_map())
            for (auto& [key, child] : *imp)
                stack.push_back(child.get());
        if (auto* vec = n->vec_list())
            for (auto& child : *vec)
                stack.push_back(child.get());
    }
}

// The names each list's editor takes: which characters, and how many bytes.
enum class NameRule { Any, General, Entry, Alert, LogFormat };
struct ListNameRule {
    const char* list;
    NameRule rule;
    size_t maxBytes;
};
constexpr size_t kNameBytes = 255;   // the longest name any editor takes
constexpr ListNameRule kListNameRules[] = {
    {"Equip_List", NameRule::General, 127},   {"Gateway_List", NameRule::General, 127},
    {"Collector_List", NameRule::General, 127}, {"Admin_List", NameRule::General, 127},
    {"Alias_List", NameRule::General, 12},    {"Collect_List", NameRule::General, 127},
    {"LogFile_List", NameRule::Any, 255},     {"Job_List", NameRule::General, kNameBytes},
    {"Report_List", NameRule::General, kNameBytes}, {"Rule_List", NameRule::General, 64},
    {"Summary_List", NameRule::General, kNameBytes}, {"Tools", NameRule::Any, kNameBytes},
    {"Scheduler", NameRule::General, 255},    {"Filters", NameRule::LogFormat, 64},
    {"Signatures", NameRule::General, 127},   {"Graph_List", NameRule::Any, 127},
    {"Chart_List", NameRule::General, kNameBytes}, {"alerts", NameRule::Alert, 64},
    {"actions", NameRule::Entry, kNameBytes}, {"functions", NameRule::Entry, kNameBytes},
};

// The length of the UTF-8 character that starts at `i`; 0 when no well-formed one starts there.
std::size_t Utf8CharLength(std::string_view text, std::size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t n = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                        : lead >= 0xF0 && lead < 0xF5                    ? 4
                                                                         : 0;
    if (n == 0 || i + n > text.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 0;
    return n;
}

// The first character of `name` that names of `kind` may not hold, written as the console
// writes what cannot be shown: a control byte, and a byte that begins no UTF-8 character, as '#'
// and its three octal digits ("#012"), any other character as it is.
std::string ForbiddenCharText(std::string_view name, NameKind kind)
{
    for (std::size_t i = 0; i < name.size();) {
        if (const std::size_t n = NameCharLength(name, i, kind); n != 0) {
            i += n;
            continue;
        }
        const std::size_t length = Utf8CharLength(name, i);
        std::string shown;
        control_bytes::AppendEscapedIf(shown, name.substr(i, length == 0 ? 1 : length),
                                       [length](unsigned char c) { return length == 0 || control_bytes::IsControl(c); });
        return shown;
    }
    return {};
}

// The refusal of a name holding a character its editor does not take, that character named.
std::string ForbiddenCharProblem(std::string_view name, NameKind kind)
{
    return "it holds \"" + ForbiddenCharText(name, kind) + "\", a character names may not hold";
}

std::string GeneralNameProblem(std::string_view name)
{
    switch (CheckName(name)) {
    case NameFault::None: return {};
    case NameFault::Empty: return "an empty name";
    case NameFault::LeadingBlank: return "it begins with a blank";
    case NameFault::ListSeparator: return "it holds ',' or ';'";
    case NameFault::InvalidChar: break;
    }
    return ForbiddenCharProblem(name, NameKind::General);
}

std::string LengthProblem(std::string_view name, size_t maxBytes)
{
    return name.size() > maxBytes ? "it is longer than " + std::to_string(maxBytes) + " bytes" : std::string();
}

} // namespace

std::string ImportedNameProblem(const std::string& list, std::string_view name)
{
    ListNameRule rule{"", NameRule::Any, kNameBytes};
    for (const ListNameRule& r : kListNameRules)
        if (list == r.list)
            rule = r;
    if (name.empty())
        return "an empty name";
    switch (rule.rule) {
    case NameRule::Any:
        for (char c : name)
            if (control_bytes::IsControl(static_cast<unsigned char>(c)))
                return "it holds a control character";
        return LengthProblem(name, rule.maxBytes);
    case NameRule::General:
        if (std::string problem = GeneralNameProblem(name); !problem.empty())
            return problem;
        return LengthProblem(name, rule.maxBytes);
    case NameRule::Entry:
    case NameRule::Alert:
        if (const NameKind kind = rule.rule == NameRule::Entry ? NameKind::Entry : NameKind::Alert;
            !IsNameText(name, kind))
            return ForbiddenCharProblem(name, kind);
        return LengthProblem(name, rule.maxBytes);
    case NameRule::LogFormat: {
        // "<alias>-><name>": the alias of an equipment type (or "(NoType)") and the format's own name.
        const size_t arrow = name.find("->");
        if (arrow == std::string_view::npos)
            return "it is not <alias>-><name>";
        const std::string_view alias = name.substr(0, arrow);
        const std::string_view own = name.substr(arrow + 2);
        if (alias != "(NoType)") {
            if (std::string problem = GeneralNameProblem(alias); !problem.empty())
                return "its alias: " + problem;
            if (std::string problem = LengthProblem(alias, 12); !problem.empty())
                return "its alias: " + problem;
        }
        if (std::string problem = GeneralNameProblem(own); !problem.empty())
            return problem;
        return LengthProblem(own, rule.maxBytes);
    }
    }
    return {};
}

std::string ShownItemName(std::string_view name)
{
    constexpr size_t kShown = 80;
    std::string shown;
    const std::string_view part = name.size() > kShown ? name.substr(0, kShown) : name;
    control_bytes::AppendEscaped(shown, part);
    if (name.size() > kShown)
        shown += "\xE2\x80\xA6 (" + std::to_string(name.size()) + " bytes)";
    return shown;
}

int ImportExportModel::AskOverwrite(const char* text, const std::string& name, const GodNode& destinationList) const
{
    // The entry asked about, and the others of this Add that "Yes to All" would replace too.
    std::vector<std::string> existing{name};
    bool after = false;
    for (const std::string& other : m_copying) {
        if (other == name) {
            after = true;
            continue;
        }
        if (after && (destinationList.is_smp() ? destinationList.has_key(other) : FindElement(destinationList, other) >= 0))
            existing.push_back(other);
    }
    std::string question = std::string(text) + "\n\nAlready in " + destinationList.key_text() + ":";
    constexpr size_t kListed = 10;
    for (size_t i = 0; i < existing.size() && i < kListed; ++i)
        question += "\n" + ShownItemName(existing[i]);
    if (existing.size() > kListed)
        question += "\n(and " + std::to_string(existing.size() - kListed) + " more)";
    PromptRequest request;
    request.caption = "Warning";
    request.text = question;
    request.icon = PromptIcon::Warning;
    request.buttons = PromptButtons::Custom;
    request.labels = {"Yes", "Yes to All", "Cancel"};
    request.defaultAnswer = 2;
    return currentPrompt().ask(request);
}

bool CheckImportExportAccess(const AdminSession& session)
{
    if (IsSuperuser(session))
        return true;
    promptMessage("Tessaron", kImportExportRefusal, PromptIcon::Warning);
    return false;
}

std::string AccountsFileRefusal(const fs::path& file)
{
    return "\"" + file.string() + "\" holds accounts (a users file such as tsr_users.gcf) and cannot be used here.";
}

ImportExportModel::ImportExportModel(fs::path usersFile, fs::path mainFile)
    : m_usersFile(std::move(usersFile))
    , m_mainFile(std::move(mainFile))
{
}

bool ImportExportModel::IsUsersFile(const fs::path& file) const
{
    std::error_code ec;
    if (m_usersFile.empty() || file.empty())
        return false;
    if (fs::equivalent(file, m_usersFile, ec) && !ec)
        return true;
    // A file not yet there may still be spelt as the accounts file.
    const fs::path a = fs::weakly_canonical(file, ec);
    std::error_code ec2;
    const fs::path b = fs::weakly_canonical(m_usersFile, ec2);
    return !ec && !ec2 && a == b;
}

bool ImportExportModel::loaded(Side side) const
{
    const GodNode& root = side == Source ? static_cast<const GodNode&>(m_source) : m_destination;
    return root.is_smp();
}

bool ImportExportModel::Load(Side side, const fs::path& file)
{
    // Read into a tree of its own, checked, and only then taken: a file refused or not read
    // leaves the side as it was.
    if (IsUsersFile(file)) {
        ErrorBox(AccountsFileRefusal(file));
        return false;
    }
    GodTree read(kSuperusers);
    std::error_code ec;
    ConfigLoadOutcome outcome = ConfigLoadOutcome::None;
    const fs::path loadedPath = conf_LoadConfigFile(file, read, &outcome);
    if (loadedPath.empty())
        return false;
    // The loader may have offered another file.
    if (IsUsersFile(loadedPath) || (read.is_smp() && read.find_child("users"))) {
        ErrorBox(AccountsFileRefusal(loadedPath));
        return false;
    }
    RememberFile(loadedPath);
    if (!read.is_smp()) {
        ErrorBox("Invalid configuration file.");
        return false;
    }
    // A file read whole must be a whole configuration: one tree's file, the fields list and
    // the like are not what entries are copied from or into.
    if (outcome != ConfigLoadOutcome::Blank)
        if (const std::string reason = NotMainConfigurationReason(read); !reason.empty()) {
            ErrorBox("\"" + loadedPath.string() + "\" cannot be used here: " + reason + ".");
            return false;
        }
    GodNode& root = tree(side);
    root.clear();
    root.swap(read);
    std::swap(root.rights(), read.rights());
    m_path[side] = loadedPath;
    m_readAs[side].reset();
    if (outcome == ConfigLoadOutcome::Read || outcome == ConfigLoadOutcome::Other)
        if (const auto bytes = ReadFileBytes(loadedPath, ec))
            m_readAs[side] = conf_BytesSignature(*bytes);
    m_held[side] = ProtectedFiles::Protect(loadedPath, side == Source ? "the From file of Import/Export"
                                                                      : "the To file of Import/Export");
    // A file of an earlier installation may deny the administrators level 2 on lists the
    // console made by itself; they get it back, as at the console's own load.
    conf_RepairSuperusersRights(root);
    return true;
}

std::vector<std::string> ImportExportModel::ListNames(Side side) const
{
    std::vector<std::string> names;
    const GodNode& root = side == Source ? static_cast<const GodNode&>(m_source) : m_destination;
    const GodNode::SmpMap* top = root.smp_map();
    if (!top)
        return names;
    for (const auto& [treeKey, treeNode] : *top) {
        const GodNode::SmpMap* lists = treeNode->smp_map();
        if (!lists)
            continue;
        for (const auto& [listKey, listNode] : *lists)
            if (listNode->is_smp() || listNode->is_vec())
                names.push_back(listKey);
    }
    return names;
}

GodNode* ImportExportModel::TopLevelWith(GodNode& root, const std::string& list) const
{
    GodNode::SmpMap* top = root.smp_map();
    if (!top)
        return nullptr;
    for (auto& [treeKey, treeNode] : *top)
        if (treeNode->is_smp() && treeNode->find_child(list))
            return treeNode.get();
    return nullptr;
}

std::vector<std::string> ImportExportModel::Items(Side side, const std::string& list) const
{
    std::vector<std::string> items;
    GodNode& root = const_cast<ImportExportModel*>(this)->tree(side);
    GodNode* top = TopLevelWith(root, list);
    const GodNode* node = top ? top->find_child(list) : nullptr;
    if (!node)
        return items;
    if (const GodNode::SmpMap* smp = node->smp_map()) {
        for (const auto& [key, child] : *smp)
            items.push_back(key);
    } else if (const GodNode::VecList* vec = node->vec_list()) {
        for (const auto& element : *vec)
            if (const GodNode* name = NameOf(*element))
                items.push_back(name->str_value());
    }
    return items;
}

bool ImportExportModel::CopyItems(const std::vector<std::string>& chosen, const std::string& sourceList,
                                  const std::string& destinationList)
{
    // Names the destination's editor would refuse are left where they are, and said.
    std::vector<std::string> names;
    std::vector<std::string> refused;
    for (const std::string& name : chosen) {
        if (std::string problem = ImportedNameProblem(destinationList, name); !problem.empty())
            refused.push_back(ShownItemName(name) + " (" + problem + ")");
        else
            names.push_back(name);
    }
    if (!refused.empty()) {
        std::string text = std::to_string(refused.size()) + (refused.size() == 1 ? " item was" : " items were") +
                           " not imported: the names are not accepted in " + destinationList + ".";
        constexpr size_t kListed = 20;
        for (size_t i = 0; i < refused.size() && i < kListed; ++i)
            text += "\n" + refused[i];
        if (refused.size() > kListed)
            text += "\n(and " + std::to_string(refused.size() - kListed) + " more)";
        ErrorBox(text);
    }
    m_copying = names;
    m_yesToAll = false;
    bool ok = true;
    for (const std::string& name : names) {
        GodNode* d = TopLevelWith(m_destination, destinationList);
        if (!d)
            break;  // nothing to copy into
        GodNode* s = nullptr;
        GodNode* sourceTop = m_source.is_smp() ? m_source.find_child(d->key_in_parent().second) : nullptr;
        if (sourceTop && sourceTop->is_smp())
            s = sourceTop->find_child(sourceList);
        if (!s) {
            GodNode* t = TopLevelWith(m_source, destinationList);
            s = t ? t->find_child(destinationList) : nullptr;
        }
        if (!s) {
            ErrorBox("Incompatible configurations, can not be convert.");
            ok = false;
            break;
        }
        if (!CopyInto(name, *d->find_child(destinationList), *s)) {
            ok = false;
            break;
        }
    }
    m_yesToAll = false;
    m_copying.clear();
    return ok;
}

bool ImportExportModel::CopyInto(const std::string& name, GodNode& destinationList, GodNode& sourceList)
{
    destinationList.set_user(kSuperusers);
    if (destinationList.is_smp()) {
        const GodNode* source = sourceList.is_smp() ? sourceList.find_child(name) : nullptr;
        if (!source)
            return true;
        if (destinationList.has_key(name)) {
            if (!m_yesToAll) {
                const int answer = AskOverwrite("Overwrite the existing configuration items?", name, destinationList);
                if (answer == 1)
                    m_yesToAll = true;
                else if (answer != 0)
                    return false;
            }
            destinationList.erase(name);
        }
        // A new child as the list makes it: its rights are the ones every node of
        // the copy carries; the source's rights stay behind.
        GodNode& child = destinationList.get(name);
        if (&child == &destinationList)
            return false;
        child.set_right(kSuperusers, 2);
        const GodNode::Rights rights = child.rights();
        child.assign(*source);
        ReplaceRights(child, rights);
    } else if (destinationList.is_vec()) {
        const int sourceIndex = FindElement(sourceList, name);
        if (sourceIndex < 0 || !sourceList.vec_list())
            return true;
        const GodNode& source = *(*sourceList.vec_list())[static_cast<size_t>(sourceIndex)];
        const int existing = FindElement(destinationList, name);
        if (existing >= 0) {
            if (!m_yesToAll) {
                const int answer = AskOverwrite("Overwrite the existing configuration items ?", name, destinationList);
                if (answer == 1)
                    m_yesToAll = true;
                else if (answer != 0)
                    return false;
            }
            destinationList.erase(static_cast<int32_t>(existing));
            destinationList.set_right(kSuperusers, 2);
        }
        GodNode& element = destinationList.push_back_user();
        if (&element == &destinationList || element.parent() != &destinationList)
            return false;
        element.set_right(kSuperusers, 2);
        const GodNode::Rights rights = element.rights();
        element.assign(source);
        ReplaceRights(element, rights);
    } else {
        return false;
    }
    m_saved = false;
    return true;
}

bool ImportExportModel::RemoveItem(const std::string& name, const std::string& destinationList)
{
    GodNode* d = TopLevelWith(m_destination, destinationList);
    GodNode* list = d ? d->find_child(destinationList) : nullptr;
    if (!list)
        return false;
    if (list->is_smp()) {
        if (!list->has_key(name))
            return false;
        list->erase(name);
    } else if (list->is_vec()) {
        const int index = FindElement(*list, name);
        if (index < 0)
            return false;
        list->erase(static_cast<int32_t>(index));
    } else {
        return false;
    }
    m_saved = false;
    return true;
}

bool ImportExportModel::Save(const fs::path& file)
{
    if (IsUsersFile(file)) {
        ErrorBox(AccountsFileRefusal(file));
        return false;
    }
    std::error_code ec;
    const bool overMain = !m_mainFile.empty() && fs::exists(file, ec) && fs::equivalent(file, m_mainFile, ec);
    auto fail = [&](const std::string& reason) {
        promptMessage("Tessaron - Error", "Couldn't save \"" + file.string() + "\": " + reason, PromptIcon::Error);
        return false;
    };
    // A link, a folder, a pipe or a device at the name is refused, never written through.
    if (const std::string refusal = OutputNameRefusal(file, true); !refusal.empty())
        return fail(refusal);
    if (fs::is_directory(file, ec))
        return fail(std::make_error_code(std::errc::is_a_directory).message());
    // The From file is never written over, by whatever name it is given.
    const bool overSource =
        !m_path[Source].empty() && fs::exists(file, ec) && fs::equivalent(file, m_path[Source], ec);
    if (overSource)
        return fail(file.string() == m_path[Source].string()
                        ? "the From file of Import/Export, which is never written over"
                        : "the same file as " + m_path[Source].string() +
                              ", the From file of Import/Export, which is never written over");
    std::ostringstream text;
    if (!m_destination.write(text))
        return fail("the configuration could not be written out");
    std::string said;
    if (overMain) {
        // The running console's file, written by its one writer: the last whole copy replaced by
        // its rules (after the question naming it, while a session started empty keeps it), a
        // damaged file or one changed since it was loaded here kept beside it, and the main file
        // itself replaced (not another name of it).
        MainFileReplace how;
        how.file = m_mainFile;
        how.running = false;
        if (m_readAs[Destination] && fs::equivalent(m_path[Destination], m_mainFile, ec))
            how.readAs = m_readAs[Destination];
        const MainFileReplaced written = conf_ReplaceMainFile(text.view(), how);
        if (!written.written) {
            promptMessage("Tessaron - Error", written.failure, PromptIcon::Error);
            return false;
        }
        said = written.said;
        // What is on disk now is what a next save here is measured against.
        m_readAs[Destination] = conf_BytesSignature(text.view());
    } else {
        // The one writer of named outputs: no protected file is replaced (the To file, which this
        // save is meant to replace, is let go for it).
        const bool overDestination =
            !m_path[Destination].empty() && fs::exists(file, ec) && fs::equivalent(file, m_path[Destination], ec);
        if (overDestination)
            m_held[Destination].release();
        std::string failure;
        const bool written = WriteNamedOutput(file, text.view(), failure);
        if (overDestination)
            m_held[Destination] = ProtectedFiles::Protect(m_path[Destination], "the To file of Import/Export");
        if (!written) {
            // "<path> (<why>)": the path is said already.
            const std::string prefix = file.string() + " (";
            if (failure.rfind(prefix, 0) == 0 && failure.back() == ')')
                failure = failure.substr(prefix.size(), failure.size() - prefix.size() - 1);
            return fail(failure);
        }
    }
    m_saved = true;
    if (overMain)
        promptMessage("Tessaron",
                      "The console's configuration file was replaced. The change takes effect at the next load of the "
                      "configuration; a save of the running configuration before that keeps this file beside it and "
                      "says where." + (said.empty() ? std::string() : "\n" + said),
                      said.empty() ? PromptIcon::Information : PromptIcon::Warning);
    return true;
}

void ImportExportModel::RememberFile(const fs::path& file)
{
    m_recent[file.filename().string()] = file;
}
