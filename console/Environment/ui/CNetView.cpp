/*
 * Joins the equipment tree and the map board in one splitter and turns toolbar commands into board
 * messages or stored styles. Zoom, location filter, lock and print only send messages; background,
 * font and line styles go through a dialog, are written by the document first and reach the board
 * only once stored. What the board reports comes back through OnBoardMessage, which keeps the
 * selection used for line styles. Node ids hold for one build of the map only, so work that spans
 * a dialog or a timer compares build numbers before it uses them.
 */
#include "console/Environment/ui/CNetView.h"

#include "console/Environment/EnvironmentLists.h"
#include "console/Environment/MapStyles.h"
#include "console/Environment/MapXml.h"
#include "console/Environment/ui/BoardView.h"
#include "console/Environment/ui/CDialogFontCfg.h"
#include "console/Environment/ui/DialogLinkCfg.h"
#include "console/Environment/ui/DialogMultiLinkCfg.h"
#include "console/Environment/ui/CBiSplitterWnd.h"
#include "console/Environment/ui/CEquipView.h"
#include "console/Environment/ui/CMapPane.h"
#include "console/Environment/ui/EnvironmentUi.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/CMyColorDialog.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/NavViewRegistry.h"
#include "console/frame/ui/ReadOnlyForm.h"

#include "common/config/ConfRights.h"
#include "common/platform/Prompt.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <iostream>
#include <set>

namespace {
// Command numbers of the toolbar buttons, matched in OnRoutedCommand. The two slot numbers only
// locate the buttons that ShowToolbar replaces by drop-down boxes.
constexpr int kAssets = 18303;
constexpr int kBackground = 18301;
constexpr int kLock = 18302;
constexpr int kPrint = 18306;
constexpr int kFont = 18307;
constexpr int kLink = 18308;
constexpr int kLocationSlot = 18304;
constexpr int kZoomSlot = 18305;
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
    // Runs after each build and each change the document carried out. The build number goes along
    // because CMapPane refuses a drag whose build is not the current one.
    m_map->SetChangedHook([this] {
        m_tree->Fill(m_map->Document().Unassigned(), true, m_map->BuildNumber());
    });
    m_map->SetBoardMessageHook([this](const TiXmlElement& message) { OnBoardMessage(message); });
}

CNetView::~CNetView() = default;

// Lays out the splitter only. The map is first built in OnUpdate, where RebuildIfChanged always
// builds while the build number is still 0.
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
    // Comes before the toolbar, since ShowToolbar fills the Location box from the nodes of the
    // document just built.
    m_map->RebuildIfChanged();
    ShowToolbar();
}

namespace {
// A label (at least `labelWidth` wide, and as wide as its text) and a drop-down box
// `boxWidth` wide side by side, for a toolbar button's slot.
QWidget* LabelledBox(const QString& text, int labelWidth, QComboBox* box, int boxWidth)
{
    auto* slot = new QWidget;
    auto* layout = new QHBoxLayout(slot);
    layout->setContentsMargins(5, 1, 10, 1);
    layout->setSpacing(5);
    auto* label = new QLabel(text, slot);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const int width = std::max(labelWidth, label->sizeHint().width());
    label->setFixedWidth(width);
    layout->addWidget(label);
    box->setParent(slot);
    box->setFixedWidth(boxWidth);
    layout->addWidget(box);
    // Left margin, label, spacing, box and right margin, matching the layout above: a label of 56
    // and a box of 100 give 5 + 56 + 5 + 100 + 10 = 176.
    slot->setFixedWidth(5 + width + 5 + boxWidth + 10);
    return slot;
}

// Puts `slot` where the button of `command` is, in place of the button.
void ReplaceButton(QToolBar* toolbar, QAction* button, QWidget* slot)
{
    // Without a button to replace, the slot goes to the end of the toolbar.
    if (!button) {
        toolbar->addWidget(slot);
        return;
    }
    // Inserted while the button is still there, as the button marks the position.
    toolbar->insertWidget(button, slot);
    toolbar->removeAction(button);
    delete button;
}
} // namespace

