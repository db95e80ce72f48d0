#pragma once
// "Bookmarks": the bookmark classes and items of one graph of a chart, with
// Add, Remove, Rename, Goto, Prev, Next, Export, Save and Close; the graph
// may be switched to any other graph of the chart. Read-only for a profile that
// may not change what the graph's bookmarks belong to. UI thread only.

#include <QDialog>

#include <filesystem>
#include <string>

class BookmarkItemModel;
class CViewChartDrv;
struct ChartGraph;
class QComboBox;
class QListWidget;
class QTableView;

class CBookmarksDlg : public QDialog {
    Q_OBJECT
public:
    CBookmarksDlg(CViewChartDrv& chart, ChartGraph& graph, QWidget* parent = nullptr);
    // Where Export proposes to write (ResultPath/Graph).
    void SetExportFolder(const std::filesystem::path& folder) { m_exportFolder = folder; }

    std::string SelectedClass() const;
    void SelectClassByName(const std::string& name);
    void OnClassClick();
    void OnAdd();
    void OnRemove();
    void OnRename();
    void OnGoto();
    void OnPrev();
    void OnNext();
    void OnExport();
    void OnSave();
    void OnSelectGraph(const std::string& name);
    // The list that last had the focus: 0 classes, 1 items, -1 none.
    void SetLastList(int list) { m_lastList = list; }
    ChartGraph& Graph() const { return *m_graph; }
    bool Saved() const;

    QComboBox* GraphBox() const { return m_graphBox; }
    QListWidget* Classes() const { return m_classes; }
    QTableView* Items() const { return m_items; }
    BookmarkItemModel* ItemModel() const { return m_model; }

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Reads the current graph's bookmark file into its store; a file not read whole is said.
    void ReadBookmarks();
    // Shows the dialog read-only (Goto, Prev, Next, Export and the graph box kept) while the
    // acting profile may not change what the current graph's bookmarks belong to.
    void ShowRights();
    std::string WriteRefusal() const;
    // Writes the current graph's bookmark file; a refusal of the store is shown and recorded.
    bool Write();
    void FillClassList();
    void ShowClassItems(const std::string& className);
    void MoveTo(int row);
    int SelectedItemRow() const;
    std::string BookmarkPath() const;

    CViewChartDrv& m_chart;
    ChartGraph* m_graph;
    int m_lastList = -1;
    std::filesystem::path m_exportFolder;
    QComboBox* m_graphBox;
    QListWidget* m_classes;
    QTableView* m_items;
    BookmarkItemModel* m_model;
};
