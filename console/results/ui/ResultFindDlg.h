#pragma once
// ResultFindDlg: the "Find" dialog of the result grid: a row number (line
// mode) or a text with a word mode and a case flag (text mode). In text mode
// First, Previous, Next and Last search at once through the search handler and
// the dialog stays open; in line mode OK closes it and the owner searches.
// GUI thread only.

#include <QDialog>
#include <QStringList>

#include <functional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class ResultFindDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kLineMode = 1;
    static constexpr int kTextMode = 2;

    explicit ResultFindDlg(QWidget* parent = nullptr);

    // Called with the settings to copy into the grid before a search.
    void SetApplyHandler(std::function<void()> apply) { m_apply = std::move(apply); }
    // Runs a search job (0 previous, 2 next, 3 first, 4 last) while the dialog stays open.
    void SetSearchHandler(std::function<void(int job)> search) { m_search = std::move(search); }
    void SetSettings(const QString& text, bool caseSensitive, int mode, int wordMode);
    void SetHistory(const QStringList& history) { m_history = history; }

    QString GetSearchText() const { return m_text; }
    bool GetCaseSensitive() const { return m_caseSensitive; }
    int GetSearchMode() const { return m_mode; }
    int GetWordMode() const { return m_wordMode; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ApplyLayout();
    void OnSearchButton(int job);
    void OnOk();
    QString ComboText() const;

    std::function<void()> m_apply;
    std::function<void(int)> m_search;
    QStringList m_history;
    QString m_text;
    bool m_caseSensitive = false;
    int m_mode = kLineMode;
    int m_wordMode = 1;
    bool m_applied = false;

    QRadioButton* m_lineRadio;
    QLineEdit* m_lineEdit;
    QRadioButton* m_textRadio;
    QComboBox* m_combo;
    QRadioButton* m_wordRadios[4];
    QCheckBox* m_case;
    QPushButton* m_first;
    QPushButton* m_previous;
    QPushButton* m_next;
    QPushButton* m_last;
    QPushButton* m_ok;
    QPushButton* m_cancelButton;
};
