#pragma once
// CNetView: the network map behind "Environment": the equipment tree "Available equipment"
// (hidden until "Assets") and the map pane "Graphical chart" in a two-pane splitter, with
// toolbar 18201: Assets (18303), Location (18304, the location filter), Zoom (18305), Font
// (18307), Background (18301), Lock (18302), Print (18306), Link (18308). Each showing of the
// view builds the map again when tsr_equip.gcf was written since its last build or save.
// GUI thread only.

#include "console/Environment/EnvironmentContext.h"
#include "console/frame/ui/CNavView.h"

#include <QStringList>

#include <functional>

class CBiSplitterWnd;
class CEquipView;
class CMapPane;
class QComboBox;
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

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Build();
    void ShowToolbar();
    void ToggleAssets();
    void ToggleLock();
    void ChooseBackground();

    const EnvironmentContext& m_context;
    CBiSplitterWnd* m_splitter = nullptr;
    CEquipView* m_tree = nullptr;
    CMapPane* m_map = nullptr;
    QComboBox* m_locationBox = nullptr;
    QComboBox* m_zoomBox = nullptr;
};

