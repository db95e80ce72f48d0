#pragma once
// "Add Diagram to Report" / "Edit Diagram Report": a Diagram item over a saved
// summary's variable: the kind (by the variable's number of fields), colour,
// row selection, sort choices, Bubble display options and, through Advanced...,
// the interval settings of Bubble and Multi Symbol Line and the Pie settings
// (defaults for a new item). UI thread only.

#include "console/reports/ui/SummaryItemDlg.h"

class CColourPickerXP;
class QCheckBox;
class QLabel;
class QPushButton;

class CDiagramItemDlg : public SummaryItemDlg {
    Q_OBJECT
public:
    CDiagramItemDlg(const GodNode* item, SummaryItemContext context, const std::string& summaryName,
                    const std::string& variableLabel, QWidget* parent = nullptr);

    // The icon number of the chosen kind (1 until a kind is chosen).
    int m_iconNumber = 1;

    void OnSelchangeVariable() override;
    void OnSelchangeType();
    void OnSelchangeSelect() override;
    void OnSelchangeXSort();
    void OnSelchangeYSort();
    void OnDetails();
    // Advanced...: the settings dialog of Pie, Multi Symbol Line or Bubble; OK takes them back.
    void OnAdvanced();

    QComboBox* TypeBox() const { return m_type; }
    // The preview picture of the chosen kind (empty without one).
    QLabel* Preview() const { return m_preview; }
    QPushButton* AdvancedButton() const { return m_advanced; }
    CColourPickerXP* ColourPicker() const { return m_colour; }
    QLabel* ColourLabel() const { return m_colourLabel; }
    QCheckBox* GlobalCheck() const { return m_global; }
    QCheckBox* DetailsCheck() const { return m_details; }
    QCheckBox* FrameCheck() const { return m_frame; }
    QComboBox* XSortBox() const { return m_xSort; }
    QComboBox* YSortBox() const { return m_ySort; }
    QComboBox* XSensBox() const { return m_xSens; }
    QComboBox* YSensBox() const { return m_ySens; }

    // The default advanced settings of a new item.
    static std::vector<SubdivInterval> DefaultBubbleIntervals();
    static std::vector<SubdivInterval> DefaultMultiSymbolIntervals();
    static PieAdvancedSettings DefaultPieSettings();

public slots:
    void accept() override;

protected:
    void OnSummaryChanging() override;

private:
    void ShowPreview(const std::string& kind);

    QComboBox* m_type;
    QLabel* m_preview;
    QLabel* m_colourLabel;
    CColourPickerXP* m_colour;
    QPushButton* m_advanced = nullptr;
    QCheckBox* m_global;
    QCheckBox* m_details;
    QCheckBox* m_frame;
    QComboBox* m_xSort;
    QComboBox* m_ySort;
    QComboBox* m_xSens;
    QComboBox* m_ySens;
    std::vector<SubdivInterval> m_bubble;
    std::vector<SubdivInterval> m_multiSymbol;
    PieAdvancedSettings m_pie;
};
