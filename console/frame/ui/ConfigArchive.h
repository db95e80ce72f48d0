#pragma once
// ConfigArchive: the File menu's copies of the configuration and the history
// out of the console and back: archive the configuration, archive the
// history, restore a configuration. Each needs the "superusers" profile and
// refuses any other before it makes or asks anything (the archive of the
// configuration in the words of the command table, recorded once as its
// attempt). The archive folder is ConfigPath/arc, made by each operation once
// its user may go on. UI thread only.

#include <string>

class CPilotdeskGUIApp;
class GodNode;
class QWidget;

class ConfigArchive {
public:
    ConfigArchive(CPilotdeskGUIApp& app, QWidget* parent);

    // The file to restore, chosen by the user and read whole into `loaded`; false (and
    // `loaded` empty) when refused, cancelled, when the file does not read whole, which is
    // said with its line and reason, or when it is not a main configuration (the users file,
    // one tree's file, ...: NotMainConfigurationReason), which is said with the file's name and
    // what it holds (a file of another kind that does not read on its own, such as one tree's file
    // whose links name other trees, is named with its kind before the reader's words). Touches
    // nothing of the configuration in use; File > Restore > Configuration (PilotdeskShell) writes
    // what it read.
    bool ReadRestoreFile(GodNode& loaded);
    // False only when the user may not archive.
    bool ArchiveConfiguration();
    bool ArchiveHistory();

    const std::string& Folder() const { return m_folder; }
    // The file the last ReadRestoreFile read whole.
    const std::string& RestoreFile() const { return m_restoreFile; }

private:
    bool IsSuperuser(const char* refusal) const;
    void MakeFolder() const;

    CPilotdeskGUIApp& m_app;
    QWidget* m_parent;
    std::string m_folder;
    std::string m_restoreFile;
};
