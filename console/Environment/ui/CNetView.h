#pragma once
// CNetView: the network map behind "Environment": the equipment tree "Available equipment"
// (hidden until "Assets") and the map pane "Graphical chart" in a two-pane splitter, with
// toolbar 18201: Assets (18303), Location (18304, the location filter), Zoom (18305), Font
// (18307), Background (18301), Lock (18302), Print (18306), Link (18308); Assets and Lock show
// pressed while the tree is shown and while the map is locked. The style dialogs (Font, Link,
// and a line's Customize on the board) restyle the labels and lines. Each showing of the view
// builds the map again when tsr_equip.gcf was written since its last build or save.
// GUI thread only.

#include "console/Environment/EnvironmentContext.h"
#include "console/frame/ui/CNavView.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <set>

class CBiSplitterWnd;
class CEquipView;
class CMapPane;
class QAction;
class TiXmlElement;
class QComboBox;
class QDialog;
class QToolBar;

class CNetView : public CNavView {
    Q_OBJECT
public:
    explicit CNetView(QWidget* parent = nullptr);
    // With the context to use (tests); the application's otherwise.
    CNetView(const EnvironmentContext& context, QWidget* parent);
    ~CNetView() override;

    void OnInitialUpdate() override;
    void OnUpdate() override;
    bool OnRoutedCommand(int op, const std::string& arg) override;

    CBiSplitterWnd* Splitter() const { return m_splitter; }
    CEquipView* Tree() const { return m_tree; }
    CMapPane* Map() const { return m_map; }

    // The location filter ("" or "- All -": every location) and the zoom in percent, as the
    // toolbar's boxes set them.
    void SetLocation(const QString& location);
    void SetZoom(int percent);
    QStringList Locations() const; // sorted, without repeats
    bool Locked() const;

    // The style dialogs: the label font; the style of the line from `parentId` to `childId`;
    // the style of several lines between the selected nodes (all lines when none is selected).
    void OnFont();
    void EditLink(int parentId, int childId);
    void OnLinkStyle();
    // The board's current selection (node ids), as its "selected" messages report it.
    const std::set<int>& Selection() const { return m_selection; }
    // The toolbar's Location and Zoom boxes (null while the view has no toolbar).
    QComboBox* LocationBox() const;
    QComboBox* ZoomBox() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Build();
    void ShowToolbar();
    void ToggleAssets();
    void ToggleLock();
    void ChooseBackground();
    void OnBoardMessage(const TiXmlElement& message);
    void SyncToolbarState();
    // Runs a style dialog; false when it was cancelled, or when the map was built again
    // meanwhile (the user is told: the dialog's values no longer fit the map).
    bool RunOnThisMap(QDialog& dialog);
    // Carries out a restyling "update" on the document, then on the board; false (said) when
    // the document refused it.
    bool StoreAndSend(const TiXmlElement& update);
    // Shows a style dialog read-only, with the line that says why, when the profile may not
    // change the map's own settings `keys` (kept at the environment's root), or the style of the
    // line to one of the nodes `children`.
    void ReadOnlyUnlessStorable(QDialog& dialog, std::initializer_list<const char*> keys,
                                const std::vector<int>& children = {}) const;

    const EnvironmentContext& m_context;
    CBiSplitterWnd* m_splitter = nullptr;
    CEquipView* m_tree = nullptr;
    CMapPane* m_map = nullptr;
    // Owned by the frame's toolbar, which the next view's toolbar replaces.
    QPointer<QComboBox> m_locationBox;
    QPointer<QComboBox> m_zoomBox;
    QPointer<QAction> m_assetsAction;
    QPointer<QAction> m_lockAction;
    std::set<int> m_selection;
};

