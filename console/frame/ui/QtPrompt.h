#pragma once
// The console's Prompt: questions and messages of the engines become modal
// message boxes on the GUI thread. Called from another thread, it hands the
// request to the GUI thread and waits for the answer (so the GUI thread must
// never wait for a thread that may ask). Custom button sets use CChoiceMsgBox:
// the answer is the index of the chosen label, and Escape or the close box
// answer 2, the last choice (Cancel in every three-way choice of the console).

#include "common/platform/Prompt.h"

class QtPrompt : public Prompt {
public:
    int ask(const PromptRequest& request) override;
    // A non-modal message box on the GUI thread; returns at once on any thread.
    void notice(const PromptRequest& request) override;
    std::optional<std::string> chooseFile(const std::string& caption, const std::string& filter,
                                          const std::string& startFolder) override;
    std::optional<std::string> chooseFolder(const std::string& caption, const std::string& startFolder) override;
    std::optional<std::string> chooseSaveFile(const std::string& caption, const std::string& filter,
                                              const std::string& startFolder, const std::string& defaultSuffix) override;
    std::vector<std::string> chooseFiles(const std::string& caption, const std::string& filter,
                                         const std::string& startFolder) override;

    // A filter of the form "Name (*.gcf)|*.gcf|All Files (*.*)|*.*||" as a file
    // dialog's filter ("Name (*.gcf);;All Files (*)"); other text is kept.
    static std::string DialogFilter(const std::string& filter);

private:
    int AskOnGuiThread(const PromptRequest& request);
};
