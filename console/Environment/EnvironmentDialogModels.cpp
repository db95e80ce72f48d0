/*
 * Checks what is typed in the equipment, equipment type and gateway dialogs, then stores it in the
 * environment tree. The edit constructors load the stored values into an initial form, and Ok runs
 * the field checks, then the name and rights checks, then takes the EnvironmentWriteLock before it
 * writes anything. An edit the profile may make also opens a ConfChange, which spans the rename,
 * its cascades and the value writes until WriteChangeOrSay ends it, so the order of those steps
 * matters. m_name follows a successful rename, and the writes after it rely on that to reach the
 * renamed entry. A failed field check returns Stay with the field concerned.
 */
#include "console/Environment/EnvironmentDialogModels.h"

#include "console/Environment/EnvironmentLists.h"

#include "common/config/ConfAccess.h"
#include "common/config/ConfCascade.h"
#include "common/config/ConfChange.h"
#include "common/config/GodNode.h"
#include "common/platform/AsciiLowered.h"
#include "common/platform/Prompt.h"
#include "console/frame/SharedHelpers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace env {

namespace {

// The arguments are in the opposite order to promptMessage, which takes the caption first; this
// lets the caption default.
void Warn(const std::string& text, const std::string& caption = "Tessaron")
{
    promptMessage(caption, text, PromptIcon::Warning);
}

void Error(const std::string& text, const std::string& caption = "Tessaron")
{
    promptMessage(caption, text, PromptIcon::Error);
}

bool LessNoCase(const std::string& a, const std::string& b)
{
    // The cast to unsigned char makes bytes above 127 sort after the ASCII letters whether or not
    // plain char is signed on the platform.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(AsciiLower(x)) < static_cast<unsigned char>(AsciiLower(y));
    });
}

// The names the profile may see, without `except` (the entry being edited).
std::vector<std::string> OtherNames(const EnvironmentContext& context, const char* list, const std::string& except)
{
    std::vector<std::string> names = VisibleNames(context, list);
    // The comparison is exact, so only the edited entry itself drops out; another entry that
    // differs from it by case alone stays in the list and still counts as taken.
    names.erase(std::remove(names.begin(), names.end(), except), names.end());
    return names;
}

// The refusal of a name `list` holds already: "<kind> "<name>" already exists, ..." when the
// profile may see that entry; words that do not tell whether it exists when the profile may not
// (an entry hidden from it is never confirmed, nor overwritten).
void SayNameTaken(const EnvironmentContext& context, const char* list, const std::string& name,
                  const std::string& kind)
{
    if (ContainsNoCase(VisibleNames(context, list), name))
        Error(kind + " \"" + name + "\" already exists, please choose another name");
    else
        Error("The name \"" + name + "\" cannot be given to this " + AsciiLowered(kind) +
              ", please choose another name");
}

// True, after SayNameTaken, when `list` holds `name` already: among the names the profile may
// see other than `except` (without regard to case) or as an entry of exactly that name.
bool NameTaken(const EnvironmentContext& context, const char* list, const std::string& except,
               const std::string& name, const std::string& kind)
{
    // Leaving out `except` lets an entry change only the case of its own name: "fw1" to "FW1"
    // passes, unless an entry called exactly "FW1" exists. HasEntry covers the entries that
    // VisibleNames leaves out for this profile.
    if (!ContainsNoCase(OtherNames(context, list, except), name) && !HasEntry(context, list, name))
        return false;
    SayNameTaken(context, list, name, kind);
    return true;
}

// Removes the EquipType key of an equipment (an edit to "(NO TYPE)").
void DeleteTypeKey(const EnvironmentContext& context, const std::string& name)
{
    if (!context.tree)
        return;
    // The presence of the list and of the entry is tested with find_child and has_key first, so
    // get() is reached only for names known to exist.
    GodNode* list = context.Tree()->find_child(kEquipList);
    if (!list || !list->has_key(name))
        return;
    GodNode* t = context.Tree();
    GodNode& l = t->get(kEquipList);
    // A get() that hands back the node it was called on is taken as "not found". Without this test
    // and the one on the entry below, the key could be deleted from the wrong node.
    if (&l == t)
        return;
    GodNode& entry = l.get(name);
    if (&entry != &l && entry.has_key("EquipType"))
        entry.del_key("EquipType");
}

