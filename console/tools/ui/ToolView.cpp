#include "console/tools/ui/ToolView.h"

#include "common/config/ConfRights.h"
#include "common/config/GodGlobals.h"
#include "common/platform/FileOps.h"
#include "common/platform/Prompt.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/ui/ReadOnlyForm.h"
#include "console/logs/LogsConfig.h"
#include "console/tools/FileTool.h"
#include "console/tools/ui/CMainToolsView.h"
#include "console/tools/ui/ToolFormParts.h"
#include "console/tools/ui/ToolProgressDlg.h"

#include <QLineEdit>
#include <QMetaObject>

#include <cctype>
#include <filesystem>
#include <vector>

ToolView::ToolView(QWidget* parent) : CXFormView(parent)
{
    m_progressDlg = new ToolProgressDlg(this, [this] { CancelRun(); });
    m_progressDlg->setWindowFlag(Qt::Window);
}

ToolView::~ToolView()
{
    // A run still going on is stopped and waited for before the view goes.
    if (m_runningTool) {
        m_runningTool->Cancel();
        m_runningTool.reset();
    }
}

void ToolView::CancelRun()
{
    if (m_runningTool)
        m_runningTool->Cancel();
}

void ToolView::ClearForm()
{
    SetFormReadOnly(*this, false);  // filled as an editable form, so that its own states hold
    ClearFields();
    ShowRights();
}

void ToolView::LoadTool(const std::string& name)
{
    SetFormReadOnly(*this, false);
    LoadFields(name);
    ShowRights();
}

void ToolView::ShowRights()
{
    const std::string& name = m_loadedToolName;
    ShowReadOnlyUnless(*this, ToolChangeRefusal(name).empty(), g_god.user(),
                       name.empty() ? std::string("the tools") : conf_EntryText("Tools", name));
}

FileToolType ToolView::Kind() const
{
    const std::string word = KindWord();
    return word == "Merge" ? TOOL_MERGE : word == "Split" ? TOOL_SPLIT : TOOL_UNZIP;
}

bool ToolView::OnRoutedCommand(int op, const std::string& arg)
{
    switch (op) {
    case 30037: OnReset(); return true;
    case 30038: OnSave(); return true;
    case 30039: OnRun(); return true;
    default: return CXFormView::OnRoutedCommand(op, arg);
    }
}

void ToolView::OnReset()
{
    // Reset starts a new tool: a profile that may not make one is told so before the question,
    // and the form it views stays as it is. The attempt is recorded once, naming the tool the
    // form shows (its Modify Attempt), or a Create Attempt over a new tool's form.
    if (RefuseToolCommand(m_loadedToolName.empty() ? HIST_CREATE_ATTEMPT : HIST_MODIFY_ATTEMPT, m_loadedToolName,
                          ToolChangeRefusal("", Kind())))
        return;
    if (promptQuestion("Tessaron", "Are you sure you want to clear all ?", PromptButtons::YesNo, PROMPT_NO,
                       PromptIcon::Question) == PROMPT_YES)
        ClearForm();
}

void ToolView::OnSave()
{
    // Rights before the form is read or anything asked: the tool the form names, or a new one.
    const std::string named = m_name->text().toStdString();
    const int attempt = GetToolType(named) != TOOL_NONE ? HIST_MODIFY_ATTEMPT : HIST_CREATE_ATTEMPT;
    if (RefuseToolCommand(attempt, named, ToolChangeRefusal(named, Kind())))
        return;
    if (!ReadFormForSave())
        return;
    const std::string name = m_name->text().toStdString();
    bool replacing = false;
    {
        FileTool existing;
        if (existing.Load(name) || GetToolType(name) != TOOL_NONE) {
            if (name != m_loadedToolName &&
                promptQuestion("Tessaron", "A tool with this name already exists, are you sure you want to overwrite it ?",
                               PromptButtons::YesNo, PROMPT_NO, PromptIcon::Warning) != PROMPT_YES)
                return;
            replacing = true;
        }
    }
    // The stored tool stays until the new one replaces it (FileTool::Save), so a failed save keeps it.
    FileTool tool;
    std::string refusal;
    if (!SetParams(tool, name, replacing) || !tool.Save(&refusal)) {
        if (!RefuseToolCommand(replacing ? HIST_MODIFY_ATTEMPT : HIST_CREATE_ATTEMPT, name, refusal))
            ToolMessage(SaveFailedText(), static_cast<int>(PromptIcon::Error));
        return;
    }
    logsconf::AddHistory(replacing ? HIST_MODIFY : HIST_CREATE, "Tools", name);
    if (m_mainView)
        m_mainView->SelectPage(0);
}

