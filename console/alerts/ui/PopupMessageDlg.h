#pragma once
// PopupMessageDlg: the window of a PopUp action (caption "Tessaron - <title>",
// the message, the exclamation icon, OK and Cancel), sized to its message and
// centred on the screen. PopupPresenter shows the queued popups one at a time
// on the GUI thread, in queue order, and after a Cancel offers to silence the
// action until the next analysis run. GUI thread only.

#include <QDialog>
#include <QObject>

#include <string>

class QLabel;
class QPushButton;

class PopupMessageDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 510, IDC_TEXT = 2075, IDC_ICON = 2076 };
    static constexpr int kOk = 1, kCancel = 2, kClosed = 0;
    PopupMessageDlg(const QString& caption, const QString& message, QWidget* parent = nullptr);
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QLabel* MessageText() const { return m_text; }

protected:
    void reject() override;   // the close box and Escape: 0

private:
    QLabel* m_text;
    QLabel* m_icon;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

class PopupPresenter : public QObject {
    Q_OBJECT
public:
    // Installs itself as the popup queue's presenter; uninstalls on destruction.
    PopupPresenter();
    ~PopupPresenter() override;
    // Shows the next waiting popup unless one is on screen.
    void ShowNext();
    // The popup or question on screen (tests).
    PopupMessageDlg* Current() const { return m_dialog; }
    QDialog* Question() const { return m_question; }

private:
    void Finished(const std::string& name, int code);
    PopupMessageDlg* m_dialog = nullptr;
    QDialog* m_question = nullptr;
};
