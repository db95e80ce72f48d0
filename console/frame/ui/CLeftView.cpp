/*
 * Turns a choice in the tree into a view on the right. A user's choice enters through
 * OnSelChanged, which records the slot in the history; BuildTree, GoBack and GoForward enter
 * through SelectItem, which does not. Both end in ShowItemView, which creates or reuses the slot's
 * view, swaps it in through the document and then sets toolbar, title and status. The slot table
 * ties list entry, tree item and view together by one number, and m_programmatic keeps selections
 * made by code away from OnSelChanged.
 */
#include "console/frame/ui/CLeftView.h"

#include "console/frame/MainStatus.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/CIntroView.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/CModuleIntroView.h"
#include "console/frame/ui/CNavView.h"
#include "console/frame/ui/CPilotdeskGUIDoc.h"
#include "console/frame/ui/NavViewRegistry.h"
#include "console/frame/ui/ToolbarIcons.h"

#include <QHeaderView>

namespace {

// Sets a flag for the lifetime of the guard (programmatic selections).
class FlagGuard {
public:
    explicit FlagGuard(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    // The old value comes back rather than false, so a guard inside another leaves the flag set
    // until the outer one ends.
    ~FlagGuard() { m_flag = m_old; }

private:
    bool& m_flag;
    bool m_old;
};

} // namespace

CLeftView::CLeftView(CMainFrame* frame, QWidget* parent)
    : QTreeWidget(parent)
    , m_frame(frame)
{
    setObjectName(QStringLiteral("navigationTree"));
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setUniformRowHeights(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(16, 16));
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnSelChanged(current); });
}

void CLeftView::OnInitialUpdate()
{
    FlagGuard guard(m_programmatic);
    InsertNavItem(nullptr, NavItems()[0]);
    setIndentation(14);
}

QTreeWidgetItem* CLeftView::InsertNavItem(QTreeWidgetItem* parent, const NavItem& item)
{
    if (m_count >= kNavSlotCount)
        return nullptr;
    auto* handle = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    handle->setText(0, QString::fromUtf8(item.text));
    handle->setIcon(0, NavIcon(item.image));
    // The item carries its slot number, which OnSelChanged reads back to find the view.
    handle->setData(0, Qt::UserRole, m_count);
    // The slot keeps a pointer, so the NavItem must outlive the slot's use.
    m_slots[m_count].item = &item;
    m_slots[m_count].handle = handle;
    ++m_count;
    return handle;
}

QTreeWidgetItem* CLeftView::ItemOfSlot(int slot) const
{
    if (slot < 0 || slot >= m_count)
        return nullptr;
    return m_slots[slot].handle;
}

CNavView* CLeftView::ViewOfSlot(int slot) const
{
    if (slot < 0 || slot >= kNavSlotCount)
        return nullptr;
    return m_slots[slot].view;
}

void CLeftView::BuildTree()
{
    CallHook(Modules().startPoller);
    {
        FlagGuard guard(m_programmatic);
        for (size_t i = 1; i < NavItems().size(); ++i) {
            const NavItem& item = NavItems()[i];
            // A parentSlot of -1 gives a null parent and so a top-level item. A parent must come
            // before its children in the list, as its handle is looked up here.
            InsertNavItem(ItemOfSlot(item.parentSlot), item);
        }
        for (size_t i = 0; i < NavItems().size(); ++i)
            if (NavItems()[i].parentSlot == -1 && i > 0)
                m_slots[i].handle->setExpanded(true);
    }
    SelectItem(FiltersItem());
    if (CNavView* filters = ViewOfSlot(15))
        filters->SelectTab(1);
}

void CLeftView::ResetTree()
{
    FlagGuard guard(m_programmatic);
    // The root view is swapped in first, so no module view is on display when the loop below
    // deletes it.
    if (QTreeWidgetItem* root = ItemOfSlot(0))
        setCurrentItem(root);
    ShowItemView(0, QStringLiteral("Tessaron"));
    clear();
    // Starts at 1: the view of slot 0 is the one now shown and has to survive.
    for (int slot = 1; slot < m_count; ++slot) {
        if (m_slots[slot].view)
            delete m_slots[slot].view.data();
        m_slots[slot].view = nullptr;
    }
    for (auto& s : m_slots) {
        s.handle = nullptr;
        s.item = nullptr;
    }
    m_count = 0;
    InsertNavItem(nullptr, NavItems()[0]);
    setCurrentItem(ItemOfSlot(0));
    ShowItemView(0, QStringLiteral("Tessaron"));
    CallHook(Modules().stopPoller);
}

