/*
 * Runs the collector as a GUI program: it parses the arguments, takes the lock of the working
 * folder, starts the main dialog and stays in the Qt event loop until that dialog finishes. The
 * application object comes first because widgets need it, and the prompt is installed before
 * parsing so that a bad argument can already be shown in a message box. A start that fails returns
 * 1 without entering the loop.
 */
#include "collector/ui/GatherlynApp.h"

#include <QApplication>
#include <QMessageBox>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "collector/Headless.h"
#include "collector/ui/CGatherlynDlg.h"
#include "collector/ui/CInterfaceDlg.h"
#include "common/platform/Prompt.h"
#include "common/platform/SingleInstance.h"

namespace {

// Messages and questions of the collector as modal message boxes (GUI thread).
class BoxPrompt : public Prompt {
public:
    // With Yes and No on offer, closing the box by Escape counts as No; otherwise the box has its
    // default OK button and the answer is PROMPT_OK however it was closed.
    int ask(const PromptRequest& request) override
    {
        QMessageBox box;
        box.setWindowTitle(QString::fromStdString(request.caption));
        box.setText(QString::fromStdString(request.text));
        switch (request.icon) {
        case PromptIcon::Warning: box.setIcon(QMessageBox::Warning); break;
        case PromptIcon::Error: box.setIcon(QMessageBox::Critical); break;
        case PromptIcon::Question: box.setIcon(QMessageBox::Question); break;
        case PromptIcon::Information: box.setIcon(QMessageBox::Information); break;
        case PromptIcon::None: break;
        }
        if (request.buttons == PromptButtons::YesNo) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            return box.exec() == QMessageBox::Yes ? PROMPT_YES : PROMPT_NO;
        }
        box.exec();
        return PROMPT_OK;
    }
};

}  // namespace

namespace {

// Why the collector cannot start: on stderr, and in a message box where someone can see one.
void ReportCannotStart(const std::string& reason)
{
    const std::string text = "Gatherlyn cannot start: " + reason;
    std::fprintf(stderr, "%s\n", text.c_str());
    // These two platforms draw nothing on a screen, so a modal box would wait for a click that
    // cannot come.
    const QString platform = QGuiApplication::platformName();
    if (platform != "offscreen" && platform != "minimal")
        promptMessage("Gatherlyn", text, PromptIcon::Error);
}

}  // namespace

int RunGatherlynTray(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // Writing to a connection the peer has closed then fails with EPIPE instead of killing the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    // A file-size limit makes writes fail (and the collector say so) instead of ending it.
    std::signal(SIGXFSZ, SIG_IGN);
    BoxPrompt prompt;
    PromptGuard guard(prompt);
    CollectorArguments arguments;
    std::string error;
    if (!ParseCollectorArguments(argc, argv, arguments, error)) {
        ReportCannotStart(error);
        return 1;
    }
    // Declared before the dialog and so destroyed after it: the lock object outlives the dialog's
    // own clean-up on return.
    SingleInstanceLock instance(SingleInstanceLock::File{CollectorLockFile(arguments.workdir)});
    if (instance.tryAcquire() == SingleInstanceLock::State::AlreadyRunning) {
        promptMessage("Gatherlyn", "Gatherlyn seems to be already running.");
        return 1;
    }
    CGatherlynDlg dialog(arguments.workdir);
    dialog.setLoopOptions(LoopOptions(arguments));
    dialog.show();
    const std::string givenInterface = arguments.interfaceAddress;
    std::string whyNot;
    const bool started = dialog.Initialise(
        [&givenInterface](QWidget* parent) -> std::optional<std::string> {
            // An address given in the arguments answers the question without opening the dialog.
            if (!givenInterface.empty())
                return givenInterface;
            CInterfaceDlg choice(parent);
            if (choice.exec() != QDialog::Accepted || choice.chosenAddress().empty())
                return std::nullopt;
            return choice.chosenAddress();
        },
        &whyNot);
    if (!started) {
        ReportCannotStart(whyNot.empty() ? "no network interface was chosen" : whyNot);
        return 1;
    }
    // Hiding the window (the notification area) must not end the program: only Exit does.
    QObject::connect(&dialog, &QDialog::finished, &app, &QApplication::quit);
    return app.exec();
}
