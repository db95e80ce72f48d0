#include "console/Environment/ui/CNetView.h"

#include "console/Environment/MapXml.h"
#include "console/Environment/ui/BoardView.h"
#include "console/Environment/ui/CBiSplitterWnd.h"
#include "console/Environment/ui/CEquipView.h"
#include "console/Environment/ui/CMapPane.h"
#include "console/Environment/ui/EnvironmentUi.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/CMyColorDialog.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/NavViewRegistry.h"

#include "common/platform/Prompt.h"

#include <QComboBox>
#include <QLabel>
#include <QResizeEvent>
#include <QToolBar>

#include <algorithm>
#include <set>

namespace {
constexpr int kAssets = 18303;
constexpr int kBackground = 18301;
constexpr int kLock = 18302;
constexpr int kPrint = 18306;
constexpr int kFont = 18307;
constexpr int kLink = 18308;
constexpr std::uint32_t kPaneStyle = 0x119;
const char kAllLocations[] = "- All -";
} // namespace

CNetView::CNetView(QWidget* parent) : CNetView(AppEnvironmentContext(), parent) {}

CNetView::CNetView(const EnvironmentContext& context, QWidget* parent) : CNavView(parent), m_context(context)
{
    m_splitter = new CBiSplitterWnd(this, SPS_SIDE_BY_SIDE | SPS_KEEP_FIRST | SPS_3D);
    m_tree = new CEquipView;
    m_map = new CMapPane(m_context);
    m_splitter->SetPane(0, kPaneStyle, "Available equipment", m_tree);
    m_splitter->SetPane(1, kPaneStyle, "Graphical chart", m_map);
    m_splitter->SetBarWidth(10);
    m_splitter->HidePane(0);
    m_map->SetChangedHook([this] {
        m_tree->Fill(m_map->Document().Unassigned(), true, m_map->BuildNumber());
    });
}

CNetView::~CNetView() = default;

void CNetView::OnInitialUpdate()
{
    m_splitter->SetSplitterPos(200);
    m_splitter->RecalcLayout();
}

void CNetView::resizeEvent(QResizeEvent* event)
{
    CNavView::resizeEvent(event);
    m_splitter->setGeometry(rect());
}

void CNetView::OnUpdate()
{
    m_map->RebuildIfChanged();
    ShowToolbar();
}

void CNetView::ShowToolbar()
{
    CMainFrame* frame = CMainFrame::Instance();
    QToolBar* toolbar = frame ? frame->LoadToolBar(18201, "Assets\0 \0 \0Font\0Background \0Lock\0Print\0Link \0", 2)
                              : nullptr;
    delete m_locationBox;
    delete m_zoomBox;
    m_locationBox = new QComboBox;
    m_locationBox->addItem(kAllLocations);
    m_locationBox->addItems(Locations());
    m_zoomBox = new QComboBox;
    for (int percent = 50; percent <= 300; percent += 25)
        m_zoomBox->addItem(QString("%1%").arg(percent), percent);
    const int current = m_zoomBox->findData(static_cast<int>(m_map->Board().Scale()));
    m_zoomBox->setCurrentIndex(current >= 0 ? current : 2);
    connect(m_locationBox, &QComboBox::activated, this, [this](int index) {
        SetLocation(index > 0 ? m_locationBox->itemText(index) : QString());
    });
    connect(m_zoomBox, &QComboBox::activated, this,
            [this](int index) { SetZoom(m_zoomBox->itemData(index).toInt()); });
    if (toolbar) {
        toolbar->addWidget(new QLabel("Location"));
        toolbar->addWidget(m_locationBox);
        toolbar->addWidget(new QLabel("Zoom"));
        toolbar->addWidget(m_zoomBox);
    } else {
        m_locationBox->setParent(this);
        m_zoomBox->setParent(this);
        m_locationBox->hide();
        m_zoomBox->hide();
    }
}

QStringList CNetView::Locations() const
{
    std::set<std::string> locations;
    const NetworkDocument& doc = m_map->Document();
    for (std::size_t id = 0; id < doc.NodeCount(); ++id)
        if (const TiXmlElement* e = doc.NodeElement(static_cast<int>(id)))
            if (const char* location = e->Attribute("Location"))
                locations.insert(location);
    QStringList out;
    for (const std::string& l : locations)
        out << Qs(l);
    return out;
}

void CNetView::SetLocation(const QString& location)
{
    TiXmlElement filter("filter");
    if (!location.isEmpty() && location != kAllLocations)
        filter.SetAttribute("Location", Bytes(location));
    m_map->SendToBoard(filter);
}

void CNetView::SetZoom(int percent)
{
    if (percent <= 0)
        return;
    TiXmlElement zoom("zoom");
    zoom.SetAttribute("value", percent);
    m_map->SendToBoard(zoom);
}

bool CNetView::Locked() const { return !m_map->View()->isEnabled(); }

void CNetView::ToggleAssets()
{
    if (m_splitter->IsPaneVisible(0))
        m_splitter->HidePane(0);
    else
        m_splitter->ShowPane(0);
}

void CNetView::ToggleLock()
{
    m_map->SendToBoard(TiXmlElement("unselect"));
    m_map->View()->setEnabled(!m_map->View()->isEnabled());
}

namespace {
// Between the map's 0xRRGGBB and the colour dialog's 0x00BBGGRR.
std::uint32_t SwapRedBlue(std::uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
} // namespace

void CNetView::ChooseBackground()
{
    const TiXmlElement* config = m_map->Document().Config();
    if (!config)
        return; // nothing built yet
    std::uint32_t rgb = 0xFFFFFF;
    int stored = 0;
    if (QueryIntAttr(*config, "backgroundColor", &stored) == TIXML_SUCCESS && stored >= 0 && stored <= 0xFFFFFF)
        rgb = static_cast<std::uint32_t>(stored);
    CMyColorDialog dialog(SwapRedBlue(rgb), QColorDialog::ColorDialogOptions(), this);
    dialog.setWindowTitle("Background color");
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    const std::uint32_t chosen = SwapRedBlue(dialog.GetColor() & 0xFFFFFF);
    if (!m_map->Document().StoreBackground(chosen)) {
        promptMessage("Error", "The background colour could not be saved.", PromptIcon::Error);
        return;
    }
    m_map->SendToBoard(*m_map->Document().Config());
}

bool CNetView::OnRoutedCommand(int op, const std::string& arg)
{
    switch (op) {
    case kAssets:
        ToggleAssets();
        return true;
    case kLock:
        ToggleLock();
        return true;
    case kPrint:
        m_map->SendToBoard(TiXmlElement("print"));
        return true;
    case kBackground:
        ChooseBackground();
        return true;
    case kFont:
    case kLink:
        promptMessage("Information", "The map style dialogs are not available in this version.",
                      PromptIcon::Information);
        return true;
    default:
        return CNavView::OnRoutedCommand(op, arg);
    }
}
