#pragma once
// Signatures: named, ordered lists of log formats applied to a log as one,
// stored at Logs/Signatures/<name> with the texts "Comment", "FilterList"
// (full names each followed by ';') and "TimeFilters". Here: the rules of the
// signature dialog (which filters it offers, what Add and Remove move) and the
// validation and write of a definition (SaveSignature). GUI thread (the
// configuration database), messages through the installed Prompt.

#include <functional>
#include <string>
#include <vector>

inline constexpr const char* kAllTypes = "(ALL TYPES)";
inline constexpr const char* kNoType = "(NO TYPE)";
inline constexpr const char* kNoTypeAlias = "(NoType)";
inline constexpr size_t kFilterListLimit = 1919;

struct SignatureDefinition {
    std::string name;                 // at most 127 bytes
    std::vector<std::string> filters; // full names in priority order
    std::string comment;              // at most 255 bytes; empty is saved empty
    std::string timeFilter;           // at most 127 bytes
};

// The alias of a type of the dialog's combo: none for "(ALL TYPES)", "(NoType)"
// for "(NO TYPE)", else the type's AliasName (typeAlias).
std::string SignatureTypeAlias(const std::string& type, const std::function<std::string(const std::string&)>& typeAlias);

// The entries of the available list: every full name not among the chosen
// ones; with "(ALL TYPES)" the full names, else the own names of the type's alias.
std::vector<std::string> FilterChoices(const std::vector<std::string>& allNames, const std::vector<std::string>& chosen,
                                       const std::string& type, const std::string& alias);
// The full name that Add appends for an available entry.
std::string ChosenFullName(const std::string& entry, const std::string& type, const std::string& alias);
// What Remove puts back into the available list for a chosen full name under
// the selected type: the full name ("(ALL TYPES)"), the own name when the
// alias's type is the selected one, else nothing ("").
std::string ReturnedChoice(const std::string& fullName, const std::string& selectedType,
                           const std::function<std::string(const std::string&)>& aliasType);

// The stored FilterList text: each entry and ';', stopping before an entry
// once the text is longer than 1919 bytes.
std::string BuildFilterListText(const std::vector<std::string>& filters);
// The entries of a stored FilterList (read into 2048 bytes).
std::vector<std::string> ParseFilterListText(const std::string& text);

// Reads a stored signature (empty name when none).
SignatureDefinition LoadSignature(const std::string& name);
// Validates and writes the definition; true when the dialog may close.
// Messages: CheckNameField ("Signature name"), "Warning : A signature
// must have at least one filter", "Signature "%s" already exists. Please
// choose another name." (new, or an edit whose name is not exactly `editedName`
// while a signature has it in any case). Records Create or Modify under "Signatures"
// once written; a value refused or not written (its words said by the write) makes it
// false and is recorded once as the Create or Modify Attempt.
bool SaveSignature(const SignatureDefinition& definition, bool isNew, const std::string& editedName = {});

// The cells of a signature's row in the signatures view: its name, its comment and each filter of
// its FilterList as its own name (the part after "->", the whole entry without one), at most 64.
std::vector<std::string> SignatureRowCells(const std::string& name);
