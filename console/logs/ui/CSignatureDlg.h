#pragma once
// CSignatureDlg: "Signature New" / "Signature Edit" (201): the signature's
// name, the filters offered for the chosen equipment type, the chosen filters
// in priority order (Add, Remove, Move Up, Move Down) and a comment. OK saves
// through SaveSignature. The time-filter controls exist but stay hidden and
// disabled. GUI thread only.

#include "console/logs/SignatureDefinition.h"

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

class CSignatureDlg : public QDialog {
    Q_OBJECT
public:
    CSignatureDlg(bool isNew, std::string name, std::vector<std::string> filterNames, QWidget* parent = nullptr);

    void OnTypeChange();
    void OnAdd();
    void OnRemove();
    void OnMoveUp();
    void OnMoveDown();
    void OnOK();
    std::string Name() const;

    QLineEdit* NameEdit() const { return m_name; }
    QComboBox* TypeCombo() const { return m_type; }
    QListWidget* Available() const { return m_available; }
    QListWidget* Chosen() const { return m_chosen; }
    QLineEdit* CommentEdit() const { return m_comment; }

private:
    void FillFilterChoices();
    std::vector<std::string> ChosenNames() const;
    std::string SelectedType() const;

    bool m_isNew;
    std::string m_editedName;   // Edit: the signature being edited
    std::vector<std::string> m_filterNames;
    QLineEdit* m_name;
    QComboBox* m_type;
    QListWidget* m_available;
    QListWidget* m_chosen;
    QLineEdit* m_comment;
    QLineEdit* m_timeFilter;
};

// The dialog in New mode; 1 when a signature was saved (name then holds it).
int NewSignatureDialog(std::string& name, QWidget* parent);
// The dialog in Edit mode for an existing signature; 1 when saved.
int EditSignatureDialog(const std::string& name, QWidget* parent);
