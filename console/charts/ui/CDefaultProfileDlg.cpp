/*
 * Shows and stores the settings that make up the default chart profile: background, four graph
 * widths and the opening position. The constructor loads the profile into the fields and remembers
 * in m_opened whether that worked; accept() builds a new profile from the fields and saves it only
 * if it did. So a profile that could not be loaded is not replaced by blank fields.
 */
#include "console/charts/ui/CDefaultProfileDlg.h"

#include "console/charts/ChartRights.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/CColourPickerXP.h"
#include "console/frame/ui/ColourPalettePopup.h"
#include "console/frame/ui/ReadOnlyForm.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CDefaultProfileDlg::CDefaultProfileDlg(SettingsStore store, QWidget* parent) : QDialog(parent), m_store(std::move(store))
{
    setWindowTitle(QStringLiteral("Default Profile"));
    m_background = new CColourPickerXP(this);
    auto* widths = new QGroupBox(QStringLiteral("Graph Width for "), this);
    auto* widthForm = new QFormLayout(widths);
    // The order of these labels is also that of the arrays values and targets below; all three
    // must change together, or a width would go to another kind of graph.
    const char* labels[4] = {"Event Values :", "String Values :", "IP Addr Values :", "Decimal Values :"};
    for (int i = 0; i < 4; ++i) {
        m_widths[i] = new QComboBox(widths);
        m_widths[i]->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
        // Blank until a profile is loaded, so a failed load does not look like a width of 1.
        m_widths[i]->setCurrentIndex(-1);
        widthForm->addRow(QString::fromLatin1(labels[i]), m_widths[i]);
    }
    auto* position = new QGroupBox(QStringLiteral("On opening go to :"), this);
    m_begin = new QRadioButton(QStringLiteral("Begining"), position);
    m_end = new QRadioButton(QStringLiteral("End"), position);
    auto* positionLayout = new QVBoxLayout(position);
    positionLayout->addWidget(m_begin);
    positionLayout->addWidget(m_end);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Background Color :"), m_background);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Set Default"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(widths);
    layout->addWidget(position);
    layout->addWidget(buttons);

    ChartProfile profile;
    m_opened = LoadChartProfile(m_store, profile);
    if (m_opened) {
        const int values[4] = {profile.eventWidth, profile.stringWidth, profile.ipWidth, profile.decimalWidth};
        // A stored width of 2 is index 1. A width outside 1 to 3 matches no entry and leaves the
        // box blank.
        for (int i = 0; i < 4; ++i)
            m_widths[i]->setCurrentIndex(values[i] - 1);
        m_background->SetColour(profile.background);
        (profile.atEnd ? m_end : m_begin)->setChecked(true);
    }
    // The defaults are the charts' own (recorded as a change of the list of charts): shown, not
    // changed, to a profile that may not change that list.
    ShowReadOnlyUnless(*this, ChartChangeRefusal(nullptr, std::string()).empty(), ChartsActingProfile(nullptr),
                       "the default profile of the charts");
}

// The leading :: is needed: inside the class the plain name finds this method and hides the free
// function.
uint32_t CDefaultProfileDlg::ReadProfileValue(const std::string& name)
{
    return ::ReadProfileValue(SettingsStore(), name);
}

void CDefaultProfileDlg::accept()
{
    // Shown read-only, the dialog ends as rejected even through Set Default, so the caller does
    // not take it for a change.
    if (IsFormReadOnly(*this)) {
        QDialog::reject();
        return;
    }
    if (m_opened) {
        ChartProfile profile;
        int* targets[4] = {&profile.eventWidth, &profile.stringWidth, &profile.ipWidth, &profile.decimalWidth};
        // A blank box has index -1, which is raised to 0 and saved as width 1; index 2 is saved as
        // 3.
        for (int i = 0; i < 4; ++i)
            *targets[i] = std::max(0, m_widths[i]->currentIndex()) + 1;
        profile.background = m_background->GetColour();
        profile.atEnd = m_end->isChecked();
        SaveChartProfile(m_store, profile);
        if (HasApp() && theApp().m_history)
            theApp().m_history->AddEntry(2, "Chart_List", "Default Profile");
    }
    QDialog::accept();
}
