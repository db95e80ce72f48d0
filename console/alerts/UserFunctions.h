#pragma once
// User functions: named formulas kept under alert/functions/<name> ("comment"
// and the token list "fun"), the rules by which a formula is written token by
// token, the name check shared by alert entries, and the save and delete of
// stored functions with their rights, "godlock" and the alert file.
// FunctionFormula is a plain value (not thread-safe); the store functions
// take "godlock" themselves for each change and never ask questions.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class GodNode;
class SyncObject;

// The kinds of a formula's tokens ("type").
enum FunctionTokenKind : int32_t {
    FTK_PLUS = 0,
    FTK_MINUS = 1,
    FTK_DIVIDE = 2,
    FTK_MULTIPLY = 3,
    FTK_OPEN = 4,
    FTK_CLOSE = 5,
    FTK_ARGUMENT = 6,
    FTK_VALUE = 7,
    FTK_FUNCTION = 8,
};

struct FunctionToken {
    int32_t type = 0;
    std::string value;  // operator or parenthesis, function name, or the typed operand
    std::string extra;  // "Integer" or "String" for operands; empty otherwise
};

// "Average", "Count", "Length", "Max", "Min", "Root", "Square", "Sum" (sorted).
const std::vector<std::string>& PredefinedFunctionNames();

// A formula being written. Each entry returns the refusal message, or an
// empty string when the token was appended (a refusal leaves it unchanged).
class FunctionFormula {
public:
    std::string AddFunction(const std::string& name);
    // `kind` is FTK_ARGUMENT or FTK_VALUE; the text is taken as it stands.
    std::string AddOperand(int32_t kind, const std::string& text, const std::string& type);
    // `kind` is one of FTK_PLUS .. FTK_MULTIPLY.
    std::string AddOperator(int32_t kind);
    std::string Open();
    std::string Close();
    // Drops the last token and undoes its effect on the open count.
    void Remove();
    void Clear();
    // Appends a stored token as it stands (loading); the open count is left alone.
    void Load(const FunctionToken& token);

    const std::vector<FunctionToken>& Tokens() const { return m_tokens; }
    const std::string& Text() const { return m_text; }
    int32_t LastKind() const { return m_lastKind; }
    int OpenCount() const { return m_open; }

private:
    void Append(int32_t kind, std::string value, std::string extra);

    std::vector<FunctionToken> m_tokens;
    std::string m_text;
    int32_t m_lastKind = 0;
    int m_open = 0;
};

// Blanks trimmed from both ends.
std::string TrimBlanks(std::string_view text);
// The name check of a function: "" when valid, else "Please enter a name" or
// "Invalid character in Function name". The name is trimmed first.
std::string CheckFunctionNameMessage(std::string_view name);

// What the store works on.
struct UserFunctionContext {
    GodNode* root = nullptr;              // g_god; its user is the acting profile
    std::filesystem::path file;           // tsr_alert.gcf
    std::shared_ptr<SyncObject> lock;     // "godlock"; null: GodLock()
    std::chrono::milliseconds wait{5000}; // longest wait for the lock
    std::function<void(int action, const std::string& name)> history;  // module "functions"
};

inline constexpr const char* kConfigBusyMessage = "The configuration is in use, please try again";

struct UserFunctionRow {
    std::string name;
    std::string comment;
};

// Stored functions in name order (those the profile may read).
std::vector<UserFunctionRow> ListUserFunctions(const UserFunctionContext& context);
// Loads `name` into `comment` and `formula` (cleared first); false when it does not exist.
bool LoadUserFunction(const UserFunctionContext& context, const std::string& name, std::string& comment,
                      FunctionFormula& formula);

enum class FunctionChange { Done, BadName, Duplicate, Denied, Busy, WriteFailed, Missing };

struct FunctionChangeResult {
    FunctionChange outcome = FunctionChange::Done;
    std::string message;  // the message to show (empty for Done and Missing)
    // Done: the change is made and written (a failed write leaves everything as it was).
    bool Changed() const { return outcome == FunctionChange::Done; }
};

// Saves the formula under `name` (trimmed), replacing the entry when `editedName`
// is that name. Refusals change nothing. The tree "alert" is written (its file and the main
// file) before Create (new edited name) or Modify is recorded; WriteFailed: the write failed,
// the entry is as it was, one Create or Modify Attempt is recorded and the message names the file.
FunctionChangeResult SaveUserFunction(const UserFunctionContext& context, const std::string& editedName,
                                      const std::string& name, const std::string& comment,
                                      const FunctionFormula& formula);
// Deletes one function (level 2 on it), writes the tree "alert", then records Delete (a failed
// write puts it back, records one Delete Attempt and names the file).
// With `checkOnly` nothing is deleted: a refusal for want of rights comes back (and is
// recorded) as it would for the delete, Done when the delete would be allowed.
FunctionChangeResult DeleteUserFunction(const UserFunctionContext& context, const std::string& name,
                                        bool checkOnly = false);
// Deletes every function the profile may delete, recording Delete for each;
// the message names the rest. `removed` receives the deleted names. A profile that may not
// change the list of functions is refused before anything is deleted ("the functions", recorded
// once as Delete Attempt of "(all)"); with `checkOnly` only that refusal is looked for, so that
// a view refuses before its question (Done: the delete may go on).
FunctionChangeResult DeleteAllUserFunctions(const UserFunctionContext& context, std::vector<std::string>* removed,
                                            bool checkOnly = false);
