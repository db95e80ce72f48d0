/*
 * Edits one collect in a modal form, either new or existing, with CollectDialogModel holding the
 * data and the rules while this class moves values between it and the widgets. The constructor
 * fills the lists, opens the model, shows the stored values and only then connects the handlers.
 * After that a change runs downwards: equipment sets the assignment and type, type sets the filter
 * list, and filter decides whether the filtered-lines boxes can be used. OK gathers the widgets
 * into a CollectForm and hands it to the model under the configuration lock.
 */
#include "console/collectors/ui/CLogCollectDlg.h"

#include "common/config/ConfRights.h"
#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/platform/NamedSync.h"
#include "console/Environment/ui/EnvironmentUi.h"
#include "console/frame/ui/DialogHelpers.h"
#include "console/frame/ui/ReadOnlyForm.h"
#include "console/frame/ui/HelpTopic.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProxyStyle>
#include <QVBoxLayout>

namespace {

// Picks the entry equal to the text, ignoring case, else the first one that starts with it, else
// entry 0. The whole match goes first so that "router1" finds "Router1" even when "Router10"
// stands above it.
void Select(QComboBox* box, const std::string& text)
{
    int at = box->findText(BytesToQString(text), Qt::MatchFixedString);
    if (at < 0)
        at = box->findText(BytesToQString(text), Qt::MatchStartsWith);
    box->setCurrentIndex(at < 0 ? 0 : at);
}

void Fill(QComboBox* box, const std::vector<std::string>& items)
{
    // Clearing a box and adding its first item both change the current index; unblocked, the
    // change handlers would run on a half-filled list.
    const QSignalBlocker block(box);
    box->clear();
    for (const auto& item : items)
        box->addItem(BytesToQString(item));
}

// Draws a check box's indicator as a radio button's, with its mark when the box is on.
class RadioLookStyle : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        QProxyStyle::drawPrimitive(element == PE_IndicatorCheckBox ? PE_IndicatorRadioButton : element, option, painter,
                                   widget);
    }
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        // The indicator is drawn as a radio button, so its space must be measured as one too, or
        // the mark could be scaled or clipped to the check box's size.
        if (metric == PM_IndicatorWidth)
            metric = PM_ExclusiveIndicatorWidth;
        else if (metric == PM_IndicatorHeight)
            metric = PM_ExclusiveIndicatorHeight;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

}  // namespace

