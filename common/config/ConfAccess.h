#pragma once
// INI-style access to the configuration trees: a tree and a list name stand
// where an INI file would, a section (an item of the list), a key and an
// optional subkey address a value. Reads fill a caller's buffer with
// NUL-terminated 8-bit text and never write past its size; writes run the
// guarded operations as the tree's acting user and then save the tree.
//
// Plain functions without state, run on the caller's thread; they take no
// lock (threads other than the GUI thread hold "godlock" around them).
// Messages go through the installed Prompt with the caption "Tessaron";
// history entries and the current profile through the ConfigHooks.
//
// Value text of a node: a link gives its target's key; a str its text; an smp
// with a str child "name" that text; anything else the empty text.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

class GodNode;

// ---- reads into caller buffers ------------------------------------------------

// The value text of tree/name/section[/key[/subkey]] in `buffer` (NUL-terminated, at most
// `size` bytes written). `key` and `subkey` may be null (absent). Nothing is created in the
// tree. Returns the length copied; 0 when nothing was found or the text is empty. A text that
// does not fit (length + 1 > size) is reported ("Memory Error in
// conf_GetPrivateProfileString(...)") and cut to size - 1 bytes.
int conf_GetPrivateProfileString(const char* section, const char* key, const char* subkey, char* buffer,
                                 std::size_t size, const char* name, GodNode& tree);

// The keys of tree/section that give the current profile level 1 or more, in key order,
// as a section list: the keys joined by ';', then two NUL bytes ("a;c\0\0"). Returns the count
// of the list (the bytes before the final NUL: the joined keys plus 1); 0 when no key is
// listed (empty text) or when the list does not fit. The list is copied only when one byte is
// left after its final NUL (count + 2 <= size), so that the entry-list walker (FirstListEntry)
// can mark the end; otherwise "Memory Error in conf_GetPrivateProfileSection() -> ..." is
// reported and the buffer is left as it was.
int conf_GetPrivateProfileSection(const char* section, char* buffer, std::size_t size, GodNode& tree);

// The names of the entries of g_god's Logs/Filters joined by ';' (entry i > 0 preceded by ';'
// even when entry 0 was left out): the names of the entries the acting user may pass into
// (level 1 or more on the entry and its Name, as the other lists list their keys, so View
// reaches them as Modify does); names that are not text or begin with '#' are left out. Logs/Filters is created as an empty vec when
// missing and allowed. Returns the length copied; a list that does not fit is reported
// ("Memory Error in conf_getFilterList() -> ...") and cut.
int conf_getFilterList(char* buffer, std::size_t size);

// The number of graphs declared on the fields of a log-format node (the children of every
// Data/i/Graph added up).
int conf_CountFilterGraphs(const GodNode& filter);

// ---- writes -------------------------------------------------------------------

// Writes by guarded access as the tree's acting user, then saves the whole tree with rights:
//  - value given: tree/name/section/key receives `value` (key null counts as "");
//  - value null: tree/name/section itself receives the key argument as its text.
// The section is used as one key, also when it holds a '.' (an equipment "fw1.corp").
// `file` empty means conf_DefaultTreeFile(tree) (the tree's own file for a top-level tree of
// g_god, tsr_job.gcf otherwise). A refused write shows the message of the guarded operation
// and returns false, the tree and the files unchanged. False as well when the tree changed
// but its file could not be written (no message).
bool conf_WritePrivateProfileString(const char* section, const char* key, const char* value, const char* name,
                                    GodNode& tree, const std::filesystem::path& file = {});
bool conf_WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                                    const std::string& name, GodNode& tree, const std::filesystem::path& file = {});

// The same write for a sub-section of the form "<group>.<n>" (the sub-sections of signatures,
// "sig.3"): the section is split at its first '.', so "sig.3" addresses name/sig/sig.3/key;
// a null value counts as "". A section without '.' is written as by
// conf_WritePrivateProfileString.
bool conf_WriteDottedProfileString(const char* section, const char* key, const char* value, const char* name,
                                   GodNode& tree, const std::filesystem::path& file = {});

// ---- deletion -----------------------------------------------------------------

// The list marker that stands for "Job_List" (no history entry for a successful delete).
inline constexpr int CONF_JOB_LIST_MARKER = -1;

// Whether the current profile is refused the deletion of tree/list/item for want of rights
// (level 2 on the item, level 1 on the way to it); when it is, records Delete Attempt (module
// key `list`, the item) and shows conf_RefusalText naming the item. Callers that ask for a
// confirmation call it first, so that a refusal comes before the question. A missing item is
// not refused here.
bool conf_RefuseDeleteListItem(const char* item, const char* list, GodNode& tree);

// Deletes tree/list/item when the current profile has level 2 on it: records Delete (module
// key `list`, the item), deletes every node that refers to the item, the item itself, and saves
// the tree (`file` as for the writes). Otherwise refuses as conf_RefuseDeleteListItem. A
// missing item shows "%s: does not exist". Returns true when deleted and saved.
bool conf_DeleteListItem(const char* item, const char* list, GodNode& tree, const std::filesystem::path& file = {});
// The same for the marker CONF_JOB_LIST_MARKER (any other marker: false, nothing done).
bool conf_DeleteListItem(const char* item, int listMarker, GodNode& tree, const std::filesystem::path& file = {});

// ---- argument orders of the environment dialogs, the profile dialog and the signature view ----

int confcb_GetPrivateProfileString(GodNode& tree, const char* name, const char* section, const char* key,
                                   const char* subkey, char* buffer, std::size_t size);
int confcb_GetPrivateProfileSection(GodNode& tree, const char* section, char* buffer, std::size_t size);
// Saves to the tree's own file (see conf_DefaultTreeFile), so that the environment or the
// Logs tree never lands in the process tree's file.
bool confcb_WritePrivateProfileString(GodNode& tree, const char* name, const char* section, const char* key,
                                      const char* value);
// Deletes from `tree` and saves it to its own file (tsr_equip.gcf for the environment tree).
bool confcb_DeleteListItem(GodNode& tree, const char* list, const char* item);

// Makes g_god/tree/section/key[/subkey] (subkey may be null) a link to
// g_god/targetTree/targetList/targetItem, all by guarded access as g_god's acting user:
// the old node at that place is deleted first, the target item is created empty when
// missing and allowed. Nothing is linked when an access on the way is refused or the link
// would be invalid (returns false). Nothing is written to disk.
bool confcb_WritePrivateProfileLink(const char* targetTree, const char* targetList, const char* targetItem,
                                    const char* tree, const char* section, const char* key, const char* subkey);

// ---- string forms -------------------------------------------------------------

// The value text of tree/name/section[/key[/subkey]]; an empty key or subkey is absent.
std::string conf_GetPrivateProfileString(const std::string& section, const std::string& key,
                                         const std::string& subkey, const std::string& name, GodNode& tree);
// The keys that conf_GetPrivateProfileSection would list, without any size limit.
std::vector<std::string> conf_GetPrivateProfileSection(const std::string& section, GodNode& tree);
// The text that conf_getFilterList would copy, without any size limit.
std::string conf_getFilterList();

// The value text of a node (see above).
std::string conf_ValueText(const GodNode& node);
