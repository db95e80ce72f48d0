#pragma once
// One change a person makes through a view together with what its cascade takes along into
// the other trees (a rename or delete of an equipment, an equipment type, an alias, a log
// format, a collector, a gateway): written whole before anything of it is recorded.
//
// Its owner opens it (holding "godlock") before anything is touched:
//  - Writable() writes, as they are, the trees the cascade may change and the main file, so
//    that a file that cannot be written is found before anything changes: the owner then says
//    it (FailedFile) and changes nothing;
//  - while it is open, what is recorded on this thread through confAddHistory (the stores, the
//    cascades, the owner) is held, and the stores put nothing in the main file;
//  - Write() writes every tree of g_god that has a file of its own to that file (a file that
//    holds its text already is left alone), then puts them all in the main file in one write;
//    only then is what was held recorded, in its order, each entry once (confMergeHistory: an
//    entry the owner renamed and then saved, or a cascade changed in two steps, is one line). A
//    write that fails drops what was held: the owner says it and records its attempt.
// A change left open at its end is written then (a failure is said in general words).
// A change opened while another is open on the same thread is part of it: its Writable() and
// Write() do nothing but answer true, and the outer one writes and records.
// GUI thread (or any one thread at a time); changes of other threads are not held.

#include <filesystem>
#include <string>
#include <vector>

// The cascades found in the console: who owns them and which trees they may change.
enum class ConfCascade {
    EquipmentEdited,   // an equipment renamed (reference logs and collects follow) or edited
    EquipmentDeleted,  // its collects deleted, its reference logs "(UNDEFINED)"
    TypeEdited,        // an equipment type renamed (its equipments' links and its collects follow)
    AliasChanged,      // a type's alias changed: log formats, signatures, collects, queries follow
    TypeDeleted,       // its names take "(NoType)" in the same places, its collects "(NO TYPE)"
    FormatDeleted,     // signatures lose it (emptied ones deleted), collects get "(NO FILTER)"
    CollectorEdited,   // a collector renamed
    CollectorDeleted,  // the equipments and gateways assigned to it lose their link
    GatewayEdited,     // a gateway renamed (its equipments' links follow)
    GatewayDeleted,    // its equipments lose their link
};

struct ConfCascadeInfo {
    ConfCascade kind;
    const char* what;                  // for a person: "an equipment renamed", ...
    std::vector<const char*> trees;    // the top-level trees it may change
};
// Every cascade, in the order of the enumeration.
const std::vector<ConfCascadeInfo>& conf_Cascades();
const ConfCascadeInfo& conf_CascadeInfo(ConfCascade kind);

class ConfChange {
public:
    explicit ConfChange(ConfCascade kind);
    ~ConfChange();
    ConfChange(const ConfChange&) = delete;
    ConfChange& operator=(const ConfChange&) = delete;

    // True when the trees of the cascade and the main file could be written as they are (or
    // there are no files: no ConfigSet installed). False: FailedFile() names the file.
    bool Writable();
    // Writes the change and records what was held (see above); closes the change. False: nothing
    // held is recorded, FailedFile() names the file that could not be written.
    bool Write();
    // Ends the change before anything of it was made: nothing is written, and what was recorded
    // meanwhile (nothing of the change) is recorded at once.
    void Cancel();
    const std::filesystem::path& FailedFile() const { return m_failed; }

private:
    ConfCascade m_kind;
    bool m_outermost = false;
    bool m_open = false;
    std::filesystem::path m_failed;
};

// Writes the top-level trees `names` of g_god (empty: every one that has a file of its own) to
// their files (a file that holds a tree's text already is left alone), then puts those trees in
// the main file in one write. False when a file could not be written; `failed` then names it.
// True without a ConfigSet. Takes no lock.
bool conf_StoreTrees(const std::vector<const char*>& names, std::filesystem::path* failed = nullptr);