CLogCollectDlg::CLogCollectDlg(const QString& caption, const std::string& collect, const std::string& profile,
                               QWidget* parent)
    : QDialog(parent)
    , m_model(std::make_unique<CollectDialogModel>(
          g_god, profile, collect,
          [](int action, const std::string& item) { AppEnvironmentContext().History(action, "Collect_List", item); }))
    , m_name(new QLineEdit(this))
    , m_equipment(new QComboBox(this))
    , m_assigned(new QLineEdit(this))
    , m_type(new QComboBox(this))
    , m_filter(new QComboBox(this))
    , m_saveOriginal(new QCheckBox(QStringLiteral("Original Log Lines"), this))
    , m_saveFiltered(new QCheckBox(QStringLiteral("Filtered Log Lines"), this))
    , m_displayOriginal(new QCheckBox(QStringLiteral("Original Log Lines"), this))
    , m_displayFiltered(new QCheckBox(QStringLiteral("Filtered Log Lines"), this))
{
    setWindowTitle(caption);
    m_name->setMaxLength(127);
    // Derived from the equipment through the model, so it is display only and Form() does not
    // return it.
    m_assigned->setReadOnly(true);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral(" Collect Name"), m_name);
    form->addRow(QStringLiteral(" Equipment"), m_equipment);
    form->addRow(QStringLiteral(" Assigned to"), m_assigned);
    form->addRow(QStringLiteral(" Equipment Type"), m_type);
    form->addRow(QStringLiteral(" Filter"), m_filter);
    auto* save = new QGroupBox(QStringLiteral("Save"), this);
    auto* saveLayout = new QVBoxLayout(save);
    saveLayout->addWidget(m_saveOriginal);
    saveLayout->addWidget(m_saveFiltered);
    auto* display = new QGroupBox(QStringLiteral("Display"), this);
    auto* displayLayout = new QVBoxLayout(display);
    displayLayout->addWidget(m_displayOriginal);
    displayLayout->addWidget(m_displayFiltered);
    // Only the handlers change the display boxes (they act as two radio buttons that may both be
    // off); they look like radio buttons, with the mark of the chosen one.
    auto* radioLook = new RadioLookStyle;
    // setStyle() does not take ownership; as a child of the dialog the one style shared by both
    // boxes is deleted with it.
    radioLook->setParent(this);
    m_displayOriginal->setStyle(radioLook);
    m_displayFiltered->setStyle(radioLook);
    auto* groups = new QHBoxLayout;
    groups->addWidget(save);
    groups->addWidget(display);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CLogCollectDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(QDialog::Rejected); });
    connect(buttons, &QDialogButtonBox::helpRequested, this, &CLogCollectDlg::OnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(groups);
    layout->addWidget(buttons);

    // The choices must be in place before Show() runs, because it selects among them.
    Fill(m_equipment, m_model->AssignedEquipment());
    Fill(m_type, m_model->Types());
    CollectForm initial;
    std::vector<std::string> filters;
    m_opened = m_model->Open(initial, filters);
    if (m_opened) {
        Show(initial);
        FillFilters(filters, initial.filter);
        // Called by hand: FillFilters() blocks the signal and nothing is connected yet, but the
        // filtered-lines boxes must already match the opened filter.
        OnFilterChanged();
    }
    // Connected after the stored values are shown, so that opening a collect does not replace its
    // type and filter with the equipment's defaults.
    connect(m_equipment, &QComboBox::currentIndexChanged, this, [this](int) { OnEquipmentChanged(); });
    connect(m_type, &QComboBox::currentIndexChanged, this, [this](int) { OnTypeChanged(); });
    connect(m_filter, &QComboBox::currentIndexChanged, this, [this](int) { OnFilterChanged(); });
    // The clicked signal comes from the user only, so the setChecked() calls in the handlers do
    // not call them again.
    connect(m_displayOriginal, &QCheckBox::clicked, this, [this] { OnDisplayOriginal(); });
    connect(m_displayFiltered, &QCheckBox::clicked, this, [this] { OnDisplayFiltered(); });
    // A profile that may only view the collect sees it and can only close.
    if (m_model->IsEdit())
        ShowReadOnlyUnless(*this, m_model->MayChange(), profile, conf_EntryText("Collect_List", collect));
    if (parent)
        CenterWindowOnParent(this, false);
}

CLogCollectDlg::~CLogCollectDlg() = default;

// Takes a snapshot of the widgets as they stand. A disabled box still reports its check mark,
// which is why OnFilterChanged() clears the marks as well as disabling the boxes.
CollectForm CLogCollectDlg::Form() const
{
    CollectForm f;
    f.name = QStringToBytes(m_name->text());
    f.equipment = QStringToBytes(m_equipment->currentText().left(127));
    f.type = QStringToBytes(m_type->currentText().left(127));
    f.filter = QStringToBytes(m_filter->currentText().left(255));
    f.saveOriginal = m_saveOriginal->isChecked();
    f.saveFiltered = m_saveFiltered->isChecked();
    f.displayOriginal = m_displayOriginal->isChecked();
    f.displayFiltered = m_displayFiltered->isChecked();
    return f;
}

// Shows everything except the filter, whose list depends on the type and is set by FillFilters().
void CLogCollectDlg::Show(const CollectForm& form)
{
    m_name->setText(BytesToQString(form.name));
    {
        const QSignalBlocker a(m_equipment), b(m_type);
        // A value outside the choices (a read-only collect whose equipment lost its assignment)
        // is shown as it is, never replaced by another entry.
        if (!form.equipment.empty() && m_equipment->findText(BytesToQString(form.equipment), Qt::MatchFixedString) < 0)
            m_equipment->addItem(BytesToQString(form.equipment));
        Select(m_equipment, form.equipment);
        Select(m_type, form.type);
    }
    // Set here because the blocked equipment signal does not run OnEquipmentChanged().
    m_assigned->setText(BytesToQString(m_model->AssignedTo(form.equipment)));
    m_saveOriginal->setChecked(form.saveOriginal);
    m_saveFiltered->setChecked(form.saveFiltered);
    m_displayOriginal->setChecked(form.displayOriginal);
    m_displayFiltered->setChecked(form.displayFiltered);
}

