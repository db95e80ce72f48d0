/*
 * Asks for the kind of a new split with four radio buttons, each of which stores its split flag
 * when clicked; OK without a click leaves the result at -1.
 */
#include "console/charts/ui/CSplitTypeDlg.h"

#include <QDialogButtonBox>
#include <QRadioButton>
#include <QVBoxLayout>

CSplitTypeDlg::CSplitTypeDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Split Type"));
    auto* layout = new QVBoxLayout(this);
    const struct {
        const char* text;
        int type;
    } kinds[4] = {{"Decimal", 16}, {"IP", 32}, {"Event", 128}, {"String", 64}};
    for (int i = 0; i < 4; ++i) {
        m_buttons[i] = new QRadioButton(QString::fromLatin1(kinds[i].text), this);
        // Copied into a local so that each handler captures its own flag by value; the table is
        // gone once the constructor returns.
        const int type = kinds[i].type;
        connect(m_buttons[i], &QRadioButton::clicked, this, [this, type] { m_type = type; });
        layout->addWidget(m_buttons[i]);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