bool HasBlank(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// The decimal value of a port text of digits; 0 for an empty or a zero text.
bool PortIsZero(const std::string& port)
{
    // all_of is true for an empty range, which is what makes an empty text count as zero along
    // with "0" and "000"; "0514" does not, because of its other digits.
    return std::all_of(port.begin(), port.end(), [](char c) { return c == '0'; });
}

} // namespace

// ---- address field ------------------------------------------------------------------------

std::string AddressField::Text() const
{
    return FormatIPv4(value);
}

// Reads up to four dot-separated parts into one 32-bit value, first part highest. Missing or blank
// parts count as 0 without making the field invalid, so "10.1" gives 10.1.0.0. `empty` is cleared
// as soon as one part holds something, even something unreadable, so callers must test `empty`,
// `valid` and a zero value separately.
AddressField ParseAddressField(const std::string& typed)
{
    AddressField field;
    field.valid = true;
    std::vector<std::string> parts = SplitString(typed, ".");
    // A fifth part makes the field invalid, but the first four are still read so that the value
    // matches what they say.
    if (parts.size() > 4) {
        field.valid = false;
        parts.resize(4);
    }
    std::uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        std::string part = i < parts.size() ? parts[i] : std::string();
        part.erase(std::remove(part.begin(), part.end(), ' '), part.end());
        unsigned number = 0;
        if (!part.empty()) {
            field.empty = false;
            const auto r = std::from_chars(part.data(), part.data() + part.size(), number);
            // The whole part has to be a number from 0 to 255: "1a" stops before its end, "-1" is
            // no unsigned number and "256" is too large. Each becomes 0 and marks the field
            // invalid, while the remaining parts are still read.
            if (r.ec != std::errc() || r.ptr != part.data() + part.size() || number > 255) {
                field.valid = false;
                number = 0;
            }
        }
        value = (value << 8) | number;
    }
    field.value = value;
    return field;
}

// ---- equipment ----------------------------------------------------------------------------

EquipmentDialogModel::EquipmentDialogModel(const EnvironmentContext& context) : m_context(context)
{
    m_types = VisibleNames(context, kTypeList);
    // "No type" is added before the sort, so it takes its alphabetical place among the types; it
    // also guarantees that front() below has an element when the profile sees no type at all.
    m_types.push_back(kNoType);
    std::stable_sort(m_types.begin(), m_types.end(), LessNoCase);
    m_initial.type = m_types.front();
}

// Delegates to the constructor for a new equipment first, because the type list must be filled
// before the stored type can be looked up in it.
EquipmentDialogModel::EquipmentDialogModel(const EnvironmentContext& context, std::string name)
    : EquipmentDialogModel(context)
{
    m_edit = true;
    m_name = std::move(name);
    m_initial.name = m_name;
    std::string type = ReadValue(context, kEquipList, m_name, "EquipType");
    // A stored type that is missing from m_types is shown as kNoType, so the initial form holds
    // only a type that the list offers.
    m_initial.type = type.empty() || std::find(m_types.begin(), m_types.end(), type) == m_types.end()
                         ? std::string(kNoType) : type;
    const AddressField address = ParseAddressField(ReadValue(context, kEquipList, m_name, "IPAddr"));
    m_initial.address = address.empty ? std::string() : address.Text();
    // Kept in the form AddressField::Text() gives, not as stored, because OkEdit compares it with
    // another Text() result; a mere difference in spelling then does not count as a changed
    // address.
    m_startAddress = address.Text();
    m_initial.port = ReadValue(context, kEquipList, m_name, "PortNumber");
    m_initial.location = ReadValue(context, kEquipList, m_name, "Location");
    m_initial.comment = ReadValue(context, kEquipList, m_name, "Comment");
    m_iconPath = IconPathToUse(context, ReadValue(context, kEquipList, m_name, "IconFile"));
}

