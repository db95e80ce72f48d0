#pragma once
// A view made of tabs (a QTabWidget) whose tabs each own one page widget.
// Derived views (tools, reports) add their pages, switch between them and
// remove them, and react to the notifications below. The view remembers the
// focused widget of each page and gives it the focus back when the page
// returns to the front. It is a navigation view: the frame's commands that
// the derived view does not take go on to the page in front. GUI thread only.

#include "console/frame/ui/CNavView.h"

#include <QPointer>

#include <functional>
#include <vector>

class QTabWidget;

class CTabView : public CNavView {
    Q_OBJECT
public:
    // Makes a page as a child of the given parent; null when it can't.
    using PageFactory = std::function<QWidget*(QWidget* parent)>;

    explicit CTabView(QWidget* parent = nullptr);
    ~CTabView() override;
    CTabView(const CTabView&) = delete;
    CTabView& operator=(const CTabView&) = delete;

    // Adds a tab behind the last one with a page made by the factory; the
    // index of the new page, -1 (and no tab) when no page could be made.
    int AddPage(const QString& title, const PageFactory& create);
    template <class Page>
    int AddPage(const QString& title)
    {
        return AddPage(title, [](QWidget* parent) -> QWidget* { return new Page(parent); });
    }
    // Removes the tab and destroys its page (without OnPageClosing) after
    // bringing a neighbour to the front; false for an index outside the tabs.
    bool RemovePage(int index);
    // Brings the page to the front; false for an index out of range.
    bool SelectPage(int index);

    int GetPageCount() const;
    // The tab's title; false for an index outside the tabs.
    bool GetPageTitle(int index, QString& title) const;
    // Index of the selected tab, -1 when none.
    int GetCurPage() const;
    // The page of the tab, null for an index out of range.
    QWidget* GetPage(int index) const;
    QWidget* GetCurPageWnd() const;
    // Index of the page that is this widget, -1 when none.
    int FindPageByWindow(const QWidget* window) const;
    QTabWidget* TabControl() const { return m_tabs; }

    // Commands of the frame. A derived view carries out its own and passes
    // the others here: the page in front gets them when it takes routed
    // commands, and its answer is returned; with no page in front the
    // command counts as handled (true).
    bool OnRoutedCommand(int op, const std::string& arg) override;
    // The selected name and row of the page in front (when it has a list).
    std::string SelectedName() const override;
    int SelectedRow() const override;
    // The navigation tree's choice of a tab: SelectPage.
    void SelectTab(int index) override;

protected:
    // A new page exists; true (the default) brings it to the front.
    virtual bool OnPageCreated(int index, QWidget* page);
    // A page came to the front.
    virtual void OnPageActivated(int index, QWidget* page);
    // The page in front was left because the user picked another tab.
    virtual void OnPageDeactivated(int index, QWidget* page);
    // A page is about to be destroyed: it deletes itself (close() with
    // WA_DeleteOnClose, or deleteLater()) or the view closes its pages. The
    // result is not used.
    virtual int OnPageClosing(int index, QWidget* page);

    // Calls OnPageClosing for every page from the last to the first and
    // destroys them. The destructor does it too, but a derived view that
    // wants its own OnPageClosing called must call this in its destructor.
    void ClosePages();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void OnCurrentChanged(int index);
    void ActivatePage(int index);
    void OnFocusChanged(QWidget* old, QWidget* now);
    void ForgetPage(QObject* page);
    void RemoveAt(int index, bool destroyPage);
    static QWidget* FirstFocusChild(QWidget* page);

    QTabWidget* m_tabs;
    std::vector<QWidget*> m_pages;               // entry i is the page of tab i
    std::vector<QPointer<QWidget>> m_focus;      // entry i: the widget to focus on page i
    int m_curPage = 0;
    bool m_removing = false;                     // a page is being destroyed by the view
    int m_quiet = 0;                             // tab changes made by the view itself
};
