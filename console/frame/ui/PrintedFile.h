#pragma once
// A print a person sends to a file ("Print to File (PDF)" in a print dialog) is a named output
// like any other: the printer writes a temporary file of its own, and the chosen file is then
// written through the one writer of named outputs, which refuses a link, a folder, a pipe, the
// log a result tab shows and the installation's own files, and asks before it replaces an
// existing file, naming it (No by default). A print to a printer is left as it is.
// UI thread only.

#include "common/platform/FileOps.h"

#include <QTemporaryFile>

#include <memory>
#include <optional>
#include <string>

class PrintedFile {
public:
    // Call once the print dialog was accepted, before anything is printed, with the printer's
    // output file (empty for a printer). A chosen file is checked (refused or asked about, the
    // words shown) and the file the printer is to write instead is returned (a temporary file;
    // empty for a printer: nothing to change). nullopt: nothing is to be printed (said already).
    std::optional<QString> Prepare(const QString& chosen);
    // Call once the printing ended (`printed`: it went through): the printed file is written at
    // the chosen name. True when there was nothing to write or it was written; false (said).
    bool Finish(bool printed);
    // The file the person chose, empty for a print to a printer.
    const std::string& Target() const { return m_target; }

private:
    std::string m_target;
    std::unique_ptr<QTemporaryFile> m_temp;
    ReplaceQuestion m_question{"Print to File"};   // the answer given before the print
};