void CNetView::ShowToolbar()
{
    CMainFrame* frame = CMainFrame::Instance();
    QToolBar* toolbar = frame ? frame->LoadToolBar(18201, "Assets\0 \0 \0Font\0Background \0Lock\0Print\0Link \0", 2)
                              : nullptr;
    // Loading the toolbar removed the boxes of an earlier showing with their slots.
    delete m_locationBox.data();
    delete m_zoomBox.data();
    m_locationBox = new QComboBox;
    m_locationBox->setObjectName("locationBox");
    m_locationBox->addItem(kAllLocations);
    m_locationBox->addItems(Locations());
    m_zoomBox = new QComboBox;
    m_zoomBox->setObjectName("zoomBox");
    for (int percent = 50; percent <= 300; percent += 25)
        m_zoomBox->addItem(QString("%1%").arg(percent), percent);
    const int current = m_zoomBox->findData(static_cast<int>(m_map->Board().Scale()));
    // Index 2 is 100% (50, 75, 100), shown when the board's scale is none of the listed steps.
    // Setting the index sends no zoom: the box is connected through activated, which fires only
    // when the user chooses.
    m_zoomBox->setCurrentIndex(current >= 0 ? current : 2);
    connect(m_locationBox, &QComboBox::activated, this, [this](int index) {
        // Entry 0 is "- All -" and becomes an empty location, which SetLocation sends as a filter
        // without an attribute.
        SetLocation(index > 0 ? m_locationBox->itemText(index) : QString());
    });
    connect(m_zoomBox, &QComboBox::activated, this,
            [this](int index) { SetZoom(m_zoomBox->itemData(index).toInt()); });
    // With no toolbar the boxes still exist as hidden children of the view, so LocationBox and
    // ZoomBox keep returning them.
    if (!toolbar) {
        m_locationBox->setParent(this);
        m_zoomBox->setParent(this);
        m_locationBox->hide();
        m_zoomBox->hide();
        return;
    }
    // The Location slot fits the longest location; the Zoom slot its percentages.
    const QFontMetrics metrics(toolbar->font());
    int textWidth = 0;
    for (int i = 0; i < m_locationBox->count(); ++i)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(m_locationBox->itemText(i)));
    ReplaceButton(toolbar, frame->ToolbarAction(2, kLocationSlot),
                  LabelledBox("Location", 56, m_locationBox, textWidth + 40));
    ReplaceButton(toolbar, frame->ToolbarAction(2, kZoomSlot),
                  LabelledBox("Zoom", 28, m_zoomBox, metrics.horizontalAdvance("300%") + 40));
    m_assetsAction = frame->ToolbarAction(2, kAssets);
    m_lockAction = frame->ToolbarAction(2, kLock);
    for (QAction* action : {m_assetsAction.data(), m_lockAction.data()})
        if (action)
            action->setCheckable(true);
    SyncToolbarState();
}

QComboBox* CNetView::LocationBox() const { return m_locationBox; }
QComboBox* CNetView::ZoomBox() const { return m_zoomBox; }

// The check marks are read from the pane and the board view, not kept apart, so call this after
// each change of either and after each toolbar load.
void CNetView::SyncToolbarState()
{
    if (m_assetsAction)
        m_assetsAction->setChecked(m_splitter->IsPaneVisible(0));
    if (m_lockAction)
        m_lockAction->setChecked(Locked());
}

QStringList CNetView::Locations() const
{
    // The set drops duplicates and sorts by bytes, capitals first: Rome, paris, Lyon, Rome are
    // listed as Lyon, Rome, paris. Nodes without a location add nothing.
    std::set<std::string> locations;
    const NetworkDocument& doc = m_map->Document();
    for (std::size_t id = 0; id < doc.NodeCount(); ++id)
        if (const TiXmlElement* e = doc.NodeElement(static_cast<int>(id)))
            if (const char* location = e->Attribute("Location"))
                locations.insert(location);
    QStringList out;
    for (const std::string& l : locations)
        out << BytesToQString(l);
    return out;
}

void CNetView::SetLocation(const QString& location)
{
    TiXmlElement filter("filter");
    if (!location.isEmpty() && location != kAllLocations)
        filter.SetAttribute("Location", QStringToBytes(location));
    m_map->SendToBoard(filter);
}

void CNetView::SetZoom(int percent)
{
    // Also stops a box entry without data, whose toInt() gives 0.
    if (percent <= 0)
        return;
    TiXmlElement zoom("zoom");
    zoom.SetAttribute("value", percent);
    m_map->SendToBoard(zoom);
}

// The lock is nothing but the board view's enabled flag; Qt gives a disabled widget no mouse or
// key input.
bool CNetView::Locked() const { return !m_map->View()->isEnabled(); }

void CNetView::ToggleAssets()
{
    if (m_splitter->IsPaneVisible(0))
        m_splitter->HidePane(0);
    else
        m_splitter->ShowPane(0);
    SyncToolbarState();
}

void CNetView::ToggleLock()
{
    // Sent on locking and unlocking alike. The channel delivers on the event loop, so the board
    // receives it after the enabled flag has changed.
    m_map->SendToBoard(TiXmlElement("unselect"));
    m_map->View()->setEnabled(!m_map->View()->isEnabled());
    SyncToolbarState();
}

