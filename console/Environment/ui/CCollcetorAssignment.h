#pragma once
// CCollcetorAssignment: the view of "Assignment". On the left the tree of
// the installation ("Tessaron") with the collectors, gateways and equipment
// placed under each other; on the right the lists of the collectors, gateways
// and equipment that hang nowhere. The user drags list rows onto the tree
// (assign), tree items onto the list of their kind (unassign, with their
// branch) and tree items onto tree items (move), with Qt's drag and drop and
// a mime type of ours; the drops are decided, saved and recorded by the
// engine (AssignmentTree.h). Rows and items the profile may only view are
// red-orange; tree tooltips show plain text. GUI thread only.

#include "console/Environment/AssignmentModel.h"
#include "console/Environment/AssignmentTree.h"
#include "console/frame/ui/CNavView.h"

#include <QTableWidget>
#include <QTreeWidget>

#include <string>

class CCollcetorAssignment;
class QMimeData;

// The mime type of the assignment view's drags: the process id and the process's token
// (drags from elsewhere are refused), the source (0 the tree, else the list id 1131, 1132,
// 1440), the kind and the name.
inline constexpr const char* kAssignmentMime = "application/x-tessaron-assignment";

struct AssignmentDrag {
    int source = 0;
    int kind = 0;
    std::string name;
};
QMimeData* MakeAssignmentMime(const AssignmentDrag& drag);
// The drag of a mime data made by this process; false for anything else.
bool ReadAssignmentMime(const QMimeData* mime, AssignmentDrag* drag);

class AssignmentTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    explicit AssignmentTreeWidget(CCollcetorAssignment* view);

protected:
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    CCollcetorAssignment* m_view;
};

class AssignmentListWidget : public QTableWidget {
    Q_OBJECT
public:
    AssignmentListWidget(CCollcetorAssignment* view, int id, int kind, const QStringList& headers);
    int Id() const { return m_id; }
    int Kind() const { return m_kind; }

protected:
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    CCollcetorAssignment* m_view;
    int m_id;
    int m_kind;
};

class CCollcetorAssignment : public CNavView {
    Q_OBJECT
public:
    explicit CCollcetorAssignment(QWidget* parent = nullptr);
    ~CCollcetorAssignment() override;

    void OnInitialUpdate() override;
    void OnUpdate() override;

    // Sets the model's path and reloads everything.
    void Refresh();
    void FillCollectorList();
    void FillGatewayList();
    void FillEquipmentList();
    void BuildTree();
    QTreeWidgetItem* InsertTreeItem(const std::string& label, int kind, QTreeWidgetItem* parent);

    // Drag and drop (also driven by tests).
    QMimeData* DragFromTree(QTreeWidgetItem* item);   // null when the drag may not start
    QMimeData* DragFromList(AssignmentListWidget* list, int row);
    // Whether a drag may be released over the widget (the cursor's feedback).
    bool AcceptsDrag(const AssignmentDrag& drag, QWidget* target) const;
    // A drop on the tree item (null: empty space) or on a list.
    void DropOnTree(const AssignmentDrag& drag, QTreeWidgetItem* target);
    void DropOnList(const AssignmentDrag& drag, AssignmentListWidget* list);

    AssignmentTreeWidget* Tree() const { return m_tree; }
    AssignmentListWidget* CollectorList() const { return m_collectorList; }
    AssignmentListWidget* GatewayList() const { return m_gatewayList; }
    AssignmentListWidget* EquipmentList() const { return m_equipmentList; }
    const AssignmentModel& Model() const { return m_model; }
    QTreeWidgetItem* FindItem(int kind, const std::string& name) const;
    void OnColumnClick(AssignmentListWidget* list, int column);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct SortState {
        int column = -1;
        bool ascending = true;
        int lastColumn = -1;
    };
    void Reload();
    void AddTreeItems(QTreeWidgetItem* parent, const AssignmentItem& item);
    void RemoveRow(AssignmentListWidget* list, const std::string& name);
    SortState& Sort(AssignmentListWidget* list);
    static bool IsInBranch(QTreeWidgetItem* branch, QTreeWidgetItem* item);
    QTreeWidgetItem* CopyTreeBranch(QTreeWidgetItem* item, QTreeWidgetItem* parent);

    AssignmentModel m_model;
    AssignmentTreeWidget* m_tree;
    AssignmentListWidget* m_collectorList;
    AssignmentListWidget* m_gatewayList;
    AssignmentListWidget* m_equipmentList;
    SortState m_sorts[3];
};
