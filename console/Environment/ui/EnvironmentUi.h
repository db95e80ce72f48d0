#pragma once
// What the environment views share: the EnvironmentContext of the running
// console (tree, file, profile, history, host status cache hooks), the
// program's own icons of the environment (drawn like the toolbar images),
// the icon of an icon file, texts between bytes and widgets, the view-only
// text colour and the help pages. GUI thread only.

#include "console/Environment/EnvironmentContext.h"
#include "console/Environment/EnvironmentDialogModels.h"
#include "console/frame/ui/NameText.h"

#include <QColor>
#include <QIcon>
#include <QLineEdit>
#include <QString>

#include <functional>

#include <string>

class QWidget;

// The context of the running console, refreshed at each call (the tree changes with every
// configuration load). Without an application it holds no tree.
EnvironmentContext& AppEnvironmentContext();
// Replaces what AppEnvironmentContext returns (tests); null goes back to the application's.
void SetEnvironmentContextOverride(EnvironmentContext* context);

// Program icons: 128 (installation), 185 (collector), 186 (equipment), 220 (equipment type),
// 321 (group), 10099 (gateway). A neutral square for another id.
QIcon ProgramIcon(int id);
// The first icon of an .ico file; `fallbackId`'s program icon when the path is empty or the
// file gives no icon.
QIcon FileIcon(const std::string& path);  // a null icon when the file gives none
QIcon FileIconOr(const std::string& path, int fallbackId);

// A tooltip that shows `text` as plain text (markup shown as typed, "\r\n" and "\n" as line breaks).
QString PlainToolTip(const QString& text);

// Text colour of the rows the profile may only view.
QColor ViewOnlyColour();

// The fields the equipment and gateway dialogs share, moved between the widgets and the
// dialog's form (env::EquipmentForm, env::GatewayForm).
struct HostFormFields {
    QLineEdit* name;
    QLineEdit* address;
    QLineEdit* port;
    QLineEdit* comment;
    QLineEdit* location;

    template <class Form>
    void Show(const Form& form) const
    {
        name->setText(BytesToQString(form.name));
        address->setText(BytesToQString(form.address));
        port->setText(BytesToQString(form.port));
        comment->setText(BytesToQString(form.comment));
        location->setText(BytesToQString(form.location));
    }
    template <class Form>
    void Read(Form& form) const
    {
        form.name = QStringToBytes(name->text());
        form.address = QStringToBytes(address->text());
        form.port = QStringToBytes(port->text());
        form.comment = QStringToBytes(comment->text());
        form.location = QStringToBytes(location->text());
    }
    // The focus after a refused OK, when it names the name, the address or the port.
    void Focus(env::FormField field) const;
};

// Lets an address field take up to four dot-separated numbers of up to three digits.
void SetAddressValidator(QLineEdit* field);

// Runs `work` on a worker thread while the GUI thread keeps serving events under the wait
// cursor; returns its result.
int RunWithWaitCursor(const std::function<int()>& work);