void CNetView::ChooseBackground()
{
    const TiXmlElement* config = m_map->Document().Config();
    if (!config)
        return; // nothing built yet
    // White stands in when the stored colour is missing, unreadable or outside 0 to 0xFFFFFF.
    std::uint32_t rgb = 0xFFFFFF;
    int stored = 0;
    if (QueryIntAttr(*config, "backgroundColor", &stored) == TIXML_SUCCESS && stored >= 0 && stored <= 0xFFFFFF)
        rgb = static_cast<std::uint32_t>(stored);
    // The configuration holds red and blue in the opposite order to the dialog, so the colour is
    // swapped on the way in and again on the way out: 0x112233 is shown as 0x332211.
    CMyColorDialog dialog(SwapRedBlue(rgb), QColorDialog::ColorDialogOptions(), this);
    dialog.setWindowTitle("Background color");
    ReadOnlyUnlessStorable(dialog, {"backgroundColor"});
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    const std::uint32_t chosen = SwapRedBlue(dialog.GetColor() & 0xFFFFFF);
    if (!m_map->Document().StoreBackground(chosen)) {
        promptMessage("Error", "The background colour could not be saved.", PromptIcon::Error);
        return;
    }
    // Without this the new write time of the file would make the next RebuildIfChanged build the
    // whole map again.
    m_map->NoteOwnWrite();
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
        // The board answers through its print hook, which runs CMapPane::PrintBoard and its print
        // dialog.
        m_map->SendToBoard(TiXmlElement("print"));
        return true;
    case kBackground:
        ChooseBackground();
        return true;
    case kFont:
        OnFont();
        return true;
    case kLink:
        OnLinkStyle();
        return true;
    default:
        // Location and Zoom have no case above, because their boxes call SetLocation and SetZoom
        // directly.
        return CNavView::OnRoutedCommand(op, arg);
    }
}

// ---- style dialogs ---------------------------------------------------------------------------

namespace {
const char kNotStored[] = "The map style could not be saved.";
const char kMapChanged[] = "The map was rebuilt meanwhile; the style was not applied.";
} // namespace

void CNetView::OnBoardMessage(const TiXmlElement& message)
{
    const std::string name = message.Value();
    if (name == "selected") {
        std::set<int> selection;
        for (const TiXmlElement* e = message.FirstChildElement(); e; e = e->NextSiblingElement()) {
            int id = -1;
            if (QueryIntAttr(*e, "_id", &id) == TIXML_SUCCESS && m_map->Document().NodeElement(id))
                selection.insert(id);
        }
        // Each message replaces the whole selection, so one without child elements empties it. Ids
        // the document does not know were left out above.
        m_selection = std::move(selection);
    } else if (name == "link") {
        int parentId = -1, childId = -1;
        if (QueryIntAttr(message, "parent_id", &parentId) != TIXML_SUCCESS ||
            QueryIntAttr(message, "child_id", &childId) != TIXML_SUCCESS) {
            std::cerr << "network map: link message without parent_id or child_id ignored\n";
            return;
        }
        // The dialog runs after the channel has delivered the message.
        const int build = m_map->BuildNumber();
        // A dialog run inside the handler would keep the channel in its feeding state, and the
        // board's later messages would wait until it closed. The build number is compared because
        // a rebuild before the timer fires may give the two ids to other nodes.
        QTimer::singleShot(0, this, [this, parentId, childId, build] {
            if (build == m_map->BuildNumber())
                EditLink(parentId, childId);
        });
    }
}

// Checks the map-wide keys first, then the entry of each child node. The first refusal makes the
// whole dialog read-only and ends the search, so one protected line among several is enough.
// Without a configuration tree the dialog is left as it is.
void CNetView::ReadOnlyUnlessStorable(QDialog& dialog, std::initializer_list<const char*> keys,
                                      const std::vector<int>& children) const
{
    const GodNode* tree = m_context.tree;
    if (!tree)
        return;
    const std::string& profile = m_context.profile;
    for (const char* key : keys)
        if (conf_WriteRefusedAt(*tree, {key}, profile)) {
            ShowReadOnlyUnless(dialog, false, profile, "the network map");
            return;
        }
    // A line's style is kept on the entry of its child node.
    for (int id : children) {
        const TiXmlElement* node = m_map->Document().NodeElement(id);
        const char* name = node ? node->Attribute("name") : nullptr;
        if (!name)
            continue;
        const std::string kind = node->Value();
        // Any kind other than collector and gateway is looked up in the equipment list.
        const char* list = kind == "collector" ? env::kCollectorList
                           : kind == "gateway" ? env::kGatewayList
                                               : env::kEquipList;
        if (conf_WriteRefusedAt(*tree, {list, name, "_style"}, profile)) {
            ShowReadOnlyUnless(dialog, false, profile, conf_EntryText(list, name));
            return;
        }
    }
}

