#pragma once
// CAlertAction: the Actions view. Tab "List " lists the stored actions (name,
// type, comment); tab "Define " edits one: name, comment, "Display Window",
// the type's radio buttons and the fields of the checked type only. Commands:
// New (33849) and Reset (33852), Edit (33850), Delete (33851), Save (33853),
// and the list's menu with Delete All. GUI thread only.

#include "console/alerts/AlertActions.h"
#include "console/frame/ui/CXFormView.h"

#include <array>
#include <string>

class CXListCtrl;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QStackedWidget;
class QTabBar;

class CAlertAction : public CXFormView {
    Q_OBJECT
public:
    enum : int {
        ID_ACTION_NEW = 33849, ID_ACTION_EDIT = 33850, ID_ACTION_DELETE = 33851, ID_ACTION_RESET = 33852,
        ID_ACTION_SAVE = 33853,
    };
    enum : int { IDR_LIST_TOOLBAR = 433, IDR_DEFINE_TOOLBAR = 434 };

    // Works on g_god and "godlock", attachments relative to the install folder.
    explicit CAlertAction(QWidget* parent = nullptr);
    CAlertAction(AlertActionContext context, QWidget* parent);  // tests
    ~CAlertAction() override;

    void OnInitialUpdate() override;
    void OnUpdate() override;
    bool OnRoutedCommand(int op, const std::string& arg) override;
    // Save is not offered while the Define page shows an action the profile may only view.
    bool IsCommandEnabled(int commandId) const override;

    void OnClearAll();
    void OnEdit();
    void OnDelete();
    void OnDeleteAll();
    void OnSave();
    void OnAddAttach();
    void OnRemoveAttach();
    void OnBrowseAttach();
    void OnBrowseCommand();
    void ShowPage(int page);
    // Checks the radio of `type` and shows only its fields (Net Send proposes the local address).
    void ShowTypeFields(int32_t type);
    void FillList();

    ActionForm FormFromControls() const;
    void ControlsFromForm(const ActionForm& form);

    CXListCtrl* List() const { return m_list; }
    QTabBar* Tabs() const { return m_tabs; }
    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* CommentEdit() const { return m_comment; }
    QLineEdit* HostEdit() const { return m_host; }
    QLineEdit* AttachEdit() const { return m_attachEdit; }
    QLineEdit* CommandEdit() const { return m_path; }
    QListWidget* AttachList() const { return m_attach; }
    QRadioButton* TypeRadio(int32_t type) const { return m_types[static_cast<size_t>(type)]; }
    QStackedWidget* TypePages() const { return m_typePages; }
    QWidget* DefinePage() const { return m_define; }
    const std::string& EditedName() const { return m_editedName; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void ClearForm();
    void LoadTabToolBar();
    void ShowListMenu(const QPoint& at);
    std::string SelectedName() const;

    AlertActionContext m_context;
    std::string m_editedName;
    ActionForm m_shown;  // the stored texts the fields were filled with, written back while unchanged
    bool m_initialised = false;

    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_define = nullptr;
    CXListCtrl* m_list = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_comment = nullptr;
    QCheckBox* m_notify = nullptr;
    std::array<QRadioButton*, 5> m_types{};
    QStackedWidget* m_typePages = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_subject = nullptr;
    QPlainTextEdit* m_body = nullptr;
    QLineEdit* m_attachEdit = nullptr;
    QListWidget* m_attach = nullptr;
    QCheckBox* m_attachReports = nullptr;
    QLineEdit* m_host = nullptr;
    QPlainTextEdit* m_netMessage = nullptr;
    QLineEdit* m_path = nullptr;
    QLineEdit* m_params = nullptr;
    QCheckBox* m_wait = nullptr;
    QLineEdit* m_title = nullptr;
    QPlainTextEdit* m_popupMessage = nullptr;
};
