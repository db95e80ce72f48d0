#pragma once
// "Default Profile": the per-user pen widths by graph type, background and
// opening position of the charts built from results. UI thread only.

#include "console/charts/ChartWindowModel.h"
#include "common/platform/SettingsStore.h"

#include <QDialog>

class CColourPickerXP;
class QComboBox;
class QRadioButton;

class CDefaultProfileDlg : public QDialog {
    Q_OBJECT
public:
    CDefaultProfileDlg(SettingsStore store, QWidget* parent = nullptr);
    // See ::ReadProfileValue (the user settings of the program).
    static uint32_t ReadProfileValue(const std::string& name);
    void accept() override;

    QComboBox* WidthBox(int index) const { return m_widths[index]; }   // Event, String, IP, Decimal
    CColourPickerXP* Background() const { return m_background; }
    QRadioButton* AtEnd() const { return m_end; }

private:
    SettingsStore m_store;
    bool m_opened = false;
    CColourPickerXP* m_background;
    QComboBox* m_widths[4];
    QRadioButton* m_begin;
    QRadioButton* m_end;
};
