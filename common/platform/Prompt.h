#pragma once
// The questions and messages an engine must put to the user. Engines never
// open windows: they ask through the installed Prompt. The console installs
// one that shows modal message boxes on the GUI thread; tests install a
// ScriptedPrompt; without one, messages go to stderr and every question gets
// its default answer.
// Thread-safe: install once at start-up; ask() may be called from any thread
// (the installed implementation is responsible for reaching its GUI thread).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class PromptIcon { None, Information, Warning, Error, Question };

// Standard answers; a request with custom button labels answers with the
// index of the chosen label instead (see PromptRequest::buttons).
enum PromptAnswer : int {
    PROMPT_OK = 1,
    PROMPT_CANCEL = 2,
    PROMPT_YES = 6,
    PROMPT_NO = 7,
};

enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel, Custom };

struct PromptRequest {
    std::string caption;                 // "Tessaron", "Tessaron - Error", "Confirm Gateway Delete", ...
    std::string text;
    PromptIcon icon = PromptIcon::None;
    PromptButtons buttons = PromptButtons::Ok;
    std::vector<std::string> labels;     // Custom: the button texts, answer = index
    int defaultAnswer = PROMPT_OK;       // answer given when nobody can be asked
};

class Prompt {
public:
    virtual ~Prompt() = default;
    // Shows the message or question and returns the answer.
    virtual int ask(const PromptRequest& request) = 0;
    // Shows a message without waiting for the user (the notices of workers
    // that must not stop for the GUI). By default it is asked and the answer dropped.
    virtual void notice(const PromptRequest& request) { ask(request); }
    // Lets the user pick an existing file; nullopt when cancelled.
    virtual std::optional<std::string> chooseFile(const std::string& caption, const std::string& filter,
                                                  const std::string& startFolder)
    {
        (void)caption; (void)filter; (void)startFolder;
        return std::nullopt;
    }
    // Lets the user pick a folder; nullopt when cancelled.
    virtual std::optional<std::string> chooseFolder(const std::string& caption, const std::string& startFolder)
    {
        (void)caption; (void)startFolder;
        return std::nullopt;
    }
    // Lets the user name a file to write (its folder must exist); nullopt when cancelled.
    // `filter` as for chooseFile; `defaultSuffix` is added to a name typed without one.
    virtual std::optional<std::string> chooseSaveFile(const std::string& caption, const std::string& filter,
                                                      const std::string& startFolder, const std::string& defaultSuffix)
    {
        (void)caption; (void)filter; (void)startFolder; (void)defaultSuffix;
        return std::nullopt;
    }
    // Lets the user pick several existing files; empty when cancelled.
    virtual std::vector<std::string> chooseFiles(const std::string& caption, const std::string& filter,
                                                 const std::string& startFolder)
    {
        (void)caption; (void)filter; (void)startFolder;
        return {};
    }
};

// The installed prompt (never null: a stderr prompt until one is installed).
Prompt& currentPrompt();
// Installs `prompt` (not owned; null restores the stderr prompt). Returns the previous one.
Prompt* installPrompt(Prompt* prompt);
// Installs `prompt` for the calling thread only, ahead of the process-wide one (a worker that
// must not ask anybody collects the messages itself); null removes it. Returns the previous one.
Prompt* installThreadPrompt(Prompt* prompt);

// Shorthands.
int promptMessage(const std::string& caption, const std::string& text, PromptIcon icon = PromptIcon::None);
// A message through Prompt::notice: returns at once.
void promptNotice(const std::string& caption, const std::string& text, PromptIcon icon = PromptIcon::None);
int promptQuestion(const std::string& caption, const std::string& text, PromptButtons buttons,
                   int defaultAnswer, PromptIcon icon = PromptIcon::Question);

// A prompt for tests: answers from a queue and records every request.
class ScriptedPrompt : public Prompt {
public:
    std::vector<int> answers;                        // consumed front to back; empty: default answer
    std::vector<std::optional<std::string>> files;   // answers of chooseFile, consumed front to back
    std::vector<PromptRequest> asked;                // every request, in order
    std::vector<std::vector<std::string>> fileLists; // answers of chooseFiles, consumed front to back
    // chooseFolder and chooseSaveFile answer from `files` too.

    int ask(const PromptRequest& request) override;
    // Recorded in `asked` too; consumes no answer. Thread-safe against other notices.
    void notice(const PromptRequest& request) override;
    std::optional<std::string> chooseFile(const std::string& caption, const std::string& filter,
                                          const std::string& startFolder) override;
    std::optional<std::string> chooseFolder(const std::string& caption, const std::string& startFolder) override;
    std::optional<std::string> chooseSaveFile(const std::string& caption, const std::string& filter,
                                              const std::string& startFolder, const std::string& defaultSuffix) override;
    std::vector<std::string> chooseFiles(const std::string& caption, const std::string& filter,
                                         const std::string& startFolder) override;
};

// Installs a prompt for the lifetime of the guard (tests).
class PromptGuard {
public:
    explicit PromptGuard(Prompt& prompt) : m_previous(installPrompt(&prompt)) {}
    ~PromptGuard() { installPrompt(m_previous); }
    PromptGuard(const PromptGuard&) = delete;
    PromptGuard& operator=(const PromptGuard&) = delete;
private:
    Prompt* m_previous;
};
