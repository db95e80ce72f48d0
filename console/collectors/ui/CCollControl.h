#pragma once
// CCollControl: "Collector Control" (dialog 478) for one connected collector:
// Run, Stop, Update Configuration, a free command line (shown by a double
// click on the result list) and the rows of the commands sent and of the
// "Info" messages received while it is open.
// The dialog is the collector's control consumer (kind 1): a listener thread
// waits on the collector's control events, takes the whole queue at each wake
// and posts the messages to the GUI thread; it never touches a widget. Rows show
// the dialog's own commands with their replies in words (ControlReplies), and
// each upload from its press to the collector's restart with the file.
// GUI thread only, except the listener.

#include "console/collectors/CollectorViewModel.h"
#include "console/collectors/ThreadScanner.h"

#include <QDialog>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

class QLineEdit;
class QTimer;
class QPushButton;
class QTableWidget;

class CCollControl : public QDialog {
    Q_OBJECT
public:
    explicit CCollControl(std::shared_ptr<ThreadScanner> poller, QWidget* parent = nullptr);
    ~CCollControl() override;

    void SetCollectorName(const std::string& name);
    // Registers as control consumer of the collector and starts the listener; false (after a
    // message) when the collector is not connected.
    bool ListenConnection(const std::string& address);
    // Ends the listener (waiting for it) and the registration. Safe to call twice.
    bool StopListening();
    // Inserts a row on top and fits the columns.
    void AddResultRow(const QString& command, const QString& result);

    void OnRun();
    void OnStop();
    void OnSend();
    // Generates and uploads the collector's configuration, then follows its restart (60 s at
    // most); Run, Stop and Update wait meanwhile, OK and Cancel stay usable.
    void OnUpdateConfiguration();
    void OnToggleCommandLine();
    void OnHelp();
    void done(int result) override;

    QPushButton* RunButton() const { return m_run; }
    QPushButton* StopButton() const { return m_stop; }
    QPushButton* UpdateButton() const { return m_update; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QLineEdit* CommandEdit() const { return m_command; }
    QPushButton* SendButton() const { return m_send; }
    QTableWidget* Results() const { return m_results; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Listen(std::string address, ConsumerEvents events);
    void OnMessages(const std::vector<std::string>& messages);
    void OnOffline();
    void ApplyButtons();
    // An upload's end: its row, and the buttons usable again.
    void EndUpload(const QString& result);
    // Ends the upload once the file went out and the collector reported its restart done.
    void TryEndUpload();

    std::shared_ptr<ThreadScanner> m_poller;
    std::string m_address;
    std::string m_name;
    ControlButtons m_buttons;
    ControlReplies m_replies;
    // An upload from its press to the collector's report that it restarted with the file.
    enum class Upload { None, Sending, Restarting } m_upload = Upload::None;
    bool m_restartSeen = false, m_restartDone = false;
    QTimer* m_restartTimer;
    ConsumerEvents m_events;
    std::thread m_listener;
    std::atomic<bool> m_listening{true};
    bool m_shown = false;
    QPushButton* m_run;
    QPushButton* m_stop;
    QPushButton* m_update;
    QLineEdit* m_command;
    QPushButton* m_send;
    QTableWidget* m_results;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QPushButton* m_help;
};
