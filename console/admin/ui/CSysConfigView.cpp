/*
 * Lists the global options in a two-column table and edits one at a time in a small modal dialog.
 * The frame calls OnInitialUpdate once to build the tab and OnUpdate to fill the table, which
 * stays empty until the first has run. Toolbar command, context menu and double click all end in
 * EditOption, which reads the option afresh, runs the dialog, writes an accepted value and refills
 * the table. The option name in column 0 is the key that ties a table row to its stored option.
 */
#include "console/admin/ui/CSysConfigView.h"

#include "common/config/ConfRights.h"
#include "common/config/GodGlobals.h"
#include "common/platform/Prompt.h"
#include "console/admin/GlobalOptions.h"
#include "console/admin/ui/AdminUi.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/ReadOnlyForm.h"
#include "console/frame/ui/SortListCtrl.h"
#include "console/frame/ui/NameText.h"

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

// The name is shown read-only because the caller writes back under the name it already holds; only
// the value is meant to be typed.
COptionValueDlg::COptionValueDlg(const QString& name, const QString& value, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("COptionValueDlg"));
    setWindowTitle(QStringLiteral("Option Edit"));
    m_nameEdit = new QLineEdit(name, this);
    m_nameEdit->setObjectName(QStringLiteral("name"));
    m_nameEdit->setReadOnly(true);
    m_valueEdit = new QLineEdit(value, this);
    m_valueEdit->setObjectName(QStringLiteral("value"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Name :"), m_nameEdit);
    form->addRow(QStringLiteral("Value :"), m_valueEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &COptionValueDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_valueEdit->setFocus();
}

// The text is copied before accept() ends the dialog. After Cancel NewValue() is still empty, so a
// caller may use it only when the result is Accepted.
void COptionValueDlg::OnOK()
{
    m_newValue = m_valueEdit->text();
    accept();
}

CSysConfigView::CSysConfigView(QWidget* parent)
    : CNavView(parent)
{
    setObjectName(QStringLiteral("CSysConfigView"));
    m_tab = new QTabBar(this);
    m_tab->setExpanding(false);
    m_list = new QTableWidget(this);
    m_list->setObjectName(QStringLiteral("optionsList"));
    m_list->setColumnCount(2);
    m_list->setHorizontalHeaderLabels({QStringLiteral("Description"), QStringLiteral("Value")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 6);
    m_list->horizontalHeader()->setSectionsMovable(true);
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tab);
    layout->addWidget(m_list, 1);
    // Mouse and context menu events of a table arrive at its viewport, so the filter is installed
    // there and not on the table.
    m_list->viewport()->installEventFilter(this);
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, &CSysConfigView::OnColumnClick);
    connect(m_tab, &QTabBar::currentChanged, this, [this] { LoadToolbar(); });
}

void CSysConfigView::OnInitialUpdate()
{
    // The guard keeps a repeated call from adding a second tab. Adding the first tab emits
    // currentChanged, which already loads the toolbar through the constructor's connection.
    if (m_tab->count() == 0)
        m_tab->addTab(QStringLiteral("Global Options"));
    m_list->resizeColumnsToContents();
    LoadToolbar();
    m_list->show();
    m_initialized = true;
}

void CSysConfigView::OnUpdate()
{
    LoadToolbar();
    if (m_initialized)
        FillOptionsList();
}

void CSysConfigView::LoadToolbar()
{
    if (CMainFrame* frame = CMainFrame::Instance())
        frame->LoadToolBar(271, "Edit\0", 2);
}

bool CSysConfigView::OnRoutedCommand(int op, const std::string& arg)
{
    // Both ids are consumed even when another tab is current, so the base class does not see them.
    if (op == 32843 || op == 32844) {
        if (m_tab->currentIndex() == 0)
            EditOption();
        return true;
    }
    return CNavView::OnRoutedCommand(op, arg);
}

void CSysConfigView::FillOptionsList()
{
    // Rows are rebuilt from the stored options in the order they are read, which drops the
    // selection and any order set by a header click.
    m_list->setRowCount(0);
    for (const GlobalOption& option : ReadGlobalOptions()) {
        const int row = m_list->rowCount();
        m_list->insertRow(row);
        auto* name = new QTableWidgetItem(BytesToQString(option.name));
        name->setData(Qt::UserRole, row);
        m_list->setItem(row, 0, name);
        m_list->setItem(row, 1, new QTableWidgetItem(BytesToQString(option.value)));
    }
    m_list->resizeColumnsToContents();
}

// The value offered for editing comes from a new read of the option, not from the table cell, so a
// table filled some time ago does not supply an old value. An option that is gone, or is neither
// integer nor text, ends the edit silently.
void CSysConfigView::EditOption()
{
    const QList<QTableWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        promptMessage("Tessaron", "No selected item", PromptIcon::Warning);
        return;
    }
    // Whole-row single selection means every selected cell lies in the same row, so the first one
    // is enough.
    const int row = selected.front()->row();
    const std::string name = QStringToBytes(m_list->item(row, 0)->text());
    const std::optional<GlobalOption> option = ReadGlobalOption(name);
    if (!option || (!option->isInt && !option->isText))
        return;
    COptionValueDlg dialog(BytesToQString(option->name), BytesToQString(option->value), this);
    // A profile that may not change the option sees its value and can only close.
    ShowReadOnlyUnless(dialog, option->mayChange, g_god.user(), conf_EntryText("admin", name));
    if (RunModal(dialog) == QDialog::Accepted)
        WriteGlobalOption(name, QStringToBytes(dialog.NewValue()));
    // Refilled after Cancel as well, so the table also picks up changes made elsewhere in the
    // meantime.
    FillOptionsList();
}

void CSysConfigView::OnColumnClick(int column)
{
    // A click on the column already sorted ascending turns it descending; anything else sorts
    // ascending. Starting from column 0 ascending, a first click on column 0 gives descending, a
    // second ascending, and a click on column 1 ascending.
    m_ascending = !(column == m_sortColumn && m_ascending);
    m_sortColumn = column;
    SortListCtrl(column, m_ascending ? 1 : 0, m_list, false);
}

QMenu* CSysConfigView::ContextMenu()
{
    auto* menu = new QMenu(this);
    QAction* edit = menu->addAction(QStringLiteral("Edit..."));
    edit->setData(32844);
    connect(edit, &QAction::triggered, this, &CSysConfigView::EditOption);
    return menu;
}

bool CSysConfigView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            EditOption();
            return true;
        }
        if (event->type() == QEvent::ContextMenu) {
            QMenu* menu = ContextMenu();
            menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
            // exec() blocks until the menu closes, so the menu can be released here; its parent is
            // the view, and without this each right click would leave one more menu alive until
            // the view goes.
            menu->deleteLater();
            return true;
        }
    }
    return CNavView::eventFilter(watched, event);
}
