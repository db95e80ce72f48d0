#pragma once
// The wait dialog of long log reads (Goto End, Goto Line, Find across blocks):
// "Reading file...", "Current Block :" with the block being read, and Cancel.
// The read runs on a worker thread that the dialog owns; the dialog keeps the
// window responsive while it waits and joins the worker before it returns.
// Cancel asks the worker to stop after the block being read. GUI thread only.

#include <QDialog>

#include <atomic>
#include <functional>
#include <stop_token>

class QLabel;

class LogWaitDlg : public QDialog {
    Q_OBJECT
public:
    using Work = std::function<void(std::stop_token stop, std::atomic<int>& block)>;

    LogWaitDlg(const QString& title, QWidget* parent);
    // Runs the work on a worker and waits for it; true when Cancel was pressed.
    bool Run(const Work& work);
    QLabel* BlockLabel() const { return m_block; }

protected:
    void reject() override;

private:
    QLabel* m_block;
    std::stop_source m_stop;
    bool m_cancelled = false;
};
