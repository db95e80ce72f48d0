/*
 * Locks a filled form and unlocks it again through a ReadOnlyGuard, a QObject owned by the form
 * and found again by its object name. SetFormReadOnly creates the guard at the first read-only
 * request; Apply walks the form's widgets, locks them by kind and records what it touched, and
 * Undo reverts just those records. While the state lasts, the guard is also the event filter of
 * the disabled widgets and the lists, so it can answer the form's own code and stop input aimed at
 * a list. It outlives Undo and serves the next request.
 */
#include "console/frame/ui/ReadOnlyForm.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTabBar>
#include <QTextEdit>

#include <vector>

namespace {

// GuardOf recognises the guard by this name and then uses a static_cast, so no other child of a
// form may carry it.
const char* const kGuardName = "tessReadOnlyGuard";
const char* const kLineName = "readOnlyReason";

// Whether `w` lies inside a widget that manages its own children (a list's editors and scroll
// bars, a tab bar's arrows, a combo box's or spin box's own edit) below `form`.
bool InsideManagedWidget(const QWidget* w, const QWidget* form)
{
    // The walk starts at the parent: a combo box placed on the form is not managed, but the line
    // edit inside it is.
    for (const QWidget* p = w->parentWidget(); p && p != form; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QTabBar*>(p) ||
            qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p))
            return true;
    return false;
}

// Buttons that only close the form or open its help, and those the form marks as changing
// nothing (property "tessReadOnlyKeep").
bool KeptButton(const QAbstractButton* b)
{
    if (b->property("tessReadOnlyKeep").toBool())
        return true;
    // The role counts only for a direct child of a button box. The const_cast is there because
    // buttonRole takes a non-const pointer.
    if (auto* box = qobject_cast<QDialogButtonBox*>(b->parentWidget())) {
        const QDialogButtonBox::ButtonRole role = box->buttonRole(const_cast<QAbstractButton*>(b));
        if (role == QDialogButtonBox::RejectRole || role == QDialogButtonBox::HelpRole)
            return true;
    }
    // Elsewhere the label decides: "&Close" loses its mnemonic mark and matches "Close".
    const QString text = b->text().remove(QLatin1Char('&')).trimmed();
    return text == QLatin1String("Cancel") || text == QLatin1String("Close") || text == QLatin1String("Help");
}

// Keys a locked list still receives. Whatever is not named here is swallowed, for instance Space,
// F2 or Delete, which could toggle, edit or remove a row.
bool IsNavigationKey(const QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
        return true;
    default:
        return key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll);
    }
}

// Remembers what the form's read-only state changed, keeps it so while it lasts and undoes it.
class ReadOnlyGuard : public QObject {
public:
    explicit ReadOnlyGuard(QWidget& form) : QObject(&form), m_form(form) { setObjectName(kGuardName); }

    bool Active() const { return m_active; }
    QLabel* Line() const { return m_line; }

