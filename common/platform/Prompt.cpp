/*
 * Sends messages, questions and file choices to the prompt in charge: the calling thread's own,
 * else the process-wide one, else a fallback that prints to stderr. Installed prompts are held as
 * plain pointers and not deleted here, so each must outlive its installation. ScriptedPrompt
 * replays prepared answers and records the messages and questions it was given. Chosen input files
 * also go through InputFileRefusal before the caller gets them.
 */
#include "common/platform/Prompt.h"

#include "common/platform/InputFiles.h"

#include <mutex>

#include <atomic>
#include <cstdio>

namespace {

// Waits for nobody: the request's defaultAnswer decides, so callers should choose one that suits
// an unattended run.
class StderrPrompt : public Prompt {
public:
    int ask(const PromptRequest& request) override
    {
        std::fprintf(stderr, "[%s] %s\n", request.caption.c_str(), request.text.c_str());
        return request.defaultAnswer;
    }
};

StderrPrompt g_stderrPrompt;
// The exchange in installPrompt releases and the load in currentPrompt acquires, so a thread that
// sees the pointer also sees the finished object behind it.
std::atomic<Prompt*> g_prompt{nullptr};

} // namespace

namespace {
// Each thread has its own copy, null at first, so a new thread does not inherit the prompt of the
// one that started it.
thread_local Prompt* t_threadPrompt = nullptr;
}

// Returns the earlier prompt so that the caller can put it back, which allows nesting. Null
// returns the thread to the process-wide prompt.
Prompt* installThreadPrompt(Prompt* prompt)
{
    Prompt* previous = t_threadPrompt;
    t_threadPrompt = prompt;
    return previous;
}

Prompt& currentPrompt()
{
    if (t_threadPrompt)
        return *t_threadPrompt;
    Prompt* p = g_prompt.load(std::memory_order_acquire);
    return p ? *p : g_stderrPrompt;
}

Prompt* installPrompt(Prompt* prompt)
{
    return g_prompt.exchange(prompt, std::memory_order_acq_rel);
}

int promptMessage(const std::string& caption, const std::string& text, PromptIcon icon)
{
    PromptRequest r;
    r.caption = caption;
    r.text = text;
    r.icon = icon;
    r.buttons = PromptButtons::Ok;
    r.defaultAnswer = PROMPT_OK;
    return currentPrompt().ask(r);
}

int promptQuestion(const std::string& caption, const std::string& text, PromptButtons buttons,
                   int defaultAnswer, PromptIcon icon)
{
    PromptRequest r;
    r.caption = caption;
    r.text = text;
    r.icon = icon;
    r.buttons = buttons;
    r.defaultAnswer = defaultAnswer;
    return currentPrompt().ask(r);
}

// Goes through notice() rather than ask(), so there is no answer to hand back.
void promptNotice(const std::string& caption, const std::string& text, PromptIcon icon)
{
    PromptRequest r;
    r.caption = caption;
    r.text = text;
    r.icon = icon;
    r.buttons = PromptButtons::Ok;
    r.defaultAnswer = PROMPT_OK;
    currentPrompt().notice(r);
}

void ScriptedPrompt::notice(const PromptRequest& request)
{
    // One lock shared by all ScriptedPrompt objects; notices from several threads are appended one
    // at a time.
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    asked.push_back(request);
}

int ScriptedPrompt::ask(const PromptRequest& request)
{
    asked.push_back(request);
    // Answers are used front to back; once they run out, questions get their own default.
    if (answers.empty())
        return request.defaultAnswer;
    int a = answers.front();
    answers.erase(answers.begin());
    return a;
}

// The arguments are ignored. Folder and save choices draw from this same queue, so files must be
// listed in the order of the calls; chooseFiles has its own queue, fileLists.
std::optional<std::string> ScriptedPrompt::chooseFile(const std::string&, const std::string&, const std::string&)
{
    if (files.empty())
        return std::nullopt;
    auto f = files.front();
    files.erase(files.begin());
    return f;
}

std::optional<std::string> ScriptedPrompt::chooseFolder(const std::string& caption, const std::string& startFolder)
{
    return chooseFile(caption, std::string(), startFolder);
}

std::optional<std::string> ScriptedPrompt::chooseSaveFile(const std::string& caption, const std::string& filter,
                                                          const std::string& startFolder, const std::string&)
{
    return chooseFile(caption, filter, startFolder);
}

std::vector<std::string> ScriptedPrompt::chooseFiles(const std::string&, const std::string&, const std::string&)
{
    if (fileLists.empty())
        return {};
    auto list = fileLists.front();
    fileLists.erase(fileLists.begin());
    return list;
}

bool promptInputRefusal(const std::string& refusal)
{
    if (refusal.empty())
        return false;
    promptMessage("Tessaron", refusal, PromptIcon::Warning);
    return true;
}

std::optional<std::string> promptChooseInputFile(const std::string& caption, const std::string& filter,
                                                 const std::string& startFolder)
{
    std::optional<std::string> chosen = currentPrompt().chooseFile(caption, filter, startFolder);
    // An empty path skips the check. For a refused one the warning has been shown by the time the
    // caller gets nullopt.
    if (chosen && !chosen->empty() && promptInputRefusal(InputFileRefusal(*chosen)))
        return std::nullopt;
    return chosen;
}

std::vector<std::string> promptChooseInputFiles(const std::string& caption, const std::string& filter,
                                                const std::string& startFolder)
{
    std::vector<std::string> kept;
    std::string refused;
    // Refusals are gathered into one message: of five files with two refused, three are returned
    // and a single warning has a refusal text for each of the two.
    for (std::string& path : currentPrompt().chooseFiles(caption, filter, startFolder)) {
        if (const std::string refusal = InputFileRefusal(path); !refusal.empty())
            refused += (refused.empty() ? "" : "\n") + refusal;
        else
            kept.push_back(std::move(path));
    }
    promptInputRefusal(refused);
    return kept;
}
