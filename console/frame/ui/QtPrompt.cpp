/*
 * Turns the program's questions, notices and file choices into Qt dialogs, whichever thread asks.
 * A question or file choice from another thread is handed to the GUI thread and the caller blocks
 * until it is answered, while a notice is queued and its caller goes on at once. Without an
 * application object no dialog appears: a question yields its default answer and a file choice
 * yields nothing. The file dialogs share one conversion of bar-separated filters into Qt's form.
 */
#include "console/frame/ui/QtPrompt.h"

#include "console/frame/ui/CChoiceMsgBox.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/NameText.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>

namespace {

// The answer of a three-way choice closed without a button.
constexpr int kDismissedChoice = 2;

bool OnGuiThread()
{
    // Also false when there is no application object, so callers need a separate test for that
    // case.
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

int QtPrompt::ask(const PromptRequest& request)
{
    if (!QCoreApplication::instance())
        return request.defaultAnswer;
    // A blocking queued call made from the GUI thread itself would wait for itself forever, hence
    // the direct call here.
    if (OnGuiThread())
        return AskOnGuiThread(request);
    int answer = request.defaultAnswer;
    // Capturing by reference works because this frame stays blocked until the call has run. The
    // GUI thread must keep handling events meanwhile; a GUI thread that waits for this worker
    // without doing so would deadlock with it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { answer = AskOnGuiThread(request); }, Qt::BlockingQueuedConnection);
    return answer;
}

void QtPrompt::notice(const PromptRequest& request)
{
    if (!QCoreApplication::instance())
        return;
    // Queued even when the caller is already on the GUI thread, so the box appears only once
    // control is back in the event loop. The request is captured by copy because the caller may
    // have returned, and destroyed it, by then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [request] {
            auto* box = new QMessageBox(QApplication::activeWindow());
            // Nobody keeps a pointer to the box, so it has to delete itself when closed.
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::NonModal);
            box->setWindowTitle(BytesToQString(request.caption));
            box->setText(BytesToQString(request.text));
            switch (request.icon) {
            case PromptIcon::Information: box->setIcon(QMessageBox::Information); break;
            case PromptIcon::Warning: box->setIcon(QMessageBox::Warning); break;
            case PromptIcon::Error: box->setIcon(QMessageBox::Critical); break;
            case PromptIcon::Question: box->setIcon(QMessageBox::Question); break;
            case PromptIcon::None: break;
            }
            box->setStandardButtons(QMessageBox::Ok);
            box->show();
        },
        Qt::QueuedConnection);
}

int QtPrompt::AskOnGuiThread(const PromptRequest& request)
{
    QWidget* parent = QApplication::activeWindow();
    if (request.buttons == PromptButtons::Custom) {
        // A label the request leaves out becomes an empty text instead of an access past the end
        // of the list.
        auto label = [&](size_t i) { return i < request.labels.size() ? BytesToQString(request.labels[i]) : QString(); };
        CChoiceMsgBox box(BytesToQString(request.text), BytesToQString(request.caption), label(0), label(1), label(2), parent);
        // Enter and the focus go to the answer given when nobody can be asked (the choice that
        // changes nothing), never to a choice that throws something away.
        box.SetDefaultButton(request.defaultAnswer);
        const int result = box.DoModal();
        // Escape and the close box give up, as the third choice does; the box
        // alone would report them as its second button ("Browse").
        if (box.Dismissed() || result < 1 || result > 3)
            return kDismissedChoice;
        // The box counts its buttons from 1 and the caller's labels count from 0: the second
        // button gives 2 and is returned as 1.
        return result - 1;  // the index of the chosen label
    }
    QMessageBox box(parent);
    box.setWindowTitle(BytesToQString(request.caption));
    box.setText(BytesToQString(request.text));
    switch (request.icon) {
    case PromptIcon::Information: box.setIcon(QMessageBox::Information); break;
    case PromptIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case PromptIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case PromptIcon::Question: box.setIcon(QMessageBox::Question); break;
    case PromptIcon::None: break;
    }
    // Ties each Qt button to the answer the caller knows. The same list builds the button row,
    // picks the default and translates the result, so a new button set needs only a new case
    // below.
    struct Choice {
        QMessageBox::StandardButton button;
        int answer;
    };
    std::vector<Choice> choices;
    switch (request.buttons) {
    case PromptButtons::Ok: choices = {{QMessageBox::Ok, PROMPT_OK}}; break;
    case PromptButtons::OkCancel: choices = {{QMessageBox::Ok, PROMPT_OK}, {QMessageBox::Cancel, PROMPT_CANCEL}}; break;
    case PromptButtons::YesNo: choices = {{QMessageBox::Yes, PROMPT_YES}, {QMessageBox::No, PROMPT_NO}}; break;
    case PromptButtons::YesNoCancel:
        choices = {{QMessageBox::Yes, PROMPT_YES}, {QMessageBox::No, PROMPT_NO}, {QMessageBox::Cancel, PROMPT_CANCEL}};
        break;
    case PromptButtons::Custom: break;
    }
    QMessageBox::StandardButtons buttons;
    for (const auto& c : choices)
        buttons |= c.button;
    box.setStandardButtons(buttons);
    // A default answer that is not among the offered buttons matches nothing here, and the choice
    // of default button is left to Qt.
    for (const auto& c : choices)
        if (c.answer == request.defaultAnswer)
            box.setDefaultButton(c.button);
    const int result = RunModal(box);
    for (const auto& c : choices)
        if (c.button == result)
            return c.answer;
    // Closed without a button: Cancel when offered, else No, else OK.
    for (int fallback : {PROMPT_CANCEL, PROMPT_NO, PROMPT_OK})
        for (const auto& c : choices)
            if (c.answer == fallback)
                return fallback;
    // Each button set above holds at least one of the three fallbacks, so this is reached only
    // when `choices` stayed empty.
    return request.defaultAnswer;
}