    // Locks each widget in the way that keeps it readable: lists get a filter, text edits become
    // read-only, other inputs are disabled. Only widgets changed here are recorded.
    void Apply(const QString& reason)
    {
        // Comes before the check so that a second call can change the reason of a form already
        // locked.
        ShowLine(reason);
        if (m_active)
            return;
        m_active = true;
        for (QWidget* w : m_form.findChildren<QWidget*>()) {
            if (w == m_line || InsideManagedWidget(w, &m_form) || w->property("tessReadOnlyKeep").toBool())
                continue;
            const bool picker = w->property("tessReadOnlyInput").toBool();
            // A list marked as input falls through to the disabling below; the others stay enabled
            // and are filtered.
            if (auto* view = qobject_cast<QAbstractItemView*>(w); view && !picker) {
                // Browsable (selection, scrolling), never edited, dropped on or opened.
                view->installEventFilter(this);
                // Keys arrive at the view but mouse and drag events at its viewport, so both need
                // the filter.
                view->viewport()->installEventFilter(this);
                m_views.push_back(view);
                continue;
            }
            if (auto* text = qobject_cast<QTextEdit*>(w)) {
                // An edit that was read-only already is not recorded, or Undo would make it
                // editable.
                if (!text->isReadOnly()) {
                    text->setReadOnly(true);
                    m_texts.push_back(text);
                }
                continue;
            }
            if (auto* text = qobject_cast<QPlainTextEdit*>(w)) {
                if (!text->isReadOnly()) {
                    text->setReadOnly(true);
                    m_plainTexts.push_back(text);
                }
                continue;
            }
            // A scroll bar is a QAbstractSlider too and is excluded, so that scrolling still
            // works.
            bool input = picker || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                         qobject_cast<QAbstractSpinBox*>(w) ||
                         (qobject_cast<QAbstractSlider*>(w) && !qobject_cast<QScrollBar*>(w));
            // A plain group box is left alone, since disabling it would disable everything inside
            // it, kept widgets included.
            if (auto* group = qobject_cast<QGroupBox*>(w))
                input = group->isCheckable();
            if (auto* button = qobject_cast<QAbstractButton*>(w))
                input = !KeptButton(button);
            // WA_ForceDisabled marks a widget the form disabled itself. It is skipped, so Undo
            // does not enable it; one that is grey only through its parent is still recorded.
            if (!input || w->testAttribute(Qt::WA_ForceDisabled))
                continue;
            w->setEnabled(false);
            w->installEventFilter(this);
            m_disabled.push_back(w);
        }
        if (auto* dialog = qobject_cast<QDialog*>(&m_form)) {
            // The focus goes where a key changes nothing: the button that closes the dialog.
            QAbstractButton* closer = nullptr;
            // Runs after the locking, so isEnabled() already rules out disabled buttons. A reject
            // button of a button box wins over one found by its label.
            for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
                for (QAbstractButton* b : box->buttons())
                    if (!closer && box->buttonRole(b) == QDialogButtonBox::RejectRole && b->isEnabled())
                        closer = b;
            for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
                const QString text = b->text().remove(QLatin1Char('&')).trimmed();
                if (!closer && b->isEnabled() && (text == QLatin1String("Cancel") || text == QLatin1String("Close")))
                    closer = b;
            }
            if (closer)
                closer->setFocus();
        }
    }

    // Safe to call repeatedly: without an active state it only hides the line, which stays in the
    // layout for the next Apply.
    void Undo()
    {
        if (m_line)
            m_line->hide();
        if (!m_active)
            return;
        // Cleared first, so that eventFilter ignores the changes made below.
        m_active = false;
        // A widget may have been deleted since Apply; its QPointer is then null and is passed
        // over.
        for (const QPointer<QWidget>& w : m_disabled)
            if (w) {
                w->removeEventFilter(this);
                w->setEnabled(true);
            }
        for (const QPointer<QAbstractItemView>& v : m_views)
            if (v) {
                v->removeEventFilter(this);
                v->viewport()->removeEventFilter(this);
            }
        for (const QPointer<QTextEdit>& t : m_texts)
            if (t)
                t->setReadOnly(false);
        for (const QPointer<QPlainTextEdit>& t : m_plainTexts)
            if (t)
                t->setReadOnly(false);
        m_disabled.clear();
        m_views.clear();
        m_texts.clear();
        m_plainTexts.clear();
    }

protected:
    // Returning true swallows an event, false lets it go on to the widget.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_active)
            return false;
        if (event->type() == QEvent::EnabledChange) {
            // The form's own code (a selection that enables a button) may not undo the state.
            auto* w = qobject_cast<QWidget*>(watched);
            // Disabling sends another EnabledChange through this filter; isEnabled() is false by
            // then, so the nesting ends after one step.
            if (w && w->isEnabled() && !w->testAttribute(Qt::WA_ForceDisabled))
                for (const QPointer<QWidget>& d : m_disabled)
                    if (d == w) {
                        w->setEnabled(false);
                        break;
                    }
            return false;
        }
        for (const QPointer<QAbstractItemView>& view : m_views) {
            if (!view)
                continue;
            if (watched == view.data() && event->type() == QEvent::KeyPress)
                return !IsNavigationKey(static_cast<QKeyEvent*>(event));
            if (watched != view->viewport())
                continue;
            switch (event->type()) {
            case QEvent::MouseButtonDblClick:
            case QEvent::ContextMenu:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
                return true;
            case QEvent::MouseButtonRelease: {
                // A click on a check box of a row would toggle it. A row that shows no check box
                // (a list item is checkable by default, without a box) is chosen as any other,
                // so that what it shows can be read.
                const QModelIndex at = view->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
                // The release is swallowed only if the row is checkable and really holds a check
                // state.
                return at.isValid() && (at.flags() & Qt::ItemIsUserCheckable) &&
                       at.data(Qt::CheckStateRole).isValid();
            }
            default:
                return false;
            }
        }
        return false;
    }

