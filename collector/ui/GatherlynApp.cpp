#include "collector/ui/GatherlynApp.h"

#include <QApplication>
#include <QMessageBox>
#include <csignal>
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

int RunGatherlynTray(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    std::signal(SIGPIPE, SIG_IGN);
    BoxPrompt prompt;
    PromptGuard guard(prompt);
    const std::filesystem::path workdir = std::filesystem::current_path();
    SingleInstanceLock instance(CollectorInstanceName(workdir));
    if (instance.tryAcquire() == SingleInstanceLock::State::AlreadyRunning) {
        promptMessage("Gatherlyn", "Gatherlyn seems to be already running.");
        return 0;
    }
    CGatherlynDlg dialog(workdir);
    dialog.show();
    const bool started = dialog.Initialise([](QWidget* parent) -> std::optional<std::string> {
        CInterfaceDlg choice(parent);
        if (choice.exec() != QDialog::Accepted || choice.chosenAddress().empty())
            return std::nullopt;
        return choice.chosenAddress();
    });
    if (!started)
        return 0;
    // Hiding the window (the notification area) must not end the program: only Exit does.
    QObject::connect(&dialog, &QDialog::finished, &app, &QApplication::quit);
    return app.exec();
}
