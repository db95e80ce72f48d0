#pragma once
// "Appearance Settings": the nine report text fonts (face and file, bold,
// italic, size, colour, angle) and the page and diagram backgrounds of the
// definition being edited. The caller copies its settings in, runs the dialog
// and takes them back on OK. UI thread only.

#include "console/reports/AppearanceEditor.h"

#include <QDialog>

#include <map>
#include <string>

class CColourPickerXP;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableWidget;

class CAppearanceSettingsDlg : public QDialog {
    Q_OBJECT
public:
    // `fonts`: face -> font file, the faces offered (ListReportFonts() by default).
    CAppearanceSettingsDlg(const AppearanceSettings& settings, std::map<std::string, std::string> fonts,
                           QWidget* parent = nullptr);

    const AppearanceSettings& Settings() const { return m_editor.settings; }

    // Brings item `index` into the controls.
    void SelectItem(int index);

    QComboBox* FaceBox() const { return m_face; }
    QCheckBox* BoldCheck() const { return m_bold; }
    QCheckBox* ItalicCheck() const { return m_italic; }
    QLineEdit* SizeEdit() const { return m_size; }
    QLineEdit* AngleEdit() const { return m_angle; }
    CColourPickerXP* ColourPicker() const { return m_colour; }
    CColourPickerXP* PagePicker() const { return m_page; }
    CColourPickerXP* DiagramPicker() const { return m_diagram; }
    QTableWidget* ItemList() const { return m_list; }

    // A picker reported a colour: all three are read again.
    void OnColourChanged();

private:
    void RefreshRow(int row);

    AppearanceEditor m_editor;
    std::map<std::string, std::string> m_fonts;
    bool m_loading = false;
    QComboBox* m_face;
    QCheckBox* m_bold;
    QCheckBox* m_italic;
    QLineEdit* m_size;
    CColourPickerXP* m_colour;
    QLineEdit* m_angle;
    QTableWidget* m_list;
    CColourPickerXP* m_page;
    CColourPickerXP* m_diagram;
};