void ToolView::OnRun()
{
    if (RefuseBeforeRead() && m_running) {
        ToolMessage(AlreadyRunningText(), static_cast<int>(PromptIcon::Error));
        return;
    }
    // A run is a change: refused, recorded as its attempt, before the form is read or anything
    // written (the form's tool when it names a stored one, else the list of tools).
    const std::string named = m_name->text().toStdString();
    if (RefuseToolCommand(HIST_RUN_ATTEMPT, named, ToolRunRefusal(named)))
        return;
    if (!ReadFormForRun())
        return;
    if (m_running) {
        ToolMessage(AlreadyRunningText(), static_cast<int>(PromptIcon::Error));
        return;
    }
    auto tool = std::make_unique<FileTool>();
    if (!SetParams(*tool, "", true))
        return;
    // Its outputs become reference logs: that needs the right to add them.
    if (tool->AddsToFiles() && RefuseToolCommand(HIST_RUN_ATTEMPT, named, ToolRunRefusal(named, true)))
        return;
    if (!ConfirmBeforeRun(*tool))
        return;
    BeforeRun();
    m_running = true;
    m_runningTool = std::move(tool);
    StartRun();
}

void ToolView::RunStoredTool(const std::string& name, bool confirmed)
{
    if (name.empty())
        return;
    if (m_running) {
        ToolMessage(AlreadyRunningText(), static_cast<int>(PromptIcon::Error));
        return;
    }
    m_running = true;
    LoadTool(name);
    auto tool = std::make_unique<FileTool>();
    if (!tool->Load(name)) {
        // Nothing to run: end as a failed run would.
        BeforeRun();
        m_runningTool = std::move(tool);
        FinishRun(false);
        return;
    }
    if (!confirmed && !ConfirmBeforeRun(*tool)) {
        m_running = false;
        return;
    }
    BeforeRun();
    m_runningTool = std::move(tool);
    StartRun();
}

bool ToolView::ConfirmBeforeRun(FileTool& tool)
{
    m_question.reset();
    auto question = std::make_shared<ReplaceQuestion>("Save file to");
    const FileTool::ForeseenFiles files = tool.Foresee();
    const std::vector<std::filesystem::path> replaced(files.replaced.begin(), files.replaced.end());
    const std::vector<std::filesystem::path> deleted(files.deleted.begin(), files.deleted.end());
    std::string kind = KindWord();
    for (char& c : kind)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The sources that will be kept are said before the question about the others.
    if (!files.kept.empty()) {
        std::string text = (files.kept.size() == 1 ? std::string("This source file will not be deleted after the ")
                                                   : std::string("These source files will not be deleted after the ")) +
                           kind + ":";
        for (const auto& [path, why] : files.kept)
            text += "\n" + path + " (" + why + ")";
        promptMessage("Delete Source File(s) After Processing", text, PromptIcon::Warning);
    }
    if (!question->AskReplace(replaced) ||
        !question->AskRemove("Delete Source File(s) After Processing", deleted, "after the " + kind))
        return false;
    m_question = std::move(question);
    return true;
}

void ToolView::StartRun()
{
    FileTool& tool = *m_runningTool;
    // A person's run asks before it replaces or deletes what was not agreed to before it started.
    tool.SetReplaceQuestion(m_question ? std::move(m_question) : std::make_shared<ReplaceQuestion>("Save file to"));
    tool.SetBeginCallback(&ToolView::OnRunBegin, this);
    tool.SetEndCallback(&ToolView::OnRunEnd, this);
    SetExtraCallbacks(tool);
    std::string refusal;
    if (tool.RunAsync(&refusal))
        return;
    if (refusal.empty()) {
        FinishRun(false);
        return;
    }
    // The run refused by the tool itself: said once, recorded once, no end box.
    m_runningTool.reset();
    m_running = false;
    RefuseToolCommand(HIST_RUN_ATTEMPT, m_name->text().toStdString(), refusal);
}

void ToolView::OnRunBegin(void* user)
{
    auto* view = static_cast<ToolView*>(user);
    QMetaObject::invokeMethod(
        view,
        [view] {
            FileTool* tool = view->m_runningTool.get();
            if (tool)
                view->m_progressDlg->Show([tool] { return tool->Progress(); });
        },
        Qt::QueuedConnection);
}

void ToolView::OnRunEnd(void* user, bool result)
{
    auto* view = static_cast<ToolView*>(user);
    QMetaObject::invokeMethod(view, [view, result] { view->FinishRun(result); }, Qt::QueuedConnection);
}

void ToolView::FinishRun(bool result)
{
    m_progressDlg->Hide();
    // The run's thread has ended its work (it queued this call after it). The text is the one a
    // job's Run Tool step records for the same run.
    const std::string reason = m_runningTool ? m_runningTool->LastError() : std::string();
    const std::string notes = m_runningTool ? m_runningTool->Notes() : std::string();
    const std::string summary = m_runningTool ? m_runningTool->Summary() : std::string();
    m_runningTool.reset();  // joins that thread
    m_running = false;
    AfterRun(result);
    const std::string text = ToolEndMessage(KindWord(), result, reason, notes, summary);
    // A success with something to tell (entries renamed, files out of order) is a warning.
    const PromptIcon icon = !result ? PromptIcon::Error : notes.empty() ? PromptIcon::Information : PromptIcon::Warning;
    ToolMessage(text, static_cast<int>(icon));
    emit RunEnded(result);
}
