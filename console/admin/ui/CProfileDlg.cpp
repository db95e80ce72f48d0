/*
 * Edits one profile's name, description and per-object rights. The constructor reads the
 * description from the users tree, builds the widgets and fills the rights list from
 * BuildRightsRows. While a tab is shown its check states live in the list widget; SaveTabRows
 * copies them into m_tabRows, keyed by tab index, and FillRightsList lays them over freshly built
 * rows. That copy must therefore run before the list is refilled or its checks are read. OnOK
 * joins the rows of the saved tabs and passes them to SaveProfileWithRights.
 */
#include "console/admin/ui/CProfileDlg.h"

#include "common/config/GodNode.h"
#include "console/admin/AdminUsers.h"
#include "console/admin/ProfileRights.h"
#include "console/admin/ui/AdminUi.h"
#include "console/frame/ui/HelpTopic.h"
#include "console/frame/ui/CXXListCtrl.h"
#include "console/frame/ui/NameText.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// Column indexes of the rights list. The colouring loops run from one to another, so the values
// must stay consecutive.
enum { kObject = 0, kView = 1, kModify = 2, kReferences = 3 };

// Red goes in the lowest byte, the COLORREF order: Rgb(217, 217, 255) gives 0xFFD9D9.
constexpr COLORREF Rgb(int r, int g, int b)
{
    return static_cast<COLORREF>(r | (g << 8) | (b << 16));
}

} // namespace

CProfileDlg::CProfileDlg(QWidget* parent, int editMode, const std::string& superusersName, const std::string& name)
    : QDialog(parent)
    , m_editMode(editMode)
    , m_name(name)
    , m_superusersName(superusersName)
{
    setObjectName(QStringLiteral("CProfileDlg"));
    // The description is read from the `fullname` node of the profile's entry under `groups`; if a
    // node on that path is missing, it stays empty.
    AdminSession session = CurrentAdminSession();
    if (GodNode* groups = session.usersTree.find_child("groups"))
        if (GodNode* entry = groups->find_child(name))
            if (GodNode* v = entry->find_child("fullname"))
                m_description = v->str_value();

    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("name"));
    m_descriptionEdit = new QLineEdit(this);
    m_descriptionEdit->setObjectName(QStringLiteral("description"));
    m_note = new QLineEdit(this);
    m_note->setObjectName(QStringLiteral("note"));
    m_note->setReadOnly(true);
    m_tab = new QTabBar(this);
    m_tab->setExpanding(false);
    m_rights = new CXXListCtrl(this);
    m_rights->setObjectName(QStringLiteral("rights"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Name"), this), 0, 0);
    top->addWidget(m_nameEdit, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("Description"), this), 0, 2);
    top->addWidget(m_descriptionEdit, 0, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_note);
    layout->addWidget(m_tab);
    layout->addWidget(m_rights, 1);
    layout->addWidget(buttons);
    resize(700, 520);
    connect(m_ok, &QPushButton::clicked, this, &CProfileDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::Help), &QPushButton::clicked, this, &CProfileDlg::OnHelp);

    // OnInitDialog
    setWindowTitle(editMode == 1 ? QStringLiteral("Profile Edit") : QStringLiteral("Profile New"));
    m_nameEdit->setText(BytesToQString(m_name));
    m_descriptionEdit->setText(BytesToQString(m_description));
    // In edit mode the name and description are locked, which leaves the rights as the part that
    // can change.
    m_nameEdit->setEnabled(editMode != 1);
    m_descriptionEdit->setEnabled(editMode != 1);
    // Called directly because textChanged is connected further down; otherwise the OK button and
    // the note would not match the name the dialog opens with.
    OnChangeName();
    // The first tab added becomes current and emits currentChanged. It is added before that signal
    // is connected, or SaveTabRows would store an empty row set for tab 0.
    m_tab->addTab(QStringLiteral("Environment"));
    FillRightsList();
    connect(m_nameEdit, &QLineEdit::textChanged, this, &CProfileDlg::OnChangeName);
    connect(m_rights, &CXXListCtrl::LevelsCarried, this, &CProfileDlg::ShowCarried);
    connect(m_tab, &QTabBar::currentChanged, this, [this](int index) {
        // The rows of the tab left are kept, the new tab's rows shown.
        SaveTabRows();
        // Changed only after the save: SaveTabRows files the rows under m_currentTab, which must
        // still be the tab being left, while FillRightsList looks up the new one.
        m_currentTab = index;
        FillRightsList();
    });
}

