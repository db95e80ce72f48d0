#pragma once
// CLogCollectDlg: "Log Collect New" / "Log Collect Edit" (dialog 360): the
// collect's name, equipment (with its assignment), equipment type, log format
// and the Save and Display options. Lists, rules, checks and writes are
// CollectDialogModel's. GUI thread only.

#include "console/collectors/CollectDialogModel.h"

#include <QDialog>

#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;

class CLogCollectDlg : public QDialog {
    Q_OBJECT
public:
    // `collect` empty: a new collect. Reads and writes g_god as `profile`.
    CLogCollectDlg(const QString& caption, const std::string& collect, const std::string& profile,
                   QWidget* parent = nullptr);
    ~CLogCollectDlg() override;
    // False when the dialog must not be shown (its message was given).
    bool Opened() const { return m_opened; }

    void OnEquipmentChanged();
    void OnTypeChanged();
    void OnFilterChanged();
    void OnDisplayOriginal();
    void OnDisplayFiltered();
    void OnOK();
    void OnHelp();

    QLineEdit* NameEdit() const { return m_name; }
    QComboBox* EquipmentBox() const { return m_equipment; }
    QLineEdit* AssignedEdit() const { return m_assigned; }
    QComboBox* TypeBox() const { return m_type; }
    QComboBox* FilterBox() const { return m_filter; }
    QCheckBox* SaveOriginal() const { return m_saveOriginal; }
    QCheckBox* SaveFiltered() const { return m_saveFiltered; }
    QCheckBox* DisplayOriginal() const { return m_displayOriginal; }
    QCheckBox* DisplayFiltered() const { return m_displayFiltered; }

private:
    CollectForm Form() const;
    void Show(const CollectForm& form);
    void FillFilters(const std::vector<std::string>& filters, const std::string& selected);

    std::unique_ptr<CollectDialogModel> m_model;
    bool m_opened = false;
    QLineEdit* m_name;
    QComboBox* m_equipment;
    QLineEdit* m_assigned;
    QComboBox* m_type;
    QComboBox* m_filter;
    QCheckBox* m_saveOriginal;
    QCheckBox* m_saveFiltered;
    QCheckBox* m_displayOriginal;
    QCheckBox* m_displayFiltered;
};
