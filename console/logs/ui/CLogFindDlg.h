#pragma once
// The modeless "Find" dialog of the filter-definition view (dialog 272): four
// drop-down combos "All of these words :", "The exact phrase :", "At least
// one of these words :", "None of these words :" with their remembered texts,
// and the buttons "Previous" and "Next". OK, Cancel and Help exist but are
// hidden. The criteria it reads are the view's (program-wide). GUI thread only.

#include "console/logs/LogFind.h"

#include <QDialog>

#include <array>
#include <functional>

class QComboBox;
class QPushButton;

class CLogFindDlg : public QDialog {
    Q_OBJECT
public:
    // next: true forward, false backward; the dialog is the owner of messages.
    using SearchFn = std::function<void(bool next)>;

    CLogFindDlg(FindCriteria& criteria, const FindHistory* history, SearchFn search, QWidget* parent);

    QComboBox* Box(int box) const { return m_boxes[static_cast<size_t>(box)]; }
    QPushButton* NextButton() const { return m_next; }
    QPushButton* PreviousButton() const { return m_previous; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

    void OnNext();
    void OnPrevious();
    void OnOK();
    void OnCancel();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool ReadCriteria();
    void RunSearch(bool next);

    FindCriteria& m_criteria;
    const FindHistory* m_history;
    SearchFn m_search;
    std::array<QComboBox*, kFindBoxCount> m_boxes{};
    QPushButton* m_next;
    QPushButton* m_previous;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QPushButton* m_help;
    bool m_closingByButton = false;
};
