#pragma once
// What the writers of the configuration files share: what the running console knows each file as
// (a file that holds other bytes now was changed by somebody else), the clean load of a file, the
// file the last write of a thread could not write, and the main file's put of trees that the
// stores call. Internal to the configuration store.

#include "common/config/GodNode.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace confdetail {

// ---- what the console last read from or wrote to each file (KnownFiles.cpp) ----
std::pair<std::size_t, std::size_t> SignatureOf(std::string_view bytes);
void NoteKnown(const std::filesystem::path& file, std::string_view bytes);
// Whether `current`, the bytes of `file` now, are other than what the console last read or wrote
// there; false when it has not read or written the file in this run.
bool ChangedSinceKnown(const std::filesystem::path& file, std::string_view current);
void ForgetKnown();
// What is said of a file changed on disk that was kept as `kept` before it is written over.
std::string ChangedFileNotice(const std::filesystem::path& file, const std::filesystem::path& kept);

// ---- kept copies (KeptCopies.cpp) ----
// The damaged copies of `file` there are now ("<file>.damaged", ".damaged.2", ...).
std::vector<std::filesystem::path> KeptCopies(const std::filesystem::path& file);

// ---- loading (ConfigLoad.cpp) ----
// Loads a file into the cleared tree; anything short of a clean read leaves it empty and puts in
// `reason` what the reader said, for the user. Only regular files are read.
bool load_clean(const std::filesystem::path& file, GodNode& tree, std::string* reason = nullptr);
bool FileLoadsWhole(const std::filesystem::path& file);

// ---- the file the last write on this thread could not write (ConfigSet.cpp) ----
std::filesystem::path& FailedFile();

// ---- the main file's put of trees (ConfigMainFile.cpp) ----
enum class MainFilePut { Written, Unchanged, NoMainFile, Failed };
MainFilePut PutTreesInMainFile(const std::vector<const GodNode*>& trees, const GodNode::Rights* rootRights = nullptr);
// A top-level tree of g_god that has a file of its own: what its store writes goes to the main
// file too.
bool IsStoredTree(const GodNode& node);
// The store's write of `trees` into the main file: false when it cannot be written. While a
// change is open on this thread (ConfChange) the main file is left to it.
bool StoreTreesInMainFile(const std::vector<const GodNode*>& trees, const GodNode::Rights* rootRights = nullptr);

}  // namespace confdetail