CNavView* CLeftView::CreateView(int slot)
{
    const NavItem* item = m_slots[slot].item;
    if (!item)
        return nullptr;
    QWidget* pane = m_frame ? m_frame->RightPane() : nullptr;
    // A registered view class wins for every slot, the root included; the two intro views are
    // fallbacks.
    if (CNavView* view = CreateNavView(item->viewClass, pane))
        return view;
    if (slot == 0)
        return new CIntroView(pane);
    // The module's view is not part of the console yet: its intro page.
    return new CModuleIntroView(QString::fromUtf8(item->introPage), pane);
}

bool CLeftView::IsTransient(CNavView* view) const
{
    if (qobject_cast<CModuleIntroView*>(view))
        return true;
    for (std::string_view name : TransientViewClasses())
        if (view->IsKindOf(name))
            return true;
    return false;
}

void CLeftView::ShowItemView(int slot, const QString& text)
{
    if (HasApp())
        theApp().m_currentView = text.toStdString();
    if (slot == m_current || slot < 0 || slot >= m_count || !m_frame)
        return;
    CNavView* view = m_slots[slot].view;
    if (!view) {
        view = CreateView(slot);
        if (!view)
            return;  // nothing to show: the previous view stays
        // Stored before the initial update, so that ViewOfSlot already finds the view while it
        // runs.
        m_slots[slot].view = view;
        view->OnInitialUpdate();
    }
    CNavView* old = m_frame->Document().SwapView(view);
    if (old && old != view) {
        if (IsTransient(old)) {
            old->hide();
            old->deleteLater();
            if (m_slots[m_current].view == old)
                m_slots[m_current].view = nullptr;
        }
        const NavItem* item = m_slots[slot].item;
        const bool placeholder = qobject_cast<CModuleIntroView*>(view) != nullptr;
        // Loaded after the swap, because filling slot 2 updates its buttons from the view now on
        // the right.
        if (item && !item->ownToolbar && !placeholder)
            m_frame->LoadToolBar(item->toolbarId, item->buttonTexts, 2);
        QString title = QStringLiteral("Tessaron");
        // For an item "Filters" the title becomes "Tessaron - Filters" and pane 0 "Filters"; the
        // root keeps the bare title and writes no status here.
        if (text != QLatin1String("Tessaron")) {
            title += QStringLiteral(" - ") + text;
            SetMainStatusText(text.toStdString(), 0, 0);
        }
        m_frame->setWindowTitle(title);
    }
    m_current = slot;
}

void CLeftView::SelectItem(QTreeWidgetItem* item)
{
    if (!item)
        return;
    {
        FlagGuard guard(m_programmatic);
        setCurrentItem(item);
    }
    int slot = -1;
    for (int i = 0; i < m_count; ++i)
        if (m_slots[i].handle == item)
            slot = i;  // the highest slot when several match
    if (slot >= 0)
        ShowItemView(slot, item->text(0));
}

void CLeftView::OnSelChanged(QTreeWidgetItem* current)
{
    if (m_programmatic || !current)
        return;
    const int slot = current->data(0, Qt::UserRole).toInt();
    // Names are cut to 29 characters on this path: one of 35 loses its last 6 in title and status.
    const QString text = current->text(0).left(29);
    if (HasApp())
        theApp().m_navHistory.Visit(slot);
    ShowItemView(slot, text);
}

void CLeftView::GoBack()
{
    if (!HasApp())
        return;
    auto step = theApp().m_navHistory.Back();
    if (step.disableButton && m_frame)
        m_frame->DisableNavButton(0);
    // A slot no longer in the tree gives a null item, which SelectItem ignores.
    if (step.slot)
        SelectItem(ItemOfSlot(*step.slot));
}

void CLeftView::GoForward()
{
    if (!HasApp())
        return;
    auto step = theApp().m_navHistory.Forward();
    if (step.disableButton && m_frame)
        m_frame->DisableNavButton(1);
    if (step.slot)
        SelectItem(ItemOfSlot(*step.slot));
}
