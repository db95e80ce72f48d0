#pragma once
// CSysConfigView: the view of "Config": the global options (the values under
// the tree admin) as "Description" and "Value" on the tab "Global Options",
// each edited in COptionValueDlg (double click, context menu 32844, toolbar
// 271 / command 32843). UI thread only.

#include "console/frame/ui/CNavView.h"

#include <QDialog>

class QLineEdit;
class QMenu;
class QTabBar;
class QTableWidget;

class COptionValueDlg : public QDialog {
    Q_OBJECT
public:
    COptionValueDlg(const QString& name, const QString& value, QWidget* parent = nullptr);
    QLineEdit* NameEdit() const { return m_nameEdit; }
    QLineEdit* ValueEdit() const { return m_valueEdit; }
    QString NewValue() const { return m_newValue; }
    // OK: the typed value becomes the new value.
    void OnOK();

private:
    QLineEdit* m_nameEdit;
    QLineEdit* m_valueEdit;
    QString m_newValue;
};

class CSysConfigView : public CNavView {
    Q_OBJECT
public:
    explicit CSysConfigView(QWidget* parent = nullptr);

    void OnInitialUpdate() override;
    void OnUpdate() override;
    bool OnRoutedCommand(int op, const std::string& arg) override;

    void FillOptionsList();
    void EditOption();
    QMenu* ContextMenu();
    QTableWidget* List() const { return m_list; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadToolbar();
    void OnColumnClick(int column);

    QTabBar* m_tab;
    QTableWidget* m_list;
    int m_sortColumn = 0;
    bool m_ascending = true;
    bool m_initialized = false;
};
