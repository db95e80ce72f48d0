/*
 * Connects data mapping to the rest of the console by registering its view and filling hooks in
 * Modules(), so that callers reach the rule check, the unsaved work and the result choice through
 * those hooks.
 */
#include "console/datamapping/ui/DataMappingModule.h"

#include "console/datamapping/DataMappingJob.h"
#include "console/datamapping/ui/CFilterSelectionDlg.h"
#include "console/datamapping/ui/CRules.h"
#include "console/datamapping/ui/CRulesDefine.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/ui/NavViewRegistry.h"

#include <QApplication>

namespace DataMappingModule {

void Install()
{
    RegisterNavView<CRules>("CRules");
    // The rule being composed on the Define page, which a log-off or a close would drop.
    Modules().unsavedWork["datamapping"] = [] { return CRulesDefine::UnsavedWork(); };
    Modules().isFieldMapped = [](const std::string& filter, const std::string& field, const std::string& source) {
        return IsFieldMappedInConfiguration(filter, field, source);
    };
    // The dialog's parent is whichever window is active at the call. Any result but Accepted gives
    // -1, which a caller must rule out before using the number as a selection.
    Modules().chooseResultStream = [](const CaptureSet& captures) {
        CFilterSelectionDlg dialog(captures, QApplication::activeWindow());
        if (dialog.exec() != QDialog::Accepted)
            return -1;
        return static_cast<int>(dialog.GetSelection());
    };
}

} // namespace DataMappingModule