DialogOutcome EquipmentDialogModel::Ok(const EquipmentForm& form)
{
    return m_edit ? OkEdit(form) : OkNew(form);
}

// Creates the equipment in two stages: checks that can each send the user back to a field, then,
// under the lock, the writes. IPAddr is written first and decides the outcome: if it fails, only
// the attempt is recorded and no other value is written.
DialogOutcome EquipmentDialogModel::OkNew(const EquipmentForm& form)
{
    const std::string& name = form.name;
    if (name.empty()) {
        Warn("Please enter an equipment name");
        return DialogOutcome::Stay(FormField::Name);
    }
    if (!CheckNameField(name, "Equipment name"))
        return DialogOutcome::Stay(FormField::Name);
    // This looks at visible names without regard to case; the HasEntry test further down looks for
    // the exact name among the entries the profile cannot see too.
    if (ContainsNoCase(VisibleNames(m_context, kEquipList), name)) {
        Error("Equipment \"" + name + "\" already exists, please choose another name");
        return DialogOutcome::Stay(FormField::Name);
    }
    const AddressField address = ParseAddressField(form.address);
    if (address.empty) {
        Warn("Please enter an IP address");
        return DialogOutcome::Stay(FormField::Address);
    }
    if (!address.valid || address.value == 0) {
        Warn("Please enter a valid IP Address");
        return DialogOutcome::Stay(FormField::Address);
    }
    if (form.port.empty()) {
        Warn("Please enter a Syslog destination port");
        return DialogOutcome::Stay(FormField::Port);
    }
    // Entries the profile cannot see are never overwritten either.
    if (HasEntry(m_context, kEquipList, name)) {
        SayNameTaken(m_context, kEquipList, name, "Equipment");
        return DialogOutcome::Stay(FormField::Name);
    }
    // Taken only when the form has passed every check, so the messages about bad fields are never
    // shown while the lock is held. It is released when the method returns.
    EnvironmentWriteLock lock(m_context);
    if (!lock.owns())
        return DialogOutcome::Stay();
    const std::string ip = address.Text();
    if (!WriteValue(m_context, kEquipList, name, "IPAddr", ip)) {
        m_context.History(kCreateAttempt, kEquipList, name);
        return DialogOutcome::End(1);
    }
    m_name = name;
    // The host joins the status cache only after its address is stored, so a failed creation
    // leaves no host behind in it.
    m_context.AddHost(ip);
    m_context.History(kCreate, kEquipList, name);
    WriteValue(m_context, kEquipList, name, "PortNumber", form.port);
    WriteValue(m_context, kEquipList, name, "Location", form.location);
    WriteValue(m_context, kEquipList, name, "Comment", form.comment);
    WriteValue(m_context, kEquipList, name, "IconFile", IconPathToStore(m_context, m_iconPath));
    if (form.type != kNoType && WriteLink(m_context, kTypeList, form.type, kEquipList, name, "EquipType"))
        SaveTree(m_context);
    return DialogOutcome::End(1);
}

