#pragma once
// "Advanced Bubble Settings" and "Advanced Multi Symbol Line Settings": the
// value intervals of a Bubble or Multi Symbol Line diagram, each drawn with a
// symbol (name, size, edge and fill colours) or a picture; the Bubble dialog
// also splits a range automatically. OK hands the list back unchecked.
// UI thread only.

#include "console/reports/AdvancedSettings.h"

#include <QDialog>

#include <string>
#include <vector>

class CColourPickerXP;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

class CAdvancedBubbleDlg : public QDialog {
    Q_OBJECT
public:
    CAdvancedBubbleDlg(std::vector<SubdivInterval> intervals, std::string installPath, QWidget* parent = nullptr);

    const std::vector<SubdivInterval>& Intervals() const { return m_intervals; }

    void OnAdd();
    void OnReplace();
    void OnRemove();
    void OnRemoveAll();
    void OnCreate();
    void OnBrowse();
    // Loads a row into the controls (double click).
    void LoadRow(int row);
    // Enables the controls of the checked mode.
    void OnMode();

    QLineEdit* MinimumEdit() const { return m_min; }
    QLineEdit* MaximumEdit() const { return m_max; }
    QRadioButton* SymbolRadio() const { return m_symbolMode; }
    QRadioButton* ImageRadio() const { return m_imageMode; }
    QRadioButton* SplitRadio() const { return m_splitMode; }
    QComboBox* SymbolBox() const { return m_symbol; }
    QLineEdit* SizeEdit() const { return m_size; }
    QLineEdit* ImageEdit() const { return m_image; }
    QPushButton* BrowseButton() const { return m_browse; }
    QPushButton* AddButton() const { return m_add; }
    QLineEdit* SplitEdit() const { return m_splits; }
    CColourPickerXP* EdgePicker() const { return m_edge; }
    CColourPickerXP* FillPicker() const { return m_fill; }
    QTableWidget* List() const { return m_list; }

protected:
    // `splitting`: the Bubble dialog (with "Autosplit with"); the Multi Symbol Line dialog has none.
    CAdvancedBubbleDlg(std::vector<SubdivInterval> intervals, std::string installPath, bool splitting,
                       QWidget* parent);

private:
    bool Read(SubdivInterval& out);
    void Refresh(int select = -1);

    std::vector<SubdivInterval> m_intervals;
    std::string m_installPath;
    bool m_splitting;
    QLineEdit* m_min;
    QLineEdit* m_max;
    QRadioButton* m_symbolMode;
    QRadioButton* m_imageMode;
    QRadioButton* m_splitMode = nullptr;
    QComboBox* m_symbol;
    QLineEdit* m_size;
    CColourPickerXP* m_edge;
    CColourPickerXP* m_fill;
    QLineEdit* m_image;
    QPushButton* m_browse;
    QLineEdit* m_splits = nullptr;
    QPushButton* m_create = nullptr;
    QPushButton* m_add;
    QPushButton* m_replace;
    QTableWidget* m_list;
};
