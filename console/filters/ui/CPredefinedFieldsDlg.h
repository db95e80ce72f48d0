#pragma once
// CPredefinedFieldsDlg: "Predefined Fields" (354): how the picked line is cut
// into fields in one step (by type, separator or delimiter) and the defaults
// of the new fields. OK fills Request(); its mode stays 0 until then.
// GUI thread only.

#include "common/logformat/PredefinedFields.h"

#include <QDialog>

#include <string_view>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

class CPredefinedFieldsDlg : public QDialog {
    Q_OBJECT
public:
    CPredefinedFieldsDlg(std::string_view pickedLine, QWidget* parent = nullptr);

    const PredefinedRequest& Request() const { return m_request; }
    void SetMode(int mode);
    void OnOK();

    QRadioButton* ModeRadio(int mode) const;
    QComboBox* FieldSeparatorBox() const { return m_fieldSeparator; }
    QComboBox* LeftBox() const { return m_left; }
    QComboBox* RightBox() const { return m_right; }
    QComboBox* WordSeparatorsBox() const { return m_wordSeparators; }
    QCheckBox* MandatoryBox() const { return m_mandatory; }
    QCheckBox* RecognitionBox() const { return m_recognition; }
    QLabel* ModeText() const { return m_text; }

private:
    PredefinedRequest m_request;
    QRadioButton* m_type;
    QRadioButton* m_separator;
    QRadioButton* m_delimiter;
    QComboBox* m_fieldSeparator;
    QComboBox* m_left;
    QComboBox* m_right;
    QComboBox* m_wordSeparators;
    QCheckBox* m_mandatory;
    QCheckBox* m_recognition;
    QLabel* m_text;
};