// Saves an existing equipment: field checks, rights, name, cascade check, lock, then the
// ConfChange with the rename ahead of the values. End(1) is also returned when the rights, the
// rename or the address write fails, so it says that the dialog ends, not that the edit was
// stored.
DialogOutcome EquipmentDialogModel::OkEdit(const EquipmentForm& form)
{
    const AddressField address = ParseAddressField(form.address);
    if (address.empty)
        return DialogOutcome::Stay(FormField::Address);
    if (!address.valid || address.value == 0) {
        Warn("Please enter a valid IP Address");
        return DialogOutcome::Stay(FormField::Address);
    }
    if (form.port.empty())
        return DialogOutcome::Stay(FormField::Port);
    if (form.name.empty()) {
        Warn("Please enter an Equipment name");
        return DialogOutcome::Stay(FormField::Name);
    }
    // Rights before anything is touched; the change is recorded once it is made.
    if (EntryLevel(m_context, kEquipList, m_name) < 2) {
        RefuseChange(m_context, kModifyAttempt, kEquipList, m_name);
        return DialogOutcome::End(1);
    }
    const bool renamed = form.name != m_name;
    if (renamed) {
        if (!CheckNameField(form.name, "Equipment name") ||
            NameTaken(m_context, kEquipList, m_name, form.name, "Equipment"))
            return DialogOutcome::Stay(FormField::Name);
    }
    // What the rename takes along is the profile's to change too, or nothing is changed.
    if (renamed && RefuseCascade(m_context, kModifyAttempt, kEquipList, m_name, "saved", [&] {
            conf_OnEnvironmentEntryMoved(kEquipList, m_name);
            conf_OnEquipmentRenamed(m_name, form.name);
        }))
        return DialogOutcome::End(0);
    EnvironmentWriteLock lock(m_context);
    if (!lock.owns())
        return DialogOutcome::Stay();
    // The rename takes the collects and reference logs on the equipment along: every file it
    // changes is written before any of it is recorded, and a file that cannot be written leaves
    // the equipment as it was (name, values and links) and what names it too.
    ConfChange change(ConfCascade::EquipmentEdited);
    // From here on, each way out must either cancel the change or pass through WriteChangeOrSay.
    // Testing first that the files can be written stops the edit before the rename has touched
    // anything.
    if (!ChangeWritableOrSay(m_context, change, kModifyAttempt, kEquipList, m_name))
        return DialogOutcome::End(0);
    if (renamed) {
        // The rename goes first because the value writes below address the entry by its new name.
        // When it fails there is nothing to keep, so the change is cancelled.
        if (!RenameEntry(m_context, kEquipList, m_name, form.name)) {
            change.Cancel();
            return DialogOutcome::End(1);
        }
        // Needs both names, so it must run while m_name still holds the old one; the assignment
        // after it then points the remaining writes at the renamed entry.
        conf_OnEquipmentRenamed(m_name, form.name);
        m_name = form.name;
    }
    const std::string ip = address.Text();
    if (!WriteValue(m_context, kEquipList, m_name, "IPAddr", ip)) {
        // What was changed (the rename) is written, then the attempt recorded.
        if (WriteChangeOrSay(m_context, change, kModifyAttempt, kEquipList, m_name))
            m_context.History(kModifyAttempt, kEquipList, m_name);
        return DialogOutcome::End(1);
    }
    WriteValue(m_context, kEquipList, m_name, "PortNumber", form.port);
    WriteValue(m_context, kEquipList, m_name, "Comment", form.comment);
    WriteValue(m_context, kEquipList, m_name, "Location", form.location);
    WriteValue(m_context, kEquipList, m_name, "IconFile", IconPathToStore(m_context, m_iconPath));
    // Choosing a type writes the link; choosing "no type" removes the EquipType key, so that
    // kNoType itself is never stored as if it were a type.
    if (form.type != kNoType)
        WriteLink(m_context, kTypeList, form.type, kEquipList, m_name, "EquipType");
    else
        DeleteTypeKey(m_context, m_name);
    // Held with what the change recorded (a rename said from what to what is the one line).
    m_context.History(kModify, kEquipList, m_name);
    // When the change cannot be written, the method leaves before the host cache is updated, so
    // the cache keeps the address that is still stored.
    if (!WriteChangeOrSay(m_context, change, kModifyAttempt, kEquipList, m_name))
        return DialogOutcome::End(0);
    // The cache follows the stored address only.
    if (ip != m_startAddress) {
        m_context.RemoveHost(m_startAddress);
        m_context.AddHost(ip);
    }
    return DialogOutcome::End(1);
}

