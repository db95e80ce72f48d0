#pragma once
// ToolProgressDlg: the modeless "Please wait..." dialog of a tool editor's
// run: "File %d on %d", a bar for the current item, a bar for the whole run
// and Cancel. It reads the run's progress figures (atomics of the FileTool)
// every 100 ms; the run's thread never touches it. Cancel, Escape and the
// close box ask the editor to stop the run; the editor hides the dialog when
// the run has ended. UI thread only.

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
struct ToolProgress;

class ToolProgressDlg : public QDialog {
    Q_OBJECT
public:
    // `cancel` is called for Cancel, Escape and the close box.
    ToolProgressDlg(QWidget* parent, std::function<void()> cancel);
    ~ToolProgressDlg() override;

    // Enables, shows and raises the dialog; `source` gives the figures on every tick.
    void Show(std::function<ToolProgress()> source);
    // Stops reading, disables and hides the dialog.
    void Hide();
    // Shows one set of figures (the timer does it every 100 ms).
    void OnProgress(int item, int itemCount, float itemPercent, float totalPercent);

    QLabel* StatusText() const { return m_status; }
    QProgressBar* CurrentBar() const { return m_current; }
    QProgressBar* TotalBar() const { return m_total; }
    QPushButton* CancelButton() const { return m_cancel; }

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Tick();

    std::function<void()> m_cancelRun;
    std::function<ToolProgress()> m_source;
    QLabel* m_status;
    QProgressBar* m_current;
    QProgressBar* m_total;
    QPushButton* m_cancel;
    QTimer* m_timer;
    int m_shownItem = -1;
    int m_shownCount = -1;
};
