/*
 * Collects how a picked line is to be cut into fields, and the new fields' defaults, into one
 * request. The constructor fills the boxes and proposes a separator worked out from the line; a
 * click on a mode radio runs SetMode, which enables the boxes that PredefinedModeControls gives
 * for that mode. The user's choices reach m_request only in OnOK.
 */
#include "console/filters/ui/CPredefinedFieldsDlg.h"

#include "console/filters/PredefinedFieldsModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstring>

namespace {
QStringList entries(const std::vector<std::string>& list)
{
    QStringList out;
    for (const auto& e : list) out << QString::fromStdString(e);
    return out;
}
}  // namespace

CPredefinedFieldsDlg::CPredefinedFieldsDlg(std::string_view pickedLine, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Predefined Fields"));
    auto* top = new QVBoxLayout(this);
    auto* modes = new QGroupBox(QStringLiteral("Predefine Fields by :"), this);
    auto* form = new QFormLayout(modes);
    m_type = new QRadioButton(QStringLiteral("Type"), modes);
    m_separator = new QRadioButton(QStringLiteral("Separator"), modes);
    m_delimiter = new QRadioButton(QStringLiteral("Delimiter"), modes);
    m_fieldSeparator = new QComboBox(modes);
    m_left = new QComboBox(modes);
    m_right = new QComboBox(modes);
    // The user may type an entry of their own, which NoInsert keeps out of the list, so OnOK has
    // to read the text and not the index.
    for (QComboBox* b : {m_fieldSeparator, m_left, m_right}) {
        b->setEditable(true);
        b->setInsertPolicy(QComboBox::NoInsert);
    }
    form->addRow(m_type);
    form->addRow(m_separator);
    form->addRow(QStringLiteral("Field Separator :"), m_fieldSeparator);
    form->addRow(m_delimiter);
    form->addRow(QStringLiteral("Left :"), m_left);
    form->addRow(QStringLiteral("Right :"), m_right);
    top->addWidget(modes);
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    top->addWidget(m_text);
    auto* defaults = new QGroupBox(QStringLiteral("Default Fields Parameters"), this);
    auto* dform = new QFormLayout(defaults);
    m_wordSeparators = new QComboBox(defaults);
    m_wordSeparators->setEditable(true);
    m_wordSeparators->setInsertPolicy(QComboBox::NoInsert);
    m_mandatory = new QCheckBox(QStringLiteral("Mandatory"), defaults);
    m_recognition = new QCheckBox(QStringLiteral("Automatic Recognition"), defaults);
    dform->addRow(QStringLiteral("Word Separators :"), m_wordSeparators);
    dform->addRow(m_mandatory);
    dform->addRow(m_recognition);
    top->addWidget(defaults);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    top->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPredefinedFieldsDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    m_fieldSeparator->addItems(entries(FieldSeparatorEntries()));
    m_left->addItems(entries(LeftDelimiterEntries()));
    m_right->addItems(entries(RightDelimiterEntries()));
    m_wordSeparators->addItems(entries(WordSeparatorEntries()));
    // The lists are filled first because index 0 below needs an entry to select. The proposed
    // separator goes in as text, which an editable box takes even when no entry matches.
    m_fieldSeparator->setCurrentText(QString::fromStdString(PredefinedSeparatorEntry(proposeFieldSeparator(pickedLine))));
    m_left->setCurrentIndex(0);
    m_right->setCurrentIndex(0);
    m_wordSeparators->setCurrentIndex(0);
    // Ticked once here, because SetMode changes only whether this box is enabled, while it sets
    // the Mandatory tick anew for each mode.
    m_recognition->setChecked(true);
    // The clicked signal is not emitted by setChecked, so the setChecked call inside SetMode does
    // not lead back here.
    connect(m_type, &QRadioButton::clicked, this, [this] { SetMode(PREDEF_TYPE); });
    connect(m_separator, &QRadioButton::clicked, this, [this] { SetMode(PREDEF_SEPARATOR); });
    connect(m_delimiter, &QRadioButton::clicked, this, [this] { SetMode(PREDEF_DELIMITER); });
    SetMode(PREDEF_TYPE);
    m_request.mode = PREDEF_NONE;
}

// A mode other than separator or delimiter gives the Type radio.
QRadioButton* CPredefinedFieldsDlg::ModeRadio(int mode) const
{
    return mode == PREDEF_SEPARATOR ? m_separator : mode == PREDEF_DELIMITER ? m_delimiter : m_type;
}

// Checking one radio clears the other two, as they share a parent and are exclusive by default. A
// Mandatory tick made by the user is replaced by the mode's own value on each call.
void CPredefinedFieldsDlg::SetMode(int mode)
{
    const PredefinedModeState s = PredefinedModeControls(mode);
    ModeRadio(mode)->setChecked(true);
    m_wordSeparators->setEnabled(s.wordSeparatorsEnabled);
    m_fieldSeparator->setEnabled(s.fieldSeparatorEnabled);
    m_left->setEnabled(s.delimitersEnabled);
    m_right->setEnabled(s.delimitersEnabled);
    m_mandatory->setChecked(s.mandatory);
    m_recognition->setEnabled(s.recognitionEnabled);
    m_text->setText(QString::fromLatin1(s.text));
}

void CPredefinedFieldsDlg::OnOK()
{
    // The separator and both delimiters are stored whatever the mode, with disabled boxes read as
    // well.
    m_request.mode = m_separator->isChecked() ? PREDEF_SEPARATOR : m_delimiter->isChecked() ? PREDEF_DELIMITER : PREDEF_TYPE;
    m_request.fieldSeparator = PredefinedEntryChar(m_fieldSeparator->currentText().toStdString());
    m_request.defaults.leftDelimiter = PredefinedEntryChar(m_left->currentText().toStdString());
    m_request.defaults.rightDelimiter = PredefinedEntryChar(m_right->currentText().toStdString());
    // The limit counts UTF-8 bytes: 40 typed ASCII characters keep the first 31. The target is
    // cleared before the copy, so nothing of an earlier, longer text stays behind a shorter one;
    // it needs room for 32 bytes to end in a zero at full length.
    std::string seps = m_wordSeparators->currentText().toStdString().substr(0, 31);
    if (seps.empty()) seps = " ;";
    std::memset(m_request.wordSeparators, 0, sizeof m_request.wordSeparators);
    std::memcpy(m_request.wordSeparators, seps.data(), seps.size());
    m_request.defaults.mandatory = m_mandatory->isChecked();
    m_request.defaults.automaticRecognition = m_recognition->isChecked();
    accept();
}