// Applies the address and port checks without saving anything. Only the wording for a missing
// value depends on whether an equipment is being edited or created.
bool EquipmentDialogModel::CheckTest(const std::string& address, const std::string& port) const
{
    const AddressField field = ParseAddressField(address);
    if (port.empty() || field.empty) {
        if (m_edit)
            Error("Please Enter an Ip Address and a Port number first", "Error");
        else
            Warn("Please enter an IP address and a Syslog destination port");
        return false;
    }
    if (!field.valid || field.value == 0) {
        Warn("Please enter a valid IP Address");
        return false;
    }
    return true;
}

// Any answer other than 0 counts as reachable. PingHost gives 0 when the context has no ping hook,
// which therefore reads as not reachable.
void ShowPingResult(int answered)
{
    if (answered != 0)
        promptMessage("Equipment Ping Result", "The equipment is reachable", PromptIcon::None);
    else
        promptMessage("Equipment Ping Result", "The equipment is not reachable", PromptIcon::Error);
}

void TestEquipmentReachability(const EnvironmentContext& context, const std::string& address,
                               const std::string& port)
{
    if (address.empty() || port.empty()) {
        Error("Please Enter an Ip Address and a Port number first", "Error");
        return;
    }
    // Asks the status cache and sends no ping. Only state 1 is online, so the -1 of a context
    // without the hook is reported as offline. The address is looked up as typed, without going
    // through ParseAddressField.
    if (context.HostState(address) == 1)
        promptMessage("Equipment Ping Result", "The equipment is online", PromptIcon::None);
    else
        promptMessage("Equipment Ping Result", "The equipment is offline", PromptIcon::Error);
}

// ---- equipment types ------------------------------------------------------------------------

bool CheckAliasFree(const EnvironmentContext& context, const std::string& typeName, const std::string& alias)
{
    // The alias list maps an alias to the type that holds it. If "fw" is bound to "Firewall",
    // saving "Router" with "fw" is refused, while "Firewall" itself may keep it. An unbound alias
    // passes, and so does any alias when typeName is empty or there is no tree.
    const std::string bound = context.tree ? conf_GetPrivateProfileString(alias, "", "", kAliasList, *context.Tree())
                                           : std::string();
    if (!bound.empty() && !typeName.empty() && bound != typeName) {
        Error("Alias name already defined for another equipment type");
        return false;
    }
    return true;
}

EquipmentTypeDialogModel::EquipmentTypeDialogModel(const EnvironmentContext& context) : m_context(context) {}

// m_oldAlias remembers the alias as stored when the dialog opened. OkEdit compares the form with
// it to decide whether the alias changed and which alias entry to remove.
EquipmentTypeDialogModel::EquipmentTypeDialogModel(const EnvironmentContext& context, std::string name)
    : m_context(context), m_edit(true), m_name(std::move(name))
{
    m_oldAlias = ReadValue(context, kTypeList, m_name, "AliasName");
    m_initial.name = m_name;
    m_initial.function = ReadValue(context, kTypeList, m_name, "Function");
    m_initial.alias = m_oldAlias;
    m_initial.iconPath = IconPathToUse(context, ReadValue(context, kTypeList, m_name, "IconFile"));
}

DialogOutcome EquipmentTypeDialogModel::Ok(const TypeForm& form)
{
    return m_edit ? OkEdit(form) : OkNew(form);
}

