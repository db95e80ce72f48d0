#pragma once
// The graph dialog ("Graph New" / "Graph Edit"): declares a graph in
// graph/Graph_List, or edits the definition file of a listed graph (read-only for a
// profile that may not change it). UI thread only.

#include "console/charts/GraphListModel.h"

#include <QDialog>

#include <filesystem>
#include <functional>
#include <string>

class GodNode;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

class CGraphEditDlg : public QDialog {
    Q_OBJECT
public:
    enum class Mode { New, Edit };
    // `row` is the edited row (Edit); `graphTree` the tree "graph".
    CGraphEditDlg(Mode mode, const GraphListRow* row, GodNode* graphTree, QWidget* parent = nullptr);
    // Where the tree "graph" is written (tsr_graph.gcf under ConfigPath by default).
    static void SetGraphTreeFile(std::function<std::filesystem::path()> source);
    // The file the graph tree is written to (empty: none, an engine used without files).
    static std::filesystem::path GraphTreeFile();
    void accept() override;

    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* FileEdit() const { return m_file; }
    QLineEdit* CommentEdit() const { return m_comment; }
    QComboBox* TypeBox() const { return m_type; }

private:
    void Browse();
    // Shows a refusal of the store and records it once as `attempt` of `name`; false when empty.
    bool RefuseInDialog(const std::string& refusal, int attempt, const std::string& name);

    Mode m_mode;
    GraphListRow m_row;
    GodNode* m_tree;
    QLineEdit* m_name;
    QLineEdit* m_file;
    QPushButton* m_browse;
    QLineEdit* m_comment;
    QComboBox* m_type;
    QListWidget* m_graphs;
};