// Converts name and pattern pairs separated by '|' into Qt's filter text. "Logs
// (*.log)|*.log;*.txt|All|*.*||" is split into "Logs (*.log)", "*.log;*.txt", "All", "*.*" and two
// empty parts, and comes out as "Logs (*.log *.txt);;All (*)".
std::string QtPrompt::DialogFilter(const std::string& filter)
{
    // A filter without a bar, the empty one included, is passed on unchanged.
    if (filter.find('|') == std::string::npos)
        return filter;
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t bar = filter.find('|', start);
        // Empty parts are kept, because the pairing below relies on names at even and patterns at
        // odd positions.
        parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    std::string out;
    // Takes two parts at a time; a last name without a pattern is dropped, so "A|*.a|B" gives only
    // "A (*.a)".
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty())
            break;  // the closing "||"
        std::string name = parts[i];
        // The pattern list is appended again below, so one already written in the name is cut off
        // first; otherwise it would stand there twice. The cut is at the first " (", and whatever
        // follows it in the name is lost too.
        if (const size_t paren = name.find(" ("); paren != std::string::npos)
            name.erase(paren);
        // Patterns are separated by ';'; "*.*" means every file, also one without a dot.
        std::string patterns;
        size_t p = 0;
        for (;;) {
            const size_t semi = parts[i + 1].find(';', p);
            std::string one = parts[i + 1].substr(p, semi == std::string::npos ? std::string::npos : semi - p);
            if (one == "*.*")
                one = "*";
            // Skips empty patterns, so a trailing ';' as in "*.log;" leaves no stray space.
            if (!one.empty())
                patterns += (patterns.empty() ? "" : " ") + one;
            if (semi == std::string::npos)
                break;
            p = semi + 1;
        }
        if (!out.empty())
            out += ";;";
        out += name + " (" + patterns + ")";
    }
    return out;
}

std::optional<std::string> QtPrompt::chooseFile(const std::string& caption, const std::string& filter,
                                                const std::string& startFolder)
{
    // Stays empty when the user cancels or when there is no application object; the caller cannot
    // tell the two apart.
    std::optional<std::string> out;
    auto run = [&] {
        FileDialogRequest r;
        r.caption = BytesToQString(caption);
        r.filter = BytesToQString(DialogFilter(filter));
        r.folder = BytesToQString(startFolder);
        if (auto chosen = ChooseFile(QApplication::activeWindow(), r))
            out = chosen->toStdString();
    };
    if (OnGuiThread())
        run();
    else if (QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), run, Qt::BlockingQueuedConnection);
    return out;
}

namespace {

// Runs `dialog` on the GUI thread, waiting for it from another thread.
template <class F>
void RunOnGui(F&& dialog)
{
    // Without an application object the comparison is with a null thread and fails, and the second
    // test fails as well: the dialog is not run and the caller's result stays empty.
    if (QThread::currentThread() == (QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr))
        dialog();
    else if (QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), dialog, Qt::BlockingQueuedConnection);
}

} // namespace

std::optional<std::string> QtPrompt::chooseFolder(const std::string& caption, const std::string& startFolder)
{
    std::optional<std::string> out;
    RunOnGui([&] {
        const QString chosen = QFileDialog::getExistingDirectory(QApplication::activeWindow(), BytesToQString(caption),
                                                                 FileDialogStartFolder(BytesToQString(startFolder)));
        // An empty path means the dialog was cancelled. The remembered folder is then left alone,
        // so only a real choice changes it.
        if (!chosen.isEmpty()) {
            RememberDialogFolder(chosen, true);
            out = chosen.toStdString();
        }
    });
    return out;
}

std::optional<std::string> QtPrompt::chooseSaveFile(const std::string& caption, const std::string& filter,
                                                    const std::string& startFolder, const std::string& defaultSuffix)
{
    std::optional<std::string> out;
    RunOnGui([&] {
        FileDialogRequest r;
        // Sets this request apart from the one chooseFile builds, together with the default
        // suffix; the filter conversion and the empty result on cancel are the same.
        r.save = true;
        r.caption = BytesToQString(caption);
        r.filter = BytesToQString(DialogFilter(filter));
        r.folder = BytesToQString(startFolder);
        r.defaultSuffix = BytesToQString(defaultSuffix);
        if (auto chosen = ChooseFile(QApplication::activeWindow(), r))
            out = chosen->toStdString();
    });
    return out;
}

std::vector<std::string> QtPrompt::chooseFiles(const std::string& caption, const std::string& filter,
                                               const std::string& startFolder)
{
    std::vector<std::string> out;
    RunOnGui([&] {
        const QStringList chosen = QFileDialog::getOpenFileNames(QApplication::activeWindow(), BytesToQString(caption),
                                                                 FileDialogStartFolder(BytesToQString(startFolder)),
                                                                 BytesToQString(DialogFilter(filter)));
        // The first path stands for the whole selection when the folder is remembered. The test
        // also protects front(), which must not be called on an empty list.
        if (!chosen.isEmpty())
            RememberDialogFolder(chosen.front());
        for (const QString& path : chosen)
            out.push_back(path.toStdString());
    });
    // A cancelled dialog gives an empty list; otherwise the paths keep the order in which Qt
    // returned them.
    return out;
}