// Creates a type together with its alias. The Function value is written first and plays the part
// IPAddr plays for an equipment: if it fails, the attempt is recorded and neither the icon nor the
// alias is written.
DialogOutcome EquipmentTypeDialogModel::OkNew(const TypeForm& form)
{
    if (form.name.empty()) {
        Warn("Please enter an equipment type name");
        return DialogOutcome::Stay(FormField::Name);
    }
    if (!CheckNameField(form.name, "Equipment type name"))
        return DialogOutcome::Stay(FormField::Name);
    if (form.alias.empty()) {
        Warn("Please enter an alias name");
        return DialogOutcome::Stay(FormField::Alias);
    }
    if (!CheckNameField(form.alias, "Alias name"))
        return DialogOutcome::Stay(FormField::Alias);
    if (!CheckAliasFree(m_context, form.name, form.alias))
        return DialogOutcome::Stay(FormField::Alias);
    if (HasBlank(form.alias)) {
        Error("Please no blank in alias name");
        return DialogOutcome::Stay(FormField::Alias);
    }
    if (form.alias.size() > kMaxAliasLength) {
        Error("Alias name is limited to 12 characters");
        return DialogOutcome::Stay(FormField::Alias);
    }
    // The excluded name is empty because no entry is being edited, so every visible name counts.
    if (NameTaken(m_context, kTypeList, {}, form.name, "Equipment Type"))
        return DialogOutcome::Stay(FormField::Name);
    EnvironmentWriteLock lock(m_context);
    if (!lock.owns())
        return DialogOutcome::Stay();
    if (!WriteValue(m_context, kTypeList, form.name, "Function", form.function)) {
        m_context.History(kCreateAttempt, kTypeList, form.name);
        return DialogOutcome::End(1);
    }
    m_name = form.name;
    WriteValue(m_context, kTypeList, m_name, "IconFile", IconPathToStore(m_context, form.iconPath));
    // The && keeps the order: the alias is linked to the type only once AliasName is stored on it,
    // and the tree is saved only if both succeed.
    if (WriteValue(m_context, kTypeList, m_name, "AliasName", form.alias) &&
        WriteLink(m_context, kTypeList, m_name, kAliasList, form.alias, ""))
        SaveTree(m_context);
    m_context.History(kCreate, kTypeList, m_name);
    return DialogOutcome::End(1);
}

