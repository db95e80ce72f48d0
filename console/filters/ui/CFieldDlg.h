#pragma once
// CFieldDlg: the "Field New" / "Field Edit" dialog (162) over a
// FieldDialogModel: it shows the model's controls, hands every user change to
// the model's command and shows the result. OK ends the dialog only when the
// model stored the field. GUI thread only.

#include "console/filters/FieldDialogModel.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CFieldDlg : public QDialog {
    Q_OBJECT
public:
    CFieldDlg(FieldDialogModel& model, QWidget* parent = nullptr);

    FieldDialogModel& Model() { return m_model; }
    // Takes what the user typed or chose into the model.
    void ReadControls();
    // Shows the model.
    void ShowControls();
    void OnOK();
    void OnRules();

    QComboBox* NameBox() const { return m_name; }
    QComboBox* MappedToBox() const { return m_mappedTo; }
    QLineEdit* CommentEdit() const { return m_comment; }
    QRadioButton* FixedRadio() const { return m_fixed; }
    QRadioButton* VariableRadio() const { return m_variable; }
    QLineEdit* ValueEdit() const { return m_value; }
    QComboBox* FormatBox() const { return m_format; }
    QComboBox* SubFormatBox() const { return m_subFormat; }
    QCheckBox* PrefixBox() const { return m_prefixBox; }
    QLineEdit* PrefixEdit() const { return m_prefix; }
    QCheckBox* SuffixBox() const { return m_suffixBox; }
    QLineEdit* SuffixEdit() const { return m_suffix; }
    QCheckBox* OffsetBox() const { return m_offsetBox; }
    QLineEdit* OffsetEdit() const { return m_offset; }
    QCheckBox* CountBox() const { return m_countBox; }
    QLineEdit* CountEdit() const { return m_count; }
    QComboBox* CountModeBox() const { return m_countMode; }
    QCheckBox* ListTypeBox() const { return m_listType; }
    QComboBox* ListSeparatorBox() const { return m_listSeparator; }
    QCheckBox* MandatoryBox() const { return m_mandatory; }

private:
    void Command(void (FieldDialogModel::*op)());
    void Location(FieldDialogModel::Box box);

    FieldDialogModel& m_model;
    bool m_showing = false;
    QComboBox* m_name;
    QComboBox* m_mappedTo;
    QLineEdit* m_comment;
    QRadioButton* m_fixed;
    QRadioButton* m_variable;
    QLineEdit* m_value;
    QComboBox* m_format;
    QComboBox* m_subFormat;
    QPushButton* m_rules;
    QCheckBox* m_listType;
    QComboBox* m_listSeparator;
    QCheckBox* m_mandatory;
    QLineEdit* m_wordSeparators;
    QCheckBox* m_prefixBox;
    QLineEdit* m_prefix;
    QCheckBox* m_suffixBox;
    QLineEdit* m_suffix;
    QCheckBox* m_offsetBox;
    QLineEdit* m_offset;
    QComboBox* m_offsetBase;
    QCheckBox* m_countBox;
    QLineEdit* m_count;
    QComboBox* m_countMode;
};