// True only when the dialog was accepted and the map is still the one it was opened on. The modal
// dialog runs the event loop, so a rebuild can happen meanwhile: opened on build 3 and accepted on
// build 4, the input is dropped with a message. Callers hold ids and edits taken from the earlier
// build and must stop on false.
bool CNetView::RunOnThisMap(QDialog& dialog)
{
    const int build = m_map->BuildNumber();
    if (RunModal(dialog) != QDialog::Accepted)
        return false;
    if (build != m_map->BuildNumber()) {
        promptMessage("Information", kMapChanged, PromptIcon::Information);
        return false;
    }
    return true;
}

// Stores before it sends, so a style that was not written never reaches the board. Any outcome but
// Done counts as a failure. The channel keeps the order of the two messages: the selection is
// cleared, then the style arrives.
bool CNetView::StoreAndSend(const TiXmlElement& update)
{
    if (m_map->Document().Apply(update) != NetworkDocument::Outcome::Done) {
        promptMessage("Error", kNotStored, PromptIcon::Error);
        return false;
    }
    m_map->NoteOwnWrite();
    m_map->SendToBoard(TiXmlElement("unselect"));
    m_map->SendToBoard(update);
    return true;
}

void CNetView::OnFont()
{
    const TiXmlElement* config = m_map->Document().Config();
    if (!config)
        return; // nothing built yet
    FontStyleEdit edit(*config);
    CDialogFontCfg dialog(edit, this);
    // These are the label settings kept for the whole map; if the profile may not write one of
    // them, the dialog is read-only.
    ReadOnlyUnlessStorable(dialog, {"font", "size", "color", "bold", "italic"});
    if (!RunOnThisMap(dialog))
        return;
    if (!m_map->Document().StoreLabelFormat(edit.Edited())) {
        promptMessage("Error", kNotStored, PromptIcon::Error);
        return;
    }
    m_map->NoteOwnWrite();
    // Config() is asked for again after the store, so the board gets the settings as the document
    // now has them.
    m_map->SendToBoard(*m_map->Document().Config());
}

void CNetView::EditLink(int parentId, int childId)
{
    const NetworkDocument& doc = m_map->Document();
    const TiXmlElement* parent = doc.NodeElement(parentId);
    const TiXmlElement* child = doc.NodeElement(childId);
    // A line exists only where the child's element lies directly inside the parent's. Two known
    // nodes that are further apart, or given in reverse order, are turned away here.
    if (!parent || !child || !doc.Config() || child->Parent() != parent) {
        std::cerr << "network map: no line from node " << parentId << " to node " << childId << "\n";
        return;
    }
    LinkStyleEdit edit(*parent, *child, *doc.Config());
    CDialogLinkCfg dialog(edit, this);
    ReadOnlyUnlessStorable(dialog, {}, {childId});
    if (!RunOnThisMap(dialog))
        return;
    StoreAndSend(*edit.UpdateMessage());
}

void CNetView::OnLinkStyle()
{
    const NetworkDocument& doc = m_map->Document();
    if (m_map->BuildNumber() == 0)
        return; // nothing built yet
    // No selection means every node, and the filled set stays in m_selection for the next call.
    if (m_selection.empty())
        for (std::size_t id = 0; id < doc.NodeCount(); ++id)
            m_selection.insert(static_cast<int>(id));
    std::vector<LinkRow> rows = LinkRows(doc, m_selection);
    if (rows.empty()) {
        promptMessage("Tessaron", "No link to customize !!!");
        return;
    }
    // A single line gets the simpler dialog, which starts from that line's own style.
    if (rows.size() == 1) {
        EditLink(rows.front().parentId, rows.front().childId);
        return;
    }
    TiXmlElement link("link");
    std::vector<int> children;
    // The child ids are collected before the rows are moved into the dialog; afterwards the vector
    // can no longer be relied on.
    for (const LinkRow& row : rows)
        children.push_back(row.childId);
    CDialogMultiLinkCfg dialog(std::move(rows), link, this);
    ReadOnlyUnlessStorable(dialog, {}, children);
    if (!RunOnThisMap(dialog))
        return;
    // The dialog may narrow the choice, so the update is built from the lines chosen there. The
    // choice is kept as the selection even when storing fails.
    m_selection = dialog.Chosen();
    StoreAndSend(*MultiLinkUpdate(doc, m_selection, link));
}
