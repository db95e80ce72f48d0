/*
 * Edits the recurrence of a scheduler task. The constructor builds one page of controls per group
 * of kinds, ShowPage switches between them, FillFromBlock loads an existing recurrence, and accept
 * turns the controls back into block fields. FillFromBlock and accept mirror each other: they
 * share the same -1 markers, one-based list positions and weekday bits, so a change in one needs
 * the matching change in the other. Dates and times pass through the three Sched functions at the
 * top, which convert between tick counts and Qt values. The caller's block is written only at the
 * end of a successful accept.
 */
#include "console/jobs/ui/CRecurrenceDlg.h"

#include "common/platform/Prompt.h"
#include "console/jobs/JobItemRules.h"
#include "console/jobs/SchedulerStore.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The position in this list is stored as the task's type, so the order has to match the REC_
// values.
const QStringList kKinds{"Minute", "Hour", "Day", "Week", "Month", "Year"};
// The position plus one is what gets stored, so "last" is 5. The weekday and month lists work the
// same way: "monday" is 1 and "december" is 12.
const QStringList kNth{"first", "second", "third", "fourth", "last"};
const QStringList kWeekDays{"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
const QStringList kMonths{"january", "february", "march",     "april",   "may",      "june",
                          "july",    "august",   "september", "october", "november", "december"};
// Box i stands for bit i of weekMask, so Monday is bit 0 and Sunday bit 6.
const char* const kDayBoxes[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// Starts on the first entry, so accept finds a valid index even if the user never touches the box.
QComboBox* List(QWidget* parent, const QStringList& entries)
{
    auto* box = new QComboBox(parent);
    box->addItems(entries);
    box->setCurrentIndex(0);
    return box;
}

// Clamps before narrowing, so a large entry does not wrap: 3000000000 becomes 2147483647, where
// the bare cast would give -1294967296.
int32_t Number(const QLineEdit* edit)
{
    return static_cast<int32_t>(std::clamp<int64_t>(LeadingDecimal(edit->text().toStdString()), INT32_MIN, INT32_MAX));
}

// Selects the entry for a stored one-based position: 5 selects index 4. Anything outside the list,
// such as the -1 of an unused field, leaves the selection as it is.
void SetIndex(QComboBox* box, int32_t oneBased)
{
    if (oneBased >= 1 && oneBased <= box->count())
        box->setCurrentIndex(oneBased - 1);
}

} // namespace

QDate SchedDateOf(int64_t time)
{
    // Rounds down for times before the origin too. Tick -1 gives -((1 + kSchedDay - 1) /
    // kSchedDay) = -1, the day before the origin, where plain division would give 0.
    const int64_t days = time >= 0 ? time / kSchedDay : -((-time + kSchedDay - 1) / kSchedDay);
    const SchedDate d = SchedCivilFromDays(days);
    return QDate(static_cast<int>(d.year), d.month, d.day);
}

QTime SchedTimeOfDay(int64_t time)
{
    // The remainder of a negative time is negative, so a day is added and the remainder taken
    // again: -1 becomes kSchedDay - 1, the last tick of a day.
    const int64_t inDay = ((time % kSchedDay) + kSchedDay) % kSchedDay;
    // There are 10,000,000 ticks to a second; a fraction of a second is dropped.
    const int seconds = static_cast<int>(inDay / 10000000);
    // For example, 45296 seconds give 12 hours, 754 % 60 = 34 minutes and 56 seconds.
    return QTime(seconds / 3600, seconds / 60 % 60, seconds % 60);
}

int64_t SchedTimeFrom(const QDate& date, const QTime& time)
{
    return SchedTimeOf(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second());
}

// Keeps a reference to the caller's block, which must outlive the dialog. A block of type REC_NONE
// is not loaded, so the dialog then opens on "Day" with every 1 day, today's date and no end.
CRecurrenceDlg::CRecurrenceDlg(SchedulerTask& block, QWidget* parent) : QDialog(parent), m_block(block)
{
    setWindowTitle("Set Recurrence");
    m_type = List(this, kKinds);
    m_type->setObjectName("recurrenceType");

    // Recurrence Time Frame.
    auto* frame = new QGroupBox("Recurrence Time Frame", this);
    auto* frameLayout = new QFormLayout(frame);
    m_start = new QTimeEdit(frame);
    m_end = new QTimeEdit(frame);
    m_start->setDisplayFormat("HH:mm:ss");
    m_end->setDisplayFormat("HH:mm:ss");
    frameLayout->addRow("Start :", m_start);
    frameLayout->addRow("End :", m_end);

    // Recurrence Info: one page per kind; Minute, Hour and Day share the first.
    auto* info = new QGroupBox("Recurrence Info", this);
    auto* infoLayout = new QVBoxLayout(info);
    // The pages must be added in the order step, week, month, year, because ShowPage works out the
    // page index from the kind.
    m_pages = new QStackedWidget(info);
    infoLayout->addWidget(m_pages);

    auto* stepPage = new QWidget(m_pages);
    auto* stepGrid = new QGridLayout(stepPage);
    m_everyRadio = new QRadioButton("Every", stepPage);
    m_every = new QLineEdit("1", stepPage);
    m_everyUnit = new QLabel("Day(s)", stepPage);
    m_weekDay = new QRadioButton("Every WeekDay", stepPage);
    // The group keeps one of its two buttons checked, so accept needs to test only one of them.
    // The month and year pages rely on the same.
    auto* stepGroup = new QButtonGroup(stepPage);
    stepGroup->addButton(m_everyRadio);
    stepGroup->addButton(m_weekDay);
    m_everyRadio->setChecked(true);
    stepGrid->addWidget(m_everyRadio, 0, 0);
    stepGrid->addWidget(m_every, 0, 1);
    stepGrid->addWidget(m_everyUnit, 0, 2);
    stepGrid->addWidget(m_weekDay, 1, 0, 1, 3);
    m_pages->addWidget(stepPage);

    auto* weekPage = new QWidget(m_pages);
    auto* weekGrid = new QGridLayout(weekPage);
    m_weeks = new QLineEdit("1", weekPage);
    weekGrid->addWidget(new QLabel("Every", weekPage), 0, 0);
    weekGrid->addWidget(m_weeks, 0, 1);
    weekGrid->addWidget(new QLabel("Week(s) on:", weekPage), 0, 2);
    for (int i = 0; i < 7; ++i) {
        m_days[i] = new QCheckBox(kDayBoxes[i], weekPage);
        // Four boxes to a row below the heading: Saturday, i = 5, lands in row 2, column 1.
        weekGrid->addWidget(m_days[i], 1 + i / 4, i % 4);
    }
    m_pages->addWidget(weekPage);

    auto* monthPage = new QWidget(m_pages);
    auto* monthGrid = new QGridLayout(monthPage);
    m_monthDayRadio = new QRadioButton("Day", monthPage);
    m_monthDay = new QLineEdit("1", monthPage);
    m_monthEvery = new QLineEdit("1", monthPage);
    m_monthTheRadio = new QRadioButton("The", monthPage);
    m_monthNth = List(monthPage, kNth);
    m_monthWeekDay = List(monthPage, kWeekDays);
    m_monthTheEvery = new QLineEdit("1", monthPage);
    auto* monthGroup = new QButtonGroup(monthPage);
    monthGroup->addButton(m_monthDayRadio);
    monthGroup->addButton(m_monthTheRadio);
    m_monthDayRadio->setChecked(true);
    monthGrid->addWidget(m_monthDayRadio, 0, 0);
    monthGrid->addWidget(m_monthDay, 0, 1);
    monthGrid->addWidget(new QLabel("of every", monthPage), 0, 2);
    monthGrid->addWidget(m_monthEvery, 0, 3);
    monthGrid->addWidget(new QLabel("month(s)", monthPage), 0, 4);
    monthGrid->addWidget(m_monthTheRadio, 1, 0);
    monthGrid->addWidget(m_monthNth, 1, 1);
    monthGrid->addWidget(m_monthWeekDay, 1, 2);
    monthGrid->addWidget(new QLabel("of every", monthPage), 1, 3);
    monthGrid->addWidget(m_monthTheEvery, 1, 4);
    monthGrid->addWidget(new QLabel("month(s)", monthPage), 1, 5);
    m_pages->addWidget(monthPage);

    auto* yearPage = new QWidget(m_pages);
    auto* yearGrid = new QGridLayout(yearPage);
    m_yearEveryRadio = new QRadioButton("Every", yearPage);
    m_yearMonth = List(yearPage, kMonths);
    m_yearDay = new QLineEdit("1", yearPage);
    m_yearTheRadio = new QRadioButton("The", yearPage);
    m_yearNth = List(yearPage, kNth);
    m_yearWeekDay = List(yearPage, kWeekDays);
    m_yearTheMonth = List(yearPage, kMonths);
    auto* yearGroup = new QButtonGroup(yearPage);
    yearGroup->addButton(m_yearEveryRadio);
    yearGroup->addButton(m_yearTheRadio);
    m_yearEveryRadio->setChecked(true);
    yearGrid->addWidget(m_yearEveryRadio, 0, 0);
    yearGrid->addWidget(m_yearMonth, 0, 1);
    yearGrid->addWidget(m_yearDay, 0, 2);
    yearGrid->addWidget(m_yearTheRadio, 1, 0);
    yearGrid->addWidget(m_yearNth, 1, 1);
    yearGrid->addWidget(m_yearWeekDay, 1, 2);
    yearGrid->addWidget(new QLabel("of", yearPage), 1, 3);
    yearGrid->addWidget(m_yearTheMonth, 1, 4);
    m_pages->addWidget(yearPage);

    // Range of Recurrence.
    auto* range = new QGroupBox("Range of Recurrence ", this);
    auto* rangeGrid = new QGridLayout(range);
    m_dateStart = new QDateEdit(QDate::currentDate(), range);
    m_dateStart->setCalendarPopup(true);
    m_noEnd = new QRadioButton("no end", range);
    m_endAfter = new QRadioButton("end after", range);
    m_endDate = new QRadioButton("end", range);
    m_count = new QLineEdit("1", range);
    m_lastDay = new QDateEdit(QDate::currentDate(), range);
    m_lastDay->setCalendarPopup(true);
    auto* rangeGroup = new QButtonGroup(range);
    for (QRadioButton* b : {m_noEnd, m_endAfter, m_endDate})
        rangeGroup->addButton(b);
    // With one button checked from the start and the group exclusive, accept can take "end" to be
    // chosen when the other two are not.
    m_noEnd->setChecked(true);
    rangeGrid->addWidget(new QLabel("Start Date :", range), 0, 0);
    rangeGrid->addWidget(m_dateStart, 0, 1);
    rangeGrid->addWidget(m_noEnd, 1, 0);
    rangeGrid->addWidget(m_endAfter, 2, 0);
    rangeGrid->addWidget(m_count, 2, 1);
    rangeGrid->addWidget(new QLabel("recurrence(s)", range), 2, 2);
    rangeGrid->addWidget(m_endDate, 3, 0);
    rangeGrid->addWidget(m_lastDay, 3, 1);

    auto* typeRow = new QFormLayout;
    typeRow->addRow("Recurrence Type:", m_type);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(typeRow);
    layout->addWidget(frame);
    layout->addWidget(info);
    layout->addWidget(range);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CRecurrenceDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    m_type->setCurrentIndex(REC_DAY);
    ShowPage(REC_DAY);
    if (m_block.type != REC_NONE)
        FillFromBlock();
    // Connected last, so index changes during setup do not reach ShowPage through the signal; the
    // constructor and FillFromBlock call it directly.
    connect(m_type, &QComboBox::currentIndexChanged, this, [this](int kind) { ShowPage(kind); });
}

// Shows the controls of a kind. The first three kinds share page 0 and differ in the unit text;
// later ones have a page each, so Week, kind 3, shows page 3 - 2 = 1. An index outside the kinds,
// such as the -1 of a box with no selection, changes nothing.
void CRecurrenceDlg::ShowPage(int kind)
{
    static const char* const units[] = {"Minute(s)", "Hour(s)", "Day(s)"};
    if (kind < 0 || kind > REC_YEAR)
        return;
    if (kind <= REC_DAY) {
        m_pages->setCurrentIndex(0);
        m_everyUnit->setText(units[kind]);
        // Only Day offers "Every WeekDay". A check left on the hidden button has no effect on
        // Minute or Hour, for which accept reads just the number.
        m_weekDay->setVisible(kind == REC_DAY);
    } else {
        m_pages->setCurrentIndex(kind - REC_DAY);
    }
}

// Loads the fields of the block's own kind; the controls on the other pages keep their defaults.
void CRecurrenceDlg::FillFromBlock()
{
    const SchedulerTask& b = m_block;
    // A type outside the list is brought to the nearest kind, so a page can always be shown.
    const int kind = std::clamp(b.type, 0, 5);
    m_type->setCurrentIndex(kind);
    ShowPage(kind);
    switch (kind) {
    case REC_MINUTE: m_every->setText(QString::number(b.minuteEvery)); break;
    case REC_HOUR: m_every->setText(QString::number(b.hourEvery)); break;
    case REC_DAY:
        // A dayEvery of -1 marks "Every WeekDay" and is not a count, so it must not reach the
        // number field.
        if (b.dayEvery == -1) {
            m_weekDay->setChecked(true);
        } else {
            m_everyRadio->setChecked(true);
            m_every->setText(QString::number(b.dayEvery));
        }
        break;
    case REC_WEEK:
        m_weeks->setText(QString::number(b.weekEvery));
        // A mask of 21 is bits 0, 2 and 4, and so ticks Monday, Wednesday and Friday.
        for (int i = 0; i < 7; ++i)
            m_days[i]->setChecked((b.weekMask >> i) & 1);
        break;
    case REC_MONTH:
        // A monthDay of -1 marks the "The ..." form, in which monthWichDay 2 and monthSpecificDay
        // 2 read "second tuesday". Otherwise monthDay is the day's number. yearDay plays the same
        // part for the year.
        if (b.monthDay == -1) {
            m_monthTheRadio->setChecked(true);
            SetIndex(m_monthNth, b.monthWichDay);
            SetIndex(m_monthWeekDay, b.monthSpecificDay);
            m_monthTheEvery->setText(QString::number(b.monthEvery));
        } else {
            m_monthDayRadio->setChecked(true);
            m_monthDay->setText(QString::number(b.monthDay));
            m_monthEvery->setText(QString::number(b.monthEvery));
        }
        break;
    case REC_YEAR:
        if (b.yearDay == -1) {
            m_yearTheRadio->setChecked(true);
            SetIndex(m_yearNth, b.yearWichDay);
            SetIndex(m_yearWeekDay, b.yearSpecificDay);
            SetIndex(m_yearTheMonth, b.yearMonth);
        } else {
            m_yearEveryRadio->setChecked(true);
            SetIndex(m_yearMonth, b.yearMonth);
            m_yearDay->setText(QString::number(b.yearDay));
        }
        break;
    default: break;
    }
    m_dateStart->setDate(SchedDateOf(static_cast<int64_t>(b.dateStart)));
    // endInfo has two meanings: a date when endType is 1, otherwise a number of recurrences, with
    // 0 for no end.
    if (b.endType == 1) {
        m_endDate->setChecked(true);
        m_lastDay->setDate(SchedDateOf(b.endInfo));
    } else if (b.endInfo != 0) {
        m_endAfter->setChecked(true);
        m_count->setText(QString::number(b.endInfo));
    } else {
        m_noEnd->setChecked(true);
    }
    m_start->setTime(SchedTimeOfDay(static_cast<int64_t>(b.start)));
    m_end->setTime(SchedTimeOfDay(static_cast<int64_t>(b.end)));
}

void CRecurrenceDlg::accept()
{
    // Built on a copy, so that a refused OK leaves the block as it was.
    SchedulerTask b = m_block;
    // The two times of day are stored on one fixed date. SchedTimeOfDay discards the day when they
    // are read back, so only the time matters.
    const QDate origin(1601, 1, 1);
    b.start = static_cast<uint64_t>(SchedTimeFrom(origin, m_start->time()));
    b.end = static_cast<uint64_t>(SchedTimeFrom(origin, m_end->time()));
    b.type = m_type->currentIndex();
    // Only the chosen kind's fields are written; those of the other kinds keep the values copied
    // from the block.
    switch (b.type) {
    case REC_MINUTE: b.minuteEvery = Number(m_every); break;
    case REC_HOUR: b.hourEvery = Number(m_every); break;
    case REC_DAY: b.dayEvery = m_everyRadio->isChecked() ? Number(m_every) : -1; break;
    case REC_WEEK:
        b.weekEvery = Number(m_weeks);
        // The copy still holds the old days, so without this reset a day the user has unticked
        // would stay set.
        b.weekMask = 0;
        for (int i = 0; i < 7; ++i)
            if (m_days[i]->isChecked())
                b.weekMask = static_cast<uint8_t>(b.weekMask | (1 << i));
        break;
    case REC_MONTH:
        // The form not chosen gets -1 in its fields, which is how FillFromBlock later tells the
        // two apart. "The first friday of every 2 months" is stored as monthDay -1, monthEvery 2,
        // monthWichDay 1, monthSpecificDay 5.
        if (m_monthDayRadio->isChecked()) {
            b.monthDay = Number(m_monthDay);
            b.monthEvery = Number(m_monthEvery);
            b.monthWichDay = -1;
            b.monthSpecificDay = -1;
        } else {
            b.monthDay = -1;
            b.monthEvery = Number(m_monthTheEvery);
            b.monthWichDay = m_monthNth->currentIndex() + 1;
            b.monthSpecificDay = m_monthWeekDay->currentIndex() + 1;
        }
        break;
    case REC_YEAR:
        if (m_yearEveryRadio->isChecked()) {
            // yearMonth is used by both forms, each with its own month list; yearDay tells which
            // form was chosen.
            b.yearMonth = m_yearMonth->currentIndex() + 1;
            b.yearDay = Number(m_yearDay);
            b.yearWichDay = -1;
            b.yearSpecificDay = -1;
        } else {
            b.yearMonth = m_yearTheMonth->currentIndex() + 1;
            b.yearDay = -1;
            b.yearWichDay = m_yearNth->currentIndex() + 1;
            b.yearSpecificDay = m_yearWeekDay->currentIndex() + 1;
        }
        break;
    // Without a selected kind there is nothing to store, so the dialog stays open and the block
    // unchanged.
    default: return;
    }
    b.dateStart = static_cast<uint64_t>(SchedTimeFrom(m_dateStart->date(), QTime(0, 0)));
    if (m_noEnd->isChecked()) {
        b.endType = 0;
        b.endInfo = 0;
    } else if (m_endAfter->isChecked()) {
        b.endType = 0;
        // The count is not narrowed through Number, because endInfo is wide enough to hold a full
        // date.
        b.endInfo = LeadingDecimal(m_count->text().toStdString());
    } else {
        b.endType = 1;
        b.endInfo = SchedTimeFrom(m_lastDay->date(), QTime(0, 0));
    }
    // "end after" with 0 and "no end" both give endType 0 and endInfo 0, so the block alone cannot
    // tell them apart; the flag passes on which button was checked.
    const std::string problem = RecurrenceProblem(b, m_endAfter->isChecked());
    if (!problem.empty()) {
        promptMessage("Tessaron", problem, PromptIcon::Warning);
        // The dialog stays open with its entries, so the user can correct them.
        return;
    }
    // The one place where the caller's block is written, after the check has passed and just
    // before the dialog closes as accepted.
    m_block = b;
    QDialog::accept();
}
