#pragma once
// The console's modal message boxes: a fixed caption ("Tessaron",
// "Tessaron - Error", "Confirm ...") and text, standard buttons. GUI thread
// only; workers hand their questions to the GUI thread instead.

#include <QMessageBox>

class QuestionBox {
public:
    // Caption of the program's own messages.
    static constexpr const char* kAppCaption = "Tessaron";

    // Shows the box modally over parent and returns the button chosen
    // (QMessageBox::NoButton when it was closed without one).
    static QMessageBox::StandardButton Ask(QWidget* parent, const QString& caption, const QString& text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                                           QMessageBox::Icon icon = QMessageBox::Question);
};