void CProfileDlg::OnChangeName()
{
    // Checked at each change of the name, so typing the superuser profile's name for a new profile
    // blocks OK until the text differs again.
    const bool special = QStringToBytes(m_nameEdit->text()) == m_superusersName;
    m_ok->setEnabled(!special);
    m_note->setText(special ? QStringLiteral("Note: this is the special superuser profile, it can *not* be modified.")
                            : QString());
    for (int row = 0; row < m_rights->GetItemCount(); ++row)
        m_rights->SetRowEnabled(row, !special);
}

void CProfileDlg::ShowCarried(const QList<int>& rows)
{
    // Indexed directly by GetRowLevel, so a row's level has to stay within 0 to 2.
    static const char* const kLevels[] = {"no right", "View", "Modify"};
    QStringList named;
    for (int row : rows) {
        const QString text = m_rights->GetItemText(row, kObject);
        const QString object = text.trimmed();
        const int level = m_rights->GetRowLevel(row);
        if (text == object) {  // a list's title row
            named << QStringLiteral("%1 (%2)").arg(object, QLatin1String(kLevels[level]));
            continue;
        }
        // Entry rows are indented, so their group is the nearest row above whose text has no outer
        // blanks. For "  x" at row 6 under the title "A" at row 4, the scan passes the indented
        // row 5, stops at row 4 and, at level 1, gives "A: x (View)".
        QString group;
        for (int r = row - 1; r >= 0 && group.isEmpty(); --r)
            if (const QString t = m_rights->GetItemText(r, kObject); t == t.trimmed())
                group = t;
        named << QStringLiteral("%1: %2 (%3)").arg(group, object, QLatin1String(kLevels[level]));
    }
    m_note->setText(named.isEmpty() ? QString() : QStringLiteral("The level also went to: ") + named.join(QStringLiteral("; ")));
    // setText leaves the cursor at the end, which would show the tail of a long note; the tooltip
    // holds the full text.
    m_note->setCursorPosition(0);
    m_note->setToolTip(m_note->text());
}

void CProfileDlg::FillRightsList()
{
    m_rights->m_profileName = QStringToBytes(m_nameEdit->text());
    m_rights->hide();
    m_rights->DeleteAllItems();
    // m_rowKeys runs parallel to the rows, entry i being the path of row i, so both are emptied
    // together and AddRightsGroup appends to both.
    m_rights->m_rowKeys.clear();
    // The columns are inserted only while the list has none, so a refill after a tab change does
    // not add them again.
    if (m_rights->GetColumnCount() == 0) {
        m_rights->InsertColumn(kObject, QStringLiteral("Object"), Qt::AlignLeft, 160);
        m_rights->InsertColumn(kView, QStringLiteral("View"), Qt::AlignLeft, 85);
        m_rights->InsertColumn(kModify, QStringLiteral("Modify"), Qt::AlignLeft, 85);
        m_rights->InsertColumn(kReferences, QStringLiteral("References"), Qt::AlignLeft, 300);
    }
    // Built from m_name, the name the dialog was opened with, so typing another name does not
    // change the levels offered.
    AddRightsGroup(BuildRightsRows(m_name));
    auto saved = m_tabRows.find(m_currentTab);
    if (saved != m_tabRows.end()) {
        const auto& rows = saved->second;
        // Saved checks are matched by position, not by path, which relies on BuildRightsRows
        // giving the same rows in the same order. The second bound stops at the end of the shorter
        // set.
        for (int row = 0; row < m_rights->GetItemCount() && row < static_cast<int>(rows.size()); ++row) {
            m_rights->SetCheckboxUnchecked(row, kView, rows[static_cast<size_t>(row)].view);
            m_rights->SetCheckboxUnchecked(row, kModify, rows[static_cast<size_t>(row)].modify);
        }
    }
    m_rights->show();
    m_rights->UpdateAllRows();
}

