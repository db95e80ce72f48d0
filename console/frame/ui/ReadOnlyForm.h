#pragma once
// A dialog or an edit page shown read-only, for a profile whose level on the object it shows is
// below Modify: its inputs disabled (lists stay browsable but change nothing), its OK and every
// other button that would change something disabled, and a line at its top saying why, so that
// nothing is typed only to be refused at OK. Buttons that close or open the help stay usable, and
// so does every widget a form marks with the property "tessReadOnlyKeep" (a choice that only
// chooses what is shown); a list that picks what goes
// into the form (a click on it changes the form) is marked "tessReadOnlyInput" and disabled.
// Reversible: a page that shows another object afterwards is made editable again, exactly the
// widgets this helper disabled being enabled again. GUI thread only.

#include <QString>

#include <string>

class QLabel;
class QWidget;

// `Your profile "<profile>" does not allow changing <what>.`
std::string ReadOnlyReason(const std::string& profile, const std::string& what);

// Shows `form` read-only with the line `reason` (readOnly true), or editable again (false).
// While read-only, a widget the form's own code enables again is disabled at once; a page that
// shows another object is made editable before it is filled, so that its own states hold.
void SetFormReadOnly(QWidget& form, bool readOnly, const QString& reason = {});
// The same with the words of ReadOnlyReason; editable when `mayChange` holds.
void ShowReadOnlyUnless(QWidget& form, bool mayChange, const std::string& profile, const std::string& what);

// Whether `form` is shown read-only now.
bool IsFormReadOnly(const QWidget& form);
// The line that says why (null before the form was first made read-only).
QLabel* ReadOnlyLine(const QWidget& form);
