#pragma once
// CLoginDlg: the login dialog in its two modes. Login mode (1) checks the
// account and runs the login steps (load the configuration under "godlock",
// write the temporary tree files, build the collector poller, remember the
// login name); save mode (0) is the question "Do you want to save your
// configuration ?" at close and log-off. Results: 1 OK (or Yes and saved),
// 7 login failed (or No), 2 Cancel. One object serves every repetition of the
// login loop: the texts and the invalid flag carry over. UI thread only.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class CLoginDlg : public QDialog {
    Q_OBJECT
public:
    enum Mode { SaveMode = 0, LoginMode = 1 };
    enum Result { ResultOk = 1, ResultCancel = 2, ResultNo = 7 };

    explicit CLoginDlg(int mode, QWidget* parent = nullptr);

    // Fills the controls for an opening (done by every exec / RunModal).
    void OnInitDialog();
    // The first button ("OK" or "Yes").
    void OnOK();
    void OnNo();
    void OnCancel();

    int Mode() const { return m_mode; }
    bool Invalid() const { return m_invalid; }
    // Why the last login stopped when it was not a wrong login or password (a users file that
    // could not be read, a cancelled configuration load); shown in the status at the next opening.
    const QString& Refusal() const { return m_refusal; }
    // Save mode: Yes was answered and the save failed (its words said).
    bool SaveFailed() const { return m_saveFailed; }
    QLineEdit* LoginEdit() const { return m_loginEdit; }
    QLineEdit* PasswordEdit() const { return m_passwordEdit; }
    QCheckBox* RememberBox() const { return m_remember; }
    QLabel* StatusLabel() const { return m_status; }
    QProgressBar* Progress() const { return m_progress; }
    QPushButton* FirstButton() const { return m_first; }
    QPushButton* NoButton() const { return m_no; }
    QPushButton* CancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowStep(const char* status, int percent);

    int m_mode;
    bool m_invalid = false;
    bool m_saveFailed = false;
    QString m_refusal;
    QString m_login;
    QString m_password;
    QLineEdit* m_loginEdit;
    QLineEdit* m_passwordEdit;
    QCheckBox* m_remember;
    QProgressBar* m_progress;
    QLabel* m_status;
    QPushButton* m_first;
    QPushButton* m_no;
    QPushButton* m_cancel;
};
