#pragma once
// "Advanced Pie Properties": the sector colours, the sectors drawn detached,
// 2D or 3D (transparent, proportional heights), small pie, donut and the label
// contents of a Pie item. OK needs two colours at least. UI thread only.

#include "console/reports/AdvancedSettings.h"

#include <QDialog>

class CColourPickerXP;
class QCheckBox;
class QLineEdit;
class QRadioButton;
class QTableWidget;

class CAdvancedPieDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAdvancedPieDlg(const PieAdvancedSettings& settings, QWidget* parent = nullptr);

    // The settings after OK.
    const PieAdvancedSettings& Settings() const { return m_settings; }

    void OnAddColor();
    void OnRemoveColors();
    void OnAddSector();
    void OnRemoveSectors();
    // "Transparent" and "Proportionnal Sector Height" only in 3D.
    void On3DRule();
    // "Background" only while a label content is checked.
    void OnLabelRule();

    QTableWidget* ColorList() const { return m_colors; }
    QTableWidget* SectorList() const { return m_sectors; }
    CColourPickerXP* ColourPicker() const { return m_colour; }
    QLineEdit* SectorEdit() const { return m_sector; }
    QRadioButton* ThreeDRadio() const { return m_3d; }
    QRadioButton* TwoDRadio() const { return m_2d; }
    QCheckBox* Check(const char* text) const;

public slots:
    void accept() override;

private:
    void FillColors(int select);
    void FillSectors(int select);

    PieAdvancedSettings m_settings;
    PieSettingsEditor m_editor;
    QTableWidget* m_colors;
    CColourPickerXP* m_colour;
    QTableWidget* m_sectors;
    QLineEdit* m_sector;
    QRadioButton* m_2d;
    QRadioButton* m_3d;
    QCheckBox* m_small;
    QCheckBox* m_donut;
    QCheckBox* m_transparent;
    QCheckBox* m_proportional;
    QCheckBox* m_value;
    QCheckBox* m_result;
    QCheckBox* m_percent;
    QCheckBox* m_background;
};
