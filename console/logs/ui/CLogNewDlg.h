#pragma once
// The reference log dialog (183) in its three uses: "Log New" (empty), "Add
// file to the current configuration ?" (Log New with a preset file, Browse
// disabled, a name derived from the file) and "Log Edit" (filled from a row
// of the reference logs view). OK saves through SaveLogDefinition; Log New
// then records Create under "LogFile_List". GUI thread only.

#include "console/logs/ReferenceLogList.h"

#include <QDialog>

#include <optional>
#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;

class CLogNewDlg : public QDialog {
    Q_OBJECT
public:
    // Log New (edited null, preset optional) or Log Edit (edited set).
    CLogNewDlg(ReferenceLogPlaces places, const std::string* preset, const LogDefinition* edited,
               QWidget* parent = nullptr);

    void OnOK();
    void OnBrowse();
    void OnHelp();
    bool IsEdit() const { return m_edited.has_value(); }

    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* FileEdit() const { return m_file; }
    QPushButton* BrowseButton() const { return m_browse; }
    QComboBox* EquipmentCombo() const { return m_equipment; }
    QLineEdit* CommentEdit() const { return m_comment; }

private:
    void FillEquipment();

    ReferenceLogPlaces m_places;
    std::optional<LogDefinition> m_edited;
    QLineEdit* m_name;
    QLineEdit* m_file;
    QPushButton* m_browse;
    QComboBox* m_equipment;
    QLineEdit* m_comment;
};

// The folders of the running console (or those a test set).
ReferenceLogPlaces CurrentReferenceLogPlaces();
void SetReferenceLogPlacesOverride(std::optional<ReferenceLogPlaces> places);

// A refused change of the reference logs: the attempt `attempt` (HIST_*_ATTEMPT) recorded once
// under "LogFile_List" with `name`, then the refusal shown. Nothing when `refusal` is empty; true
// when it refused.
bool RefuseReferenceLogChange(int attempt, const std::string& name, const std::string& refusal);

// Log New, with a preset file or none (and, with a file, a preset comment); 1 after a save, 0
// after Cancel. A profile that may not add a reference log is refused before the dialog (Log
// New), or not offered the file at all (a preset file, offered after a save).
int ShowLogNewDialog(QWidget* parent, const std::string* preset, const std::string& comment = {});
// Log Edit of one entry; 1 after a save, 0 after Cancel. Shown read-only to a profile that may
// not change the entry.
int ShowLogEditDialog(QWidget* parent, const std::string& name, const std::string& file,
                      const std::string& equipment, const std::string& comment);
