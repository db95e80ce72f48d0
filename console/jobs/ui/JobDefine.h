#pragma once
// JobDefine: the form of the "Define " tab of the job list: the job's name
// and comment, its ordered steps (kind, name, parameters) with the up-down
// mover, Remove and Remove All, and the failure options. The job itself is
// a JobDefinition; nothing reaches the engine before SaveDefinition.
// GUI thread only.

#include "console/frame/ui/CXFormView.h"
#include "console/jobs/JobDefinition.h"

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class XListView;

class JobDefine : public CXFormView {
    Q_OBJECT
public:
    explicit JobDefine(QWidget* parent = nullptr);
    ~JobDefine() override;

    void SetEngineSource(std::function<JobEngine*()> source) { m_engine = std::move(source); }

    void OnInitialUpdate() override;
    void ResetForm();
    bool LoadJob(const std::string& name);
    bool SaveDefinition();
    void OnAddItem(int kind);
    void OnEditItem();
    // Runs the item dialog of `kind` on the step's name and params; true on OK. False, opening
    // nothing, for a kind outside 0 to 10.
    bool EditItemDialog(int kind, std::string& name, std::vector<std::string>& params);
    void OnRemoveItem();
    void OnRemoveAllItems();
    // The steps of the stored job the page shows, unchanged since it was loaded or saved, take the
    // names the stored job holds now (a log format's type renamed or deleted).
    void FollowStoredSteps();
    void OnMoveItem(int delta);

    QComboBox* NameField() const { return m_name; }
    QLineEdit* CommentField() const { return m_comment; }
    XListView* Items() const { return m_items; }
    QRadioButton* StopButton() const { return m_stop; }
    QRadioButton* FollowButton() const { return m_follow; }
    QRadioButton* DeleteResultsButton() const { return m_deleteResults; }
    QRadioButton* KeepResultsButton() const { return m_keepResults; }
    const JobDefinition& Definition() const { return m_job; }
    // The add button of step kind `kind` (0 to 10; ids 2000 + kind).
    QPushButton* AddButton(int kind) const { return kind >= 0 && kind < 11 ? m_add[kind] : nullptr; }

private:
    void FillItems(int select);
    void SelectItem(int row);
    void SetOptions(bool stopOnFailure, bool deleteResultsOnFailure);

    QComboBox* m_name = nullptr;
    QLineEdit* m_comment = nullptr;
    XListView* m_items = nullptr;
    QRadioButton* m_stop = nullptr;
    QRadioButton* m_follow = nullptr;
    QRadioButton* m_deleteResults = nullptr;
    QRadioButton* m_keepResults = nullptr;
    JobDefinition m_job;
    std::string m_shownName;     // the stored name and comment the fields were filled with,
    std::string m_shownComment;  // written back as they are while the fields are unchanged
    QPushButton* m_add[11] = {};
    bool m_initialised = false;
    std::function<JobEngine*()> m_engine;
};
