/*
 * Pairs each tab of a QTabWidget with a page and the widget to focus there, in two vectors kept in
 * tab order, so tab, page and focus entry must be added and removed together. The view's own tab
 * changes raise m_quiet, which silences OnCurrentChanged; other switches, such as a click, run the
 * deactivate and activate steps there. Pages leave through RemovePage, by deleting themselves
 * (eventFilter), by a direct delete (ForgetPage) or through ClosePages. Commands and selection
 * queries go to the page in front.
 */
#include "console/frame/ui/CTabView.h"

#include <QApplication>
#include <QEvent>
#include <QTabWidget>
#include <QVBoxLayout>

CTabView::CTabView(QWidget* parent) : CNavView(parent), m_tabs(new QTabWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
    connect(m_tabs, &QTabWidget::currentChanged, this, &CTabView::OnCurrentChanged);
    connect(qApp, &QApplication::focusChanged, this, &CTabView::OnFocusChanged);
}

CTabView::~CTabView()
{
    // Focus can move while pages are deleted, and OnFocusChanged reads m_pages, so it is cut off
    // first.
    disconnect(qApp, nullptr, this, nullptr);
    ClosePages();
}

bool CTabView::OnPageCreated(int, QWidget*)
{
    return true;
}

void CTabView::OnPageActivated(int, QWidget*) {}

void CTabView::OnPageDeactivated(int, QWidget*) {}

int CTabView::OnPageClosing(int, QWidget*)
{
    return -1;
}

// Searches all descendants in child order, not tab order; null when none is enabled and accepts
// the focus.
QWidget* CTabView::FirstFocusChild(QWidget* page)
{
    for (QWidget* child : page->findChildren<QWidget*>()) {
        if (child->focusPolicy() != Qt::NoFocus && child->isEnabled())
            return child;
    }
    return nullptr;
}

int CTabView::AddPage(const QString& title, const PageFactory& create)
{
    QWidget* page = create ? create(m_tabs) : nullptr;
    if (!page)
        return -1;
    // Inserting the first tab makes Qt select it and emit currentChanged before m_pages has its
    // entry, so OnCurrentChanged must stay silent.
    ++m_quiet;
    const int index = m_tabs->addTab(page, title);
    --m_quiet;
    if (index < 0) {
        delete page;
        return -1;
    }
    m_pages.push_back(page);
    QWidget* focused = QApplication::focusWidget();
    m_focus.emplace_back(nullptr);
    page->installEventFilter(this);
    connect(page, &QObject::destroyed, this, &CTabView::ForgetPage);

    if (OnPageCreated(index, page)) {
        m_focus[static_cast<std::size_t>(index)] = FirstFocusChild(page);
        if (m_tabs->currentIndex() == index) {
            // The first tab is selected as it is inserted.
            m_curPage = index;
            ActivatePage(index);
        } else {
            SelectPage(index);
        }
    } else if (focused && page->isAncestorOf(focused)) {
        // A page that was not to be brought to the front can still hold the focus; its widget is
        // remembered for a later activation.
        m_focus[static_cast<std::size_t>(index)] = focused;
    }
    return index;
}

bool CTabView::SelectPage(int index)
{
    if (index < 0 || index >= GetPageCount())
        return false;
    if (index == m_tabs->currentIndex())
        return true;
    // With the signal silenced, ActivatePage is called directly, and the page being left gets no
    // OnPageDeactivated.
    ++m_quiet;
    m_tabs->setCurrentIndex(index);
    --m_quiet;
    m_curPage = index;
    if (GetPage(index))
        ActivatePage(index);
    return true;
}

void CTabView::ActivatePage(int index)
{
    QWidget* page = GetPage(index);
    if (!page)
        return;
    // The entry is a QPointer and reads null once its widget is deleted. A widget that left the
    // page or is disabled gets no focus, but OnPageActivated still runs.
    QWidget* target = m_focus[static_cast<std::size_t>(index)];
    if (target && page->isAncestorOf(target) && target->isEnabled())
        target->setFocus(Qt::OtherFocusReason);
    OnPageActivated(index, page);
}

// Qt has already switched when this signal arrives, so m_curPage is what still tells which page
// was left.
void CTabView::OnCurrentChanged(int index)
{
    if (m_quiet)
        return;
    // A tab picked by the user.
    const int previous = m_curPage;
    if (previous != index && GetPage(previous))
        OnPageDeactivated(previous, GetPage(previous));
    m_curPage = index;
    if (GetPage(index))
        ActivatePage(index);
}

void CTabView::OnFocusChanged(QWidget*, QWidget* now)
{
    // Null means that no widget has the focus now; the remembered widgets stay as they are.
    if (!now)
        return;
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i] && m_pages[i]->isAncestorOf(now)) {
            m_focus[i] = now;
            return;
        }
    }
}

void CTabView::focusInEvent(QFocusEvent* event)
{
    CNavView::focusInEvent(event);
    const int current = GetCurPage();
    if (current >= 0 && m_focus[static_cast<std::size_t>(current)])
        m_focus[static_cast<std::size_t>(current)]->setFocus(Qt::OtherFocusReason);
}

bool CTabView::RemovePage(int index)
{
    if (index < 0 || index >= GetPageCount())
        return false;
    RemoveAt(index, true);
    return true;
}

