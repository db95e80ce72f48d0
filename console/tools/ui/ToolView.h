#pragma once
// ToolView: base of the three tool editors (split, merge, unzip pages of the
// Tools view). It carries the commands Reset (30037), Save (30038) and Run
// (30039), the save flow with its overwrite question and history entry, the
// asynchronous run behind the editor's own ToolProgressDlg, and the end box.
// A run's callbacks come from the run's thread: they only queue work to this
// view, which shows and hides the dialog and the boxes on the UI thread.
// UI thread only (apart from the static callbacks).

#include "console/frame/ui/CXFormView.h"
#include "console/tools/FileTool.h"

#include <memory>
#include <string>

class CMainToolsView;
class QLineEdit;
class ReplaceQuestion;
class ToolProgressDlg;

class ToolView : public CXFormView {
    Q_OBJECT
public:
    explicit ToolView(QWidget* parent = nullptr);
    ~ToolView() override;

    CMainToolsView* m_mainView = nullptr;

    // Empties the form; the loaded name becomes empty. A profile that may not make a tool sees
    // the empty form read-only, a line saying why.
    void ClearForm();
    // Shows the stored tool of that name in the form (messages on failure), read-only to a
    // profile that may not change it.
    void LoadTool(const std::string& name);
    // Runs the stored tool of that name (the list's Run). `confirmed`: ConfirmBeforeRun was
    // answered already (the list asks before it records the run).
    virtual void RunStoredTool(const std::string& name, bool confirmed = false);
    // Asked before a run starts, once its tool is set: one question naming the existing files it
    // would replace (FileTool::Foresee), then one naming the sources it would delete, each No by
    // default. False: nothing runs and nothing is recorded. The answers go with the next run
    // started here, whose writer asks about what could not be told before.
    bool ConfirmBeforeRun(FileTool& tool);
    // Asks the run in progress, if any, to stop.
    virtual void CancelRun();

    void OnReset();
    void OnSave();
    void OnRun();

    bool OnRoutedCommand(int op, const std::string& arg) override;

    bool IsToolRunning() const { return m_running; }
    const std::string& LoadedToolName() const { return m_loadedToolName; }
    ToolProgressDlg* ProgressDialog() const { return m_progressDlg; }
    QLineEdit* NameField() const { return m_name; }

signals:
    // A run started here has ended and its box was shown (tests, screenshots).
    void RunEnded(bool result);

protected:
    // The form emptied, and filled from the stored tool of that name (messages on failure); the
    // form is editable while they run.
    virtual void ClearFields() = 0;
    virtual void LoadFields(const std::string& name) = 0;
    // "Merge", "Split" or "Unzip".
    virtual const char* KindWord() const = 0;
    // The kind of tool the editor saves.
    FileToolType Kind() const;
    // "A Merge is already running", ...
    virtual std::string AlreadyRunningText() const = 0;
    virtual std::string SaveFailedText() const { return "Data save failed"; }
    // Reads the form for a save (messages on failure); the split editor checks the name first.
    virtual bool ReadFormForSave() = 0;
    // Reads the form for a run.
    virtual bool ReadFormForRun() { return ReadFormForSave(); }
    // Split: the running check comes before the read.
    virtual bool RefuseBeforeRead() const { return false; }
    // Gives the record just read to `tool` under `name`.
    virtual bool SetParams(FileTool& tool, const std::string& name, bool replacing) = 0;
    // Before the run starts (after the read): the split editor empties its output list.
    virtual void BeforeRun() {}
    // The callbacks beyond begin and end (the split editor's file callback).
    virtual void SetExtraCallbacks(FileTool& tool) { (void)tool; }
    // After the run, before its box: refill lists.
    virtual void AfterRun(bool result) { (void)result; }

    QLineEdit* m_name = nullptr;          // the form's "Name" field, made by the editor
    std::string m_loadedToolName;
    bool m_running = false;
    std::unique_ptr<FileTool> m_runningTool;
    ToolProgressDlg* m_progressDlg = nullptr;
    std::shared_ptr<ReplaceQuestion> m_question;   // the answers for the next run

private:
    // Read-only unless the profile logged in may change the tool the form shows (a new one when
    // none is loaded).
    void ShowRights();
    void StartRun();
    void FinishRun(bool result);
    static void OnRunBegin(void* user);
    static void OnRunEnd(void* user, bool result);
};
