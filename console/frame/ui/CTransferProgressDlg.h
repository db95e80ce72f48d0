#pragma once
// The progress dialog of a file transfer between the console and a
// collector: what runs ("Downloading file..." or "Uploading file..."), the
// bytes done of the total, the average rate since it opened and a moving
// bar. It starts the transfer's worker when it opens (when the caller has not
// already), reads its byte counters every 100 ms (WorkerCounters::current =
// bytes received or sent, total = the file size) and ends when the transfer
// has finished. Cancel asks "Cancel Download ?" / "Cancel Upload ?" first;
// Yes asks the transfer to stop. Without a transfer object (a wait that ends
// by itself) no cancel is offered.
// exec() returns Accepted when the transfer finished, Rejected when the user
// cancelled or the transfer failed (see Outcome()). GUI thread only, except
// Finish().

#include "console/frame/TransferMeter.h"
#include "console/frame/ui/TimedProgressDlg.h"

#include <atomic>
#include <optional>

class QLabel;
class QWidget;

// Runs `transfer` on a worker while a modal CTransferProgressDlg (owned by `parent`, with
// `heading` and `file`) shows its counters and offers Cancel; returns once the worker has ended,
// with its end state (Stopped after a cancel).
WorkerState RunTransferWithProgress(QWidget* parent, const QString& heading, bool download, const QString& file,
                                    ThreadWorker::Body transfer);

class CTransferProgressDlg : public TimedProgressDlg {
    Q_OBJECT
public:
    // transfer may be null: the dialog then only moves its bar and waits for Finish().
    explicit CTransferProgressDlg(ProgressWorker* transfer, QWidget* parent = nullptr);

    // The heading shown at the top and the direction of the transfer.
    void SetMode(const QString& heading, bool download);
    // The file and the total a download's counter shows (FormatSizeKB of the size).
    void SetFileInfo(const QString& fileName, const QString& totalSizeText);
    // Marks the transfer as finished; callable from any thread.
    void Finish() { m_finished.store(true, std::memory_order_release); }

    QString HeadingText() const;
    QString RateText() const;
    QString CounterText() const;

public slots:
    // Cancel, Escape or closing: asks before cancelling.
    void reject() override;

protected:
    void OnOpened() override;
    void OnTick() override;

private:
    void End(WorkerState outcome);

    ProgressWorker* m_transfer;
    bool m_download = true;
    QString m_fileName;
    QString m_totalText;
    std::atomic<bool> m_finished{false};
    std::optional<TransferMeter> m_meter;
    QLabel* m_heading;
    QLabel* m_rate;
    QLabel* m_counter;
    bool m_ended = false;
};
