#pragma once
// CFindDlg: the find dialog of the result lists (query, filter and signature
// views). Line mode asks for a line number (OK goes there; an empty box or
// one that holds no number is said and the dialog stays); text mode asks for
// a text with a word mode and case, and its First, Previous, Next and Last
// buttons run the owner's searches while the dialog stays open. The owner
// keeps the settings for the next time. UI thread only.

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The searches of the view that opened the dialog; they read the dialog's
// settings through its getters and edge flag.
class FindDlgOwner {
public:
    virtual ~FindDlgOwner() = default;
    virtual void FindText() = 0;      // a new search
    virtual void FindNext() = 0;      // the last search again, forward
    virtual void FindPrevious() = 0;  // a backward search
};

class CFindDlg : public QDialog {
    Q_OBJECT
public:
    // Mode bits.
    enum : int { CaseSensitive = 1, Sentence = 2, All = 4, Some = 8, None = 16 };
    // Owner kinds.
    enum : int { OwnerQuery = 1, OwnerLog = 2, OwnerSignatures = 3 };

    CFindDlg(const std::vector<std::string>* history, QWidget* parent = nullptr);

    void SetOwner(FindDlgOwner* owner, int kind);
    // Presets the text, the case flag and the mode bits; kind 1 opens in line mode.
    void SetSearch(const std::string& text, bool caseSensitive, int kind, int modeBits);
    // The text box's text when the dialog opens: the last text searched, never a line number
    // (what the line box took last is no search and stays out of the text box and its list).
    void SetTextBoxText(const std::string& text) { m_boxText = text; }
    std::string TextBoxText() const { return m_boxText; }
    std::string GetSearchText() const { return m_text; }
    bool IsCaseSensitive() const { return m_case; }
    int GetSearchKind() const { return m_byLine ? 1 : 2; }
    int GetWordMode() const { return m_mode; }
    int OwnerKind() const { return m_ownerKind; }
    int DoModal();

    // Set while First or Last runs: the owner starts at the first or last row.
    bool m_edge = false;

    void OnInitDialog();
    void OnNext();
    void OnPrevious();
    void OnFirst();
    void OnLast();

    QRadioButton* LineRadio() const { return m_lineRadio; }
    QRadioButton* TextRadio() const { return m_textRadio; }
    QLineEdit* LineEdit() const { return m_lineEdit; }
    QComboBox* TextBox() const { return m_textBox; }
    QRadioButton* WordRadio(int bit) const;
    QCheckBox* CaseBox() const { return m_caseBox; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* FirstButton() const { return m_first; }
    QPushButton* PreviousButton() const { return m_previous; }
    QPushButton* NextButton() const { return m_next; }
    QPushButton* LastButton() const { return m_last; }

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;
    void reject() override;

private:
    void LayoutForMode();
    // The focus into the box of the mode, its text selected.
    void FocusBox();
    void ReadControls();
    void CheckChanged();
    int ModeFromControls() const;
    void SetWordRadios();

    const std::vector<std::string>* m_history;
    std::string m_text;
    std::string m_boxText;
    bool m_case = false;
    bool m_byLine = true;
    int m_mode = Sentence;
    FindDlgOwner* m_owner = nullptr;
    int m_ownerKind = 0;
    bool m_settingsRead = false;
    bool m_closingByNext = false;

    QRadioButton* m_lineRadio;
    QLineEdit* m_lineEdit;
    QRadioButton* m_textRadio;
    QComboBox* m_textBox;
    QRadioButton* m_sentence;
    QRadioButton* m_all;
    QRadioButton* m_some;
    QRadioButton* m_none;
    QCheckBox* m_caseBox;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QPushButton* m_first;
    QPushButton* m_previous;
    QPushButton* m_next;
    QPushButton* m_last;
};
