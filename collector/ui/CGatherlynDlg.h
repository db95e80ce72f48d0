#pragma once
// The collector's only window: the running log (newest last, at most bufferSize lines), the
// notification-area icon with its menu, the buffer-size and About dialogs. It owns the
// collector's core and main loop (CollectorLoop) and shuts them down on Exit. Where the desktop
// has no notification area the window stays on screen with an Exit button of its own, and its
// close box asks to close, so that the collector can always be reached and ended.
// GUI thread only, except AddLogLine and OnReady, which any thread of the collector may call
// (the lines are handed to the GUI thread).

#include <QDialog>
#include <QIcon>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "collector/CollectorLoop.h"

class QListWidget;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTimer;

class CGatherlynDlg : public QDialog, public CollectorLogSink {
    Q_OBJECT
public:
    // Asks for the interface address at the first start; nullopt when cancelled.
    using InterfaceChooser = std::function<std::optional<std::string>(QWidget* parent)>;

    explicit CGatherlynDlg(std::filesystem::path workdir, QWidget* parent = nullptr);
    ~CGatherlynDlg() override;

    // Start-up: loads the settings, asks for the interface when missing, starts the command
    // listener and the main loop. False when the program must end, with the reason in `whyNot`
    // (empty when the user cancelled the interface choice).
    bool Initialise(const InterfaceChooser& chooseInterface, std::string* whyNot = nullptr);
    // Options of the main loop (before Initialise).
    void setLoopOptions(const CollectorLoop::Options& options) { m_loopOptions = options; }

    void AddLogLine(const std::string& line) override;
    void OnReady() override;

    void MinimizeToTray();
    void ShowFromTray();
    // Asks and, on yes, shuts the collector down and closes the window; false when it stays.
    bool ConfirmClose();
    void Shutdown();
    void OpenBufferSizeDialog();
    void OpenAbout();

    int bufferSize() const { return m_bufferSize; }
    void setBufferSize(int size);
    bool inTray() const { return m_inTray; }
    bool ready() const { return m_loop && m_loop->Ready(); }
    QListWidget* logList() const { return m_logList; }
    QMenu* trayMenu() const { return m_trayMenu; }
    // Shown instead of the notification icon's menu when the desktop has no notification area.
    QPushButton* exitButton() const { return m_exitButton; }
    bool hasTray() const;
    CollectorCore* core() const { return m_core.get(); }
    // Moves the lines handed over by the workers into the list (the timer does it too).
    void FlushPendingLog();

protected:
    void closeEvent(QCloseEvent* event) override;

public slots:
    void accept() override;
    void reject() override;

private:
    std::filesystem::path m_workdir;
    QListWidget* m_logList;
    QPushButton* m_exitButton;
    CollectorLoop::Options m_loopOptions;
    QIcon m_icon;
    std::unique_ptr<CollectorCore> m_core;
    std::unique_ptr<CollectorLoop> m_loop;
    int m_bufferSize = 1000;
    bool m_inTray = false;
    bool m_closing = false;
    bool m_trayFailureLogged = false;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_trayMenu = nullptr;
    QTimer* m_logTimer;
    std::mutex m_pendingLock;
    QStringList m_pending;
    bool m_pendingClosing = false;
};

// The collector's icon, drawn (no image files needed).
QIcon GatherlynIcon();