private:
    // Creates the label once, at a place that depends on the form's layout, and afterwards only
    // changes its text and shows it.
    void ShowLine(const QString& reason)
    {
        if (!m_line) {
            m_line = new QLabel(&m_form);
            m_line->setObjectName(kLineName);
            m_line->setWordWrap(true);
            m_line->setStyleSheet(QStringLiteral("color: #a00000;"));
            QLayout* layout = m_form.layout();
            // A row of columns: the line goes on top of the first column.
            if (auto* row = qobject_cast<QBoxLayout*>(layout);
                row && (row->direction() == QBoxLayout::LeftToRight || row->direction() == QBoxLayout::RightToLeft))
                for (int i = 0; i < row->count(); ++i)
                    if (auto* column = qobject_cast<QBoxLayout*>(row->itemAt(i)->layout());
                        column && column->direction() == QBoxLayout::TopToBottom) {
                        layout = column;
                        break;
                    }
            if (auto* box = qobject_cast<QBoxLayout*>(layout))
                box->insertWidget(0, m_line);
            else if (auto* form = qobject_cast<QFormLayout*>(layout))
                form->insertRow(0, m_line);
            else if (auto* grid = qobject_cast<QGridLayout*>(layout))
                grid->addWidget(m_line, grid->rowCount(), 0, 1, qMax(1, grid->columnCount()));
            else if (layout)
                layout->addWidget(m_line);
            else
                m_line->move(4, 4);
        }
        m_line->setText(reason);
        m_line->show();
    }

    QWidget& m_form;
    bool m_active = false;
    // Owned by the form, as its child; null until the first Apply.
    QLabel* m_line = nullptr;
    std::vector<QPointer<QWidget>> m_disabled;
    std::vector<QPointer<QAbstractItemView>> m_views;
    std::vector<QPointer<QTextEdit>> m_texts;
    std::vector<QPointer<QPlainTextEdit>> m_plainTexts;
};

// Searches the direct children only, which is enough because the guard's parent is the form
// itself.
ReadOnlyGuard* GuardOf(const QWidget& form)
{
    for (QObject* child : form.children())
        if (child->objectName() == QLatin1String(kGuardName))
            return static_cast<ReadOnlyGuard*>(child);
    return nullptr;
}

}  // namespace

std::string ReadOnlyReason(const std::string& profile, const std::string& what)
{
    return "Your profile \"" + profile + "\" does not allow changing " + what + ".";
}

// Making a form editable that was never locked creates no guard and changes nothing.
void SetFormReadOnly(QWidget& form, bool readOnly, const QString& reason)
{
    ReadOnlyGuard* guard = GuardOf(form);
    if (!readOnly) {
        if (guard)
            guard->Undo();
        return;
    }
    if (!guard)
        guard = new ReadOnlyGuard(form);
    guard->Apply(reason);
}

void ShowReadOnlyUnless(QWidget& form, bool mayChange, const std::string& profile, const std::string& what)
{
    SetFormReadOnly(form, !mayChange, QString::fromUtf8(ReadOnlyReason(profile, what)));
}

bool IsFormReadOnly(const QWidget& form)
{
    // A guard alone proves nothing, as it remains after Undo; its active flag decides.
    const ReadOnlyGuard* guard = GuardOf(form);
    return guard && guard->Active();
}

QLabel* ReadOnlyLine(const QWidget& form)
{
    // After Undo this still returns the label, then hidden.
    const ReadOnlyGuard* guard = GuardOf(form);
    return guard ? guard->Line() : nullptr;
}