// Replaces the filter list and selects an entry without a signal; the caller must run
// OnFilterChanged() afterwards.
void CLogCollectDlg::FillFilters(const std::vector<std::string>& filters, const std::string& selected)
{
    Fill(m_filter, filters);
    // The block inside Fill() ended when it returned, so the selection needs its own.
    const QSignalBlocker block(m_filter);
    Select(m_filter, selected);
}

void CLogCollectDlg::OnEquipmentChanged()
{
    const std::string equipment = QStringToBytes(m_equipment->currentText());
    m_assigned->setText(BytesToQString(m_model->AssignedTo(equipment)));
    std::string type = m_model->EquipmentType(equipment);
    {
        // Blocked so that OnTypeChanged() runs exactly once, through the call below, even when the
        // new equipment has the same type and the index does not move.
        const QSignalBlocker block(m_type);
        Select(m_type, type.empty() ? std::string("(NO TYPE)") : type);
    }
    OnTypeChanged();
}

// Rebuilds the filters for the type and takes the model's default; the filter chosen before is
// dropped, even if the new list also has it.
void CLogCollectDlg::OnTypeChanged()
{
    const auto filters = m_model->Filters(QStringToBytes(m_type->currentText()));
    FillFilters(filters, CollectDialogModel::DefaultFilter(filters));
    OnFilterChanged();
}

// Without a filter there are no filtered lines to save or display, so both marks are removed.
// Choosing a real filter again enables the boxes but leaves them unchecked.
void CLogCollectDlg::OnFilterChanged()
{
    const bool none = m_filter->currentText() == QStringLiteral("(NO FILTER)");
    if (none) {
        m_saveFiltered->setChecked(false);
        m_displayFiltered->setChecked(false);
    }
    m_saveFiltered->setEnabled(!none);
    m_displayFiltered->setEnabled(!none);
}

void CLogCollectDlg::OnDisplayOriginal()
{
    CollectForm f = Form();
    // The signal arrives after the toggle: a box that was off now reads true, and flipping it
    // gives the model the state before the click.
    f.displayOriginal = !f.displayOriginal;   // undo the box's own toggle: the rule decides
    CollectDialogModel::ClickDisplayOriginal(f);
    m_displayOriginal->setChecked(f.displayOriginal);
    // Both boxes are written back, since the rule may change the other one too.
    m_displayFiltered->setChecked(f.displayFiltered);
}

void CLogCollectDlg::OnDisplayFiltered()
{
    CollectForm f = Form();
    f.displayFiltered = !f.displayFiltered;
    CollectDialogModel::ClickDisplayFiltered(f);
    m_displayOriginal->setChecked(f.displayOriginal);
    m_displayFiltered->setChecked(f.displayFiltered);
}

// Accepts the dialog only if the model takes the form; otherwise it stays open with the input kept
// and the focus on the name.
void CLogCollectDlg::OnOK()
{
    bool ok;
    {
        // Waits up to 10 seconds for the lock, blocking the window meanwhile. If it is not
        // obtained, Ok() is not called and the result counts as a refusal. The inner scope ends
        // the hold before done() sends its signals.
        SyncHold god(GodLock(), std::chrono::milliseconds(10000));
        ok = god.owns() && m_model->Ok(Form());
    }
    if (ok)
        done(QDialog::Accepted);
    else
        m_name->setFocus();
}

void CLogCollectDlg::OnHelp()
{
    OpenHelpTopic(m_model->IsEdit() ? QStringLiteral("collectlist2.htm") : QStringLiteral("collectlist1.htm"));
}