void CTabView::RemoveAt(int index, bool destroyPage)
{
    const int count = GetPageCount();
    int neighbour = -1;
    // The neighbour is the next tab, or the previous one for the last tab; with exactly three tabs
    // it is tab 0, or tab 1 when tab 0 goes. It is selected before the removal, so OnPageActivated
    // gets its old index.
    if (count > 1) {
        if (count == 3)
            neighbour = index == 0 ? 1 : 0;
        else
            neighbour = index < count - 1 ? index + 1 : index - 1;
        SelectPage(neighbour);
    }
    QWidget* page = m_pages[static_cast<std::size_t>(index)];
    ++m_quiet;
    m_tabs->removeTab(index);
    --m_quiet;
    m_pages.erase(m_pages.begin() + index);
    m_focus.erase(m_focus.begin() + index);
    if (page) {
        page->removeEventFilter(this);
        // The page's entry is already erased, so its destroyed signal need not reach ForgetPage.
        disconnect(page, nullptr, this, nullptr);
        if (destroyPage) {
            m_removing = true;
            delete page;
            m_removing = false;
        }
    }
    // Tabs behind the removed one move down: of four tabs, removing 1 selects 2, which becomes 1;
    // removing 3 selects 2, which stays 2.
    const int selected = count > 1 ? (neighbour > index ? neighbour - 1 : neighbour) : 0;
    ++m_quiet;
    if (count > 1)
        m_tabs->setCurrentIndex(selected);
    --m_quiet;
    m_curPage = selected;
}

bool CTabView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::DeferredDelete && !m_removing) {
        // A page that deletes itself: tell the derived view, then drop its tab.
        const int index = FindPageByWindow(qobject_cast<QWidget*>(watched));
        if (index >= 0) {
            OnPageClosing(index, m_pages[static_cast<std::size_t>(index)]);
            // Drops only the tab: the page is still alive here, and this event deletes it once the
            // filter lets it through.
            RemoveAt(index, false);
        }
    }
    return CNavView::eventFilter(watched, event);
}

void CTabView::ForgetPage(QObject* page)
{
    // A page deleted directly by someone else: only its bookkeeping is left.
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i] != page)
            continue;
        m_pages.erase(m_pages.begin() + static_cast<std::ptrdiff_t>(i));
        m_focus.erase(m_focus.begin() + static_cast<std::ptrdiff_t>(i));
        ++m_quiet;
        // Qt may have dropped the tab already; it is removed here only if there are more tabs than
        // remaining pages.
        if (m_tabs->count() > static_cast<int>(m_pages.size()))
            m_tabs->removeTab(static_cast<int>(i));
        --m_quiet;
        m_curPage = std::max(m_tabs->currentIndex(), 0);
        return;
    }
}

void CTabView::ClosePages()
{
    ++m_quiet;
    // Going backwards keeps the lower indexes matching their tabs as each deleted page takes its
    // tab along.
    for (int i = static_cast<int>(m_pages.size()) - 1; i >= 0; --i) {
        QWidget* page = m_pages[static_cast<std::size_t>(i)];
        if (!page)
            continue;
        OnPageClosing(i, page);
        page->removeEventFilter(this);
        // Otherwise ForgetPage would erase from m_pages while this loop walks it.
        disconnect(page, nullptr, this, nullptr);
        m_removing = true;
        delete page;
        m_removing = false;
    }
    m_pages.clear();
    m_focus.clear();
    m_curPage = 0;
    --m_quiet;
}

int CTabView::GetPageCount() const
{
    return m_tabs->count();
}

bool CTabView::GetPageTitle(int index, QString& title) const
{
    if (index < 0 || index >= GetPageCount())
        return false;
    title = m_tabs->tabText(index);
    return true;
}

int CTabView::GetCurPage() const
{
    return m_tabs->currentIndex();
}

QWidget* CTabView::GetPage(int index) const
{
    // m_pages is checked too, since AddPage inserts the tab before it stores the page.
    if (index < 0 || index >= GetPageCount() || index >= static_cast<int>(m_pages.size()))
        return nullptr;
    return m_pages[static_cast<std::size_t>(index)];
}

QWidget* CTabView::GetCurPageWnd() const
{
    return GetPage(GetCurPage());
}

int CTabView::FindPageByWindow(const QWidget* window) const
{
    if (!window)
        return -1;
    for (std::size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i] == window)
            return static_cast<int>(i);
    return -1;
}

namespace {

RoutedView* RoutedPage(QWidget* page)
{
    // A page is any QWidget and need not implement RoutedView, so the cast across to that base is
    // checked at run time.
    return page ? dynamic_cast<RoutedView*>(page) : nullptr;
}

} // namespace

bool CTabView::OnRoutedCommand(int op, const std::string& arg)
{
    QWidget* page = GetCurPageWnd();
    if (!page)
        return true;
    RoutedView* routed = RoutedPage(page);
    return routed ? routed->OnRoutedCommand(op, arg) : false;
}

std::string CTabView::SelectedName() const
{
    const RoutedView* routed = RoutedPage(GetCurPageWnd());
    return routed ? routed->SelectedName() : std::string();
}

int CTabView::SelectedRow() const
{
    const RoutedView* routed = RoutedPage(GetCurPageWnd());
    return routed ? routed->SelectedRow() : -1;
}

void CTabView::SelectTab(int index)
{
    SelectPage(index);
}