// Works like the equipment edit, with two names that may change independently: the type's own and
// its alias. The new name is handled first, and the alias is then written to the entry under that
// name.
DialogOutcome EquipmentTypeDialogModel::OkEdit(const TypeForm& form)
{
    if (form.alias.empty()) {
        Error("Please enter Alias name");
        return DialogOutcome::Stay(FormField::Alias);
    }
    if (!CheckNameField(form.alias, "Alias name"))
        return DialogOutcome::Stay(FormField::Alias);
    if (HasBlank(form.alias)) {
        Error("Please no blank in alias name", "Alias name");
        return DialogOutcome::Stay(FormField::Alias);
    }
    if (form.alias.size() > kMaxAliasLength) {
        Error("Alias name is limited to 12 characters");
        return DialogOutcome::Stay(FormField::Alias);
    }
    if (form.name.empty()) {
        Warn("Please enter an Equipment Type name");
        return DialogOutcome::Stay(FormField::Name);
    }
    // The alias may stay bound to the type being edited, whatever its new name.
    if (!CheckAliasFree(m_context, m_name, form.alias))
        return DialogOutcome::Stay(FormField::Alias);
    // Rights before anything is touched; the change is recorded once it is made.
    if (EntryLevel(m_context, kTypeList, m_name) < 2) {
        RefuseChange(m_context, kModifyAttempt, kTypeList, m_name);
        return DialogOutcome::End(0);
    }
    const bool renamed = form.name != m_name;
    if (renamed) {
        if (!CheckNameField(form.name, "Equipment type name") ||
            NameTaken(m_context, kTypeList, m_name, form.name, "Equipment Type"))
            return DialogOutcome::Stay(FormField::Name);
    }
    // What the rename and the new alias take along is the profile's to change too, or nothing is
    // changed.
    if ((renamed || form.alias != m_oldAlias) &&
        RefuseCascade(m_context, kModifyAttempt, kTypeList, m_name, "saved", [&] {
            if (renamed) {
                conf_OnEnvironmentEntryMoved(kTypeList, m_name);
                conf_OnEquipTypeNameChanged(m_name, form.name);
            }
            if (!m_oldAlias.empty())
                conf_OnAliasRenamed(m_oldAlias, form.alias);
        }))
        return DialogOutcome::End(0);
    EnvironmentWriteLock lock(m_context);
    if (!lock.owns())
        return DialogOutcome::Stay();
    // A new alias renames the type in the log formats, signatures, collects and queries: every
    // file the change takes along is written before any of it is recorded, and a file that
    // cannot be written leaves the type as it was (name, alias and links).
    ConfChange change(form.alias != m_oldAlias ? ConfCascade::AliasChanged : ConfCascade::TypeEdited);
    // The kind of change depends on the alias alone: a rename that keeps the alias is a TypeEdited
    // change, not an AliasChanged one.
    if (!ChangeWritableOrSay(m_context, change, kModifyAttempt, kTypeList, m_name))
        return DialogOutcome::End(0);
    if (renamed) {
        if (!RenameEntry(m_context, kTypeList, m_name, form.name)) {
            change.Cancel();
            return DialogOutcome::End(0);
        }
        conf_OnEquipTypeNameChanged(m_name, form.name);
        m_name = form.name;
    }
    // The old alias goes only once the new one is stored.
    if (!WriteValue(m_context, kTypeList, m_name, "AliasName", form.alias)) {
        WriteChangeOrSay(m_context, change, kModifyAttempt, kTypeList, m_name);
        return DialogOutcome::End(0);
    }
    // Deletes the old alias only if there was one, it differs from the new one and its entry still
    // exists. Going from "FW" to "FWALL" removes "FW" here, and the next line binds "FWALL" to the
    // type; an unchanged alias is only bound again, under the type's current name.
    if (!m_oldAlias.empty() && m_oldAlias != form.alias && HasEntry(m_context, kAliasList, m_oldAlias))
        conf_DeleteListItem(m_oldAlias.c_str(), kAliasList, *m_context.Tree(), m_context.file);
    WriteLink(m_context, kTypeList, m_name, kAliasList, form.alias, "");
    // The entry also carries its own name as a value, which has to be rewritten after a rename or
    // it would keep the old one.
    WriteValue(m_context, kTypeList, m_name, "name", m_name);
    WriteValue(m_context, kTypeList, m_name, "IconFile", IconPathToStore(m_context, form.iconPath));
    WriteValue(m_context, kTypeList, m_name, "Function", form.function);
    // Is given the old alias but not the new one, so keep it after the AliasName write. It must
    // also stay ahead of WriteChangeOrSay for its effects to be part of the change.
    if (form.alias != m_oldAlias)
        conf_OnEquipTypeRenamed(m_name, m_oldAlias);
    // Held with what the change recorded (a rename said from what to what is the one line).
    m_context.History(kModify, kTypeList, m_name);
    if (!WriteChangeOrSay(m_context, change, kModifyAttempt, kTypeList, m_name))
        return DialogOutcome::End(0);
    return DialogOutcome::End(1);
}

// ---- gateways -------------------------------------------------------------------------------

GatewayDialogModel::GatewayDialogModel(const EnvironmentContext& context) : m_context(context) {}

// The address is loaded as stored, without the parsing the equipment dialog applies; it is put in
// standard form only when Ok writes it.
GatewayDialogModel::GatewayDialogModel(const EnvironmentContext& context, std::string name)
    : m_context(context), m_edit(true), m_name(std::move(name))
{
    m_initial.name = m_name;
    m_initial.address = ReadValue(context, kGatewayList, m_name, "IPAddr");
    m_initial.port = ReadValue(context, kGatewayList, m_name, "Port");
    m_initial.comment = ReadValue(context, kGatewayList, m_name, "Comment");
    m_initial.location = ReadValue(context, kGatewayList, m_name, "Location");
}