void CProfileDlg::AddRightsGroup(const std::vector<RightsListRow>& rows)
{
    const COLORREF white = Rgb(255, 255, 255), blue = Rgb(0, 0, 255), pale = Rgb(217, 217, 255);
    const COLORREF black = Rgb(0, 0, 0), darkBlue = Rgb(0, 0, 176);
    for (const RightsListRow& r : rows) {
        const int row = m_rights->GetItemCount();
        m_rights->InsertItem(row, BytesToQString(r.text));
        m_rights->m_rowKeys.push_back(r.path);
        // Level 0 sets 0 and 0, level 1 sets 1 and 0, level 2 sets 1 and 1: a row with Modify also
        // has View.
        m_rights->SetCheckboxUnchecked(row, kView, r.level >= 1 ? 1 : 0);
        m_rights->SetCheckboxUnchecked(row, kModify, r.level >= 2 ? 1 : 0);
        if (r.kind == RightsListRow::All)
            m_rights->SetItemText(row, kReferences, QStringLiteral("(all)"));
        else
            m_rights->SetItemText(row, kReferences, m_rights->GetColumnItems(row));
        if (r.kind == RightsListRow::Title) {
            m_rights->SetItemColors(row, kObject, white, blue);
            m_rights->SetItemBold(row, kObject, true);
            for (int c = kView; c <= kReferences; ++c)
                m_rights->SetItemColors(row, c, black, pale);
        } else if (r.kind == RightsListRow::All) {
            for (int c = kObject; c <= kReferences; ++c)
                m_rights->SetItemColors(row, c, darkBlue, white);
        }
    }
}

void CProfileDlg::SaveTabRows()
{
    // The index operator creates the tab's entry at its first save; clearing it makes later saves
    // replace the rows instead of appending.
    std::vector<RightsRow>& rows = m_tabRows[m_currentTab];
    rows.clear();
    for (int row = 0; row < m_rights->GetItemCount(); ++row) {
        RightsRow r;
        // A row without a key gets an empty path, so m_rowKeys is not read past its end.
        r.path = row < static_cast<int>(m_rights->m_rowKeys.size()) ? m_rights->m_rowKeys[static_cast<size_t>(row)]
                                                                    : std::string();
        r.view = m_rights->GetCheckboxUnchecked(row, kView);
        r.modify = m_rights->GetCheckboxUnchecked(row, kModify);
        rows.push_back(std::move(r));
    }
}

void CProfileDlg::OnOK()
{
    const std::string name = QStringToBytes(m_nameEdit->text());
    const std::string description = QStringToBytes(m_descriptionEdit->text());
    if (name == m_superusersName)
        return;  // the special profile is never changed here
    // The shown tab's checks are still only in the list; without this call its entry in m_tabRows
    // would be missing or out of date.
    SaveTabRows();
    std::vector<RightsRow> rows;
    // A tab with no saved rows is skipped and passes on no rights.
    for (int tab = 0; tab < m_tab->count(); ++tab) {
        const auto it = m_tabRows.find(tab);
        if (it != m_tabRows.end())
            rows.insert(rows.end(), it->second.begin(), it->second.end());
    }
    AdminSession session = CurrentAdminSession();
    const int stored = SaveProfileWithRights(session, m_editMode == 0, name, description, rows);
    // A profile not stored keeps the dialog open; one stored whose levels could not be written
    // (said) is made: the dialog closes on it.
    GodNode* groups = session.usersTree.find_child("groups");
    if (stored != 0 && !(groups && groups->find_child(name)))
        return;
    // In edit mode the entry existed before the save, so finding it proves nothing and a nonzero
    // result keeps the dialog open. With the entry present, a result of 1 closes the dialog in
    // mode 0 but returns here in mode 1.
    if (stored != 0 && m_editMode != 0)
        return;
    accept();
}

void CProfileDlg::OnHelp()
{
    OpenHelpTopic(m_editMode == 0 ? QStringLiteral("profiles1.htm") : QStringLiteral("profiles2.htm"));
}
