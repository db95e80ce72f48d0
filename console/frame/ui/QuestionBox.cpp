/*
 * Builds a QMessageBox on the stack for each question, runs its modal loop and returns the result
 * of exec() as a standard button.
 */
#include "console/frame/ui/QuestionBox.h"

QMessageBox::StandardButton QuestionBox::Ask(QWidget* parent, const QString& caption, const QString& text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton, QMessageBox::Icon icon)
{
    QMessageBox box(icon, caption, text, buttons, parent);
    // With NoButton, Qt picks the default itself.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    const int answer = box.exec();
    return static_cast<QMessageBox::StandardButton>(answer);
}