// Serves both creation and edit, told apart by m_edit. Without level 2 on the gateway, an edit
// skips the cascade check and the ConfChange, and ends up recorded as a modify attempt.
DialogOutcome GatewayDialogModel::Ok(const GatewayForm& form)
{
    if (form.name.empty()) {
        promptMessage("Tessaron", "Please enter a Gateway name");
        return DialogOutcome::Stay(FormField::Name);
    }
    const AddressField address = ParseAddressField(form.address);
    if (address.empty || !address.valid || address.value == 0) {
        promptMessage("Tessaron", "Please enter an IP Address");
        return DialogOutcome::Stay(FormField::Address);
    }
    if (PortIsZero(form.port)) {
        promptMessage("Tessaron", "Please enter a Syslog Destination Port");
        return DialogOutcome::Stay(FormField::Port);
    }
    if (!CheckNameField(form.name, "Gateway name"))
        return DialogOutcome::Stay(FormField::Name);
    const bool renamed = m_edit && form.name != m_name;
    // An edit that keeps its name must skip this test, since the gateway would otherwise be found
    // as its own duplicate.
    if ((!m_edit || renamed) && HasEntry(m_context, kGatewayList, form.name)) {
        SayNameTaken(m_context, kGatewayList, form.name, "Gateway");
        return DialogOutcome::Stay(FormField::Name);
    }
    // The equipments whose links a rename takes along are the profile's to change too.
    if (renamed && EntryLevel(m_context, kGatewayList, m_name) == 2 &&
        RefuseCascade(m_context, kModifyAttempt, kGatewayList, m_name, "saved",
                      [&] { conf_OnEnvironmentEntryMoved(kGatewayList, m_name); }))
        return DialogOutcome::End(0);
    EnvironmentWriteLock lock(m_context);
    if (!lock.owns())
        return DialogOutcome::Stay();
    // An edit (a rename takes the links of its equipments along) is written whole before any of
    // it is recorded; a file that cannot be written leaves the gateway as it was (or makes none).
    std::optional<ConfChange> change;
    // `change` stays empty for a new gateway and for an edit without level 2, which is why each
    // later use tests it first.
    if (m_edit && EntryLevel(m_context, kGatewayList, m_name) == 2) {
        change.emplace(ConfCascade::GatewayEdited);
        if (!ChangeWritableOrSay(m_context, *change, kModifyAttempt, kGatewayList, m_name))
            return DialogOutcome::End(0);
    }
    const std::string opened = m_name;
    bool moved = false;
    if (renamed) {
        if (!RenameEntry(m_context, kGatewayList, m_name, form.name)) {
            if (change)
                change->Cancel();
            m_context.History(kModifyAttempt, kGatewayList, form.name);
            return DialogOutcome::End(1);
        }
        m_name = form.name;
        moved = true;
    }
    // Bound after the rename, so an edit writes to the new name. A new gateway uses the form's
    // name, because m_name is not set until the values have been written.
    const std::string& target = m_edit ? m_name : form.name;
    // Each value is written in turn; the first that cannot be written (said by the write) ends it.
    bool written = WriteValue(m_context, kGatewayList, target, "IPAddr", address.Text()) &&
                   WriteValue(m_context, kGatewayList, target, "Port", form.port) &&
                   WriteValue(m_context, kGatewayList, target, "Comment", form.comment) &&
                   WriteValue(m_context, kGatewayList, target, "Location", form.location);
    // Runs even when one of the values failed, so that a rename and the values written before the
    // failure are not left pending. If it fails, the history lines below are skipped.
    if (change && !WriteChangeOrSay(m_context, *change, kModifyAttempt, kGatewayList, target))
        return DialogOutcome::End(0);
    if (!m_edit) {
        m_name = form.name;
        // A creation is recorded as done only if all four values were written and the profile has
        // level 2 on the gateway list; otherwise it is recorded as an attempt.
        m_context.History(written && ListLevel(m_context, kGatewayList) == 2 ? kCreate : kCreateAttempt,
                          kGatewayList, form.name);
    } else if (written && EntryLevel(m_context, kGatewayList, form.name) == 2) {
        if (!moved)  // a rename recorded its own Modify
            m_context.History(kModify, kGatewayList, opened);
    } else {
        m_context.History(kModifyAttempt, kGatewayList, form.name);
    }
    return DialogOutcome::End(1);
}

} // namespace env
