#include "console/Environment/ui/CMapPane.h"
#include "console/frame/ui/PrintedFile.h"

#include "console/Environment/AssignmentModel.h"
#include "console/Environment/EnvironmentLists.h"
#include "console/Environment/MapXml.h"
#include "console/Environment/ui/BoardView.h"
#include "console/Environment/ui/CEquipView.h"

#include "console/frame/ui/ModalRunner.h"

#include "common/platform/Prompt.h"

#include <QPrintDialog>
#include <QPrinter>

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QTimer>

#include <cmath>
#include <system_error>

// ---- channel -------------------------------------------------------------------------------

MapChannel::MapChannel(MapFrameReader::Handler handler, QObject* parent)
    : QObject(parent), m_reader(std::move(handler))
{
}

void MapChannel::Send(const TiXmlElement& message) { Write(FrameMessage(message)); }

void MapChannel::Write(const std::string& bytes)
{
    m_queue += bytes;
    if (!m_scheduled && !m_queue.empty()) {
        m_scheduled = true;
        QTimer::singleShot(0, this, [this] { Pump(); });
    }
}

void MapChannel::Pump()
{
    m_scheduled = false;
    if (m_queue.empty())
        return;
    // A handler still at work on an earlier chunk (a message box of its own runs the event loop)
    // is never handed the later bytes first: they wait until it returns, in their order.
    if (m_feeding)
        return;
    // One chunk per turn of the event loop; what the handler sends meanwhile waits its turn.
    const std::string chunk = m_queue.substr(0, kChunk);
    m_queue.erase(0, chunk.size());
    if (!m_queue.empty()) {
        m_scheduled = true;
        QTimer::singleShot(0, this, [this] { Pump(); });
    }
    m_feeding = true;
    m_reader.Feed(chunk.data(), chunk.size());
    m_feeding = false;
    if (!m_queue.empty() && !m_scheduled) {
        m_scheduled = true;
        QTimer::singleShot(0, this, [this] { Pump(); });
    }
}

// ---- pane ----------------------------------------------------------------------------------

CMapPane::CMapPane(const EnvironmentContext& context, QWidget* parent)
    : QScrollArea(parent), m_context(context), m_document(context)
{
    m_toBoard = new MapChannel([this](const TiXmlElement& m) { m_model->Receive(m); m_view->update(); }, this);
    m_toConsole = new MapChannel([this](const TiXmlElement& m) { FromBoard(m); }, this);
    m_model = std::make_unique<BoardModel>(
        [this](const TiXmlElement& m) { m_toConsole->Send(m); },
        [](const std::string& text) { promptMessage("Error", text, PromptIcon::Error); });
    m_view = new BoardView(*m_model);
    m_model->SetPrintHook([this](const BoardRect&) { PrintBoard(); });
    m_view->SetPrintHook([this] { SendToBoard(TiXmlElement("print")); });
    m_view->setAcceptDrops(true);
    m_view->installEventFilter(this);
    // The board is only as large as what it shows: drops on the empty map around it land on the
    // viewport and reach the board too, which says why it refuses them.
    viewport()->setAcceptDrops(true);
    viewport()->installEventFilter(this);
    m_view->resize(1, 1);
    setWidget(m_view);
    setWidgetResizable(false);
    setBackgroundRole(QPalette::Base);
}

CMapPane::~CMapPane()
{
    // The view refers to the model: it goes first.
    delete takeWidget();
}

std::optional<std::filesystem::file_time_type> CMapPane::WriteTime() const
{
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(m_context.file, ec);
    if (ec)
        return std::nullopt;
    return time;
}

void CMapPane::Rebuild()
{
    m_inputAtBuild = m_input;
    m_document.Build();
    m_builtAt = WriteTime();
    ++m_build;
    NoteShownAtBuild();
    ToBoard(TiXmlElement("reset"));
    if (m_document.Config())
        ToBoard(*m_document.Config());
    if (m_document.Assigned()) {
        if (m_assignedHook) {
            if (auto assigned = m_assignedHook(*m_document.Assigned()))
                ToBoard(*assigned);
        } else
            ToBoard(*m_document.Assigned());
    }
    if (m_changed)
        m_changed();
}

bool CMapPane::RebuildIfChanged()
{
    if (m_build != 0 && WriteTime() == m_builtAt)
        return false;
    Rebuild();
    return true;
}

void CMapPane::SendToBoard(const TiXmlElement& message)
{
    if (m_build == 0)
        return;
    ToBoard(message);
}

void CMapPane::ToBoard(const TiXmlElement& message) { m_toBoard->Send(message); }

void CMapPane::FromBoard(const TiXmlElement& message)
{
    const std::string name = message.Value();
    if (name == "size") {
        int width = 0, height = 0;
        if (QueryIntAttr(message, "width", &width) == TIXML_SUCCESS &&
            QueryIntAttr(message, "height", &height) == TIXML_SUCCESS && width > 0 && height > 0)
        {
            // Room for the labels, which may reach past the symbols the size counts.
            const int margin = static_cast<int>(std::lround(60 * std::max(m_model->Scale(), 1.0) / 100));
            m_view->resize(std::min(width + margin, 1 << 15), std::min(height + margin, 1 << 15));
        }
        m_view->update();
        return;
    }
    // The places the board gives the nodes as it lays them out, before the user did anything
    // since the last build, are shown, never stored: opening or refreshing the map writes
    // nothing.
    if (name == "update" && m_input == m_inputAtBuild) {
        NoteShown(message, false);
        m_view->update();
        return;
    }
    switch (m_document.Apply(message)) {
    case NetworkDocument::Outcome::Done:
        m_builtAt = WriteTime(); // our own write: no rebuild for it
        if (name == "update")
            NoteShown(message, true);
        if (name != "update" && m_changed)
            m_changed();
        break;
    case NetworkDocument::Outcome::Refused:
        // The board is put back as the document has it. An update the board sent while the
        // user did nothing since the last build (the places it gives the nodes the document has
        // none for) keeps the board as it is: a rebuild would have it sent and refused again,
        // without end.
        if (name == "update" && m_input == m_inputAtBuild) {
            NoteShown(message, false);
            break;
        }
        if (const auto& refusal = m_document.LastRightsRefusal()) {
            // The user's change of an entry the profile may not change: its words once per
            // action (a drag may bring a link and a move), the board as it was shown.
            const NetworkDocument::RightsRefusal said = *refusal;
            PutBack(message);
            if (m_refusedInput != m_input) {
                m_refusedInput = m_input;
                // Recorded on the entry moved; the words name the entry whose level refused it.
                RefuseAssignment(m_context, said.attempt, {said.list, said.name}, {said.refusedList, said.refusedName});
            }
            break;
        }
        if (!m_document.LastWriteFailure().empty()) {
            // Not written: said with the file once per action, the board as it was shown (the
            // attempt is recorded by the document).
            const std::string words = m_document.LastWriteFailure();
            PutBack(message);
            if (m_refusedInput != m_input) {
                m_refusedInput = m_input;
                promptMessage("Tessaron", words, PromptIcon::Error);
            }
            break;
        }
        Rebuild();
        break;
    case NetworkDocument::Outcome::NotMine:
        if (m_boardMessage)
            m_boardMessage(message);
        break;
    }
    m_view->update();
}

void CMapPane::NoteShownAtBuild()
{
    std::map<int, Shown> shown;
    for (std::size_t id = 0; id < m_document.NodeCount(); ++id) {
        const TiXmlElement* element = m_document.NodeElement(static_cast<int>(id));
        const char* name = element ? element->Attribute("name") : nullptr;
        if (!name)
            continue;
        Shown node{name, {}};
        for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
            if (NetworkDocument::IsLayoutKey(a->Name()))
                node.layout[a->Name()] = a->Value();
        // A node the document has no place for keeps the one the board gave it before.
        const auto before = m_shown.find(static_cast<int>(id));
        if (node.layout.empty() && before != m_shown.end() && before->second.name == node.name)
            node.layout = before->second.layout;
        shown[static_cast<int>(id)] = std::move(node);
    }
    m_shown = std::move(shown);
}

void CMapPane::NoteShown(const TiXmlElement& update, bool overwrite)
{
    for (const TiXmlElement* e = update.FirstChildElement(); e; e = e->NextSiblingElement()) {
        int id = -1;
        if (QueryIntAttr(*e, "_id", &id) != TIXML_SUCCESS)
            continue;
        const auto it = m_shown.find(id);
        if (it == m_shown.end())
            continue;
        for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
            if (NetworkDocument::IsLayoutKey(a->Name()) && NetworkDocument::ValidLayoutValue(a->Name(), a->Value()) &&
                (overwrite || !it->second.layout.count(a->Name())))
                it->second.layout[a->Name()] = a->Value();
    }
}

std::unique_ptr<TiXmlElement> CMapPane::ShownUpdate(const std::vector<int>& ids) const
{
    auto update = std::make_unique<TiXmlElement>("update");
    for (int id : ids) {
        const auto it = m_shown.find(id);
        const TiXmlElement* element = m_document.NodeElement(id);
        if (it == m_shown.end() || !element || it->second.layout.empty())
            return nullptr;
        auto node = std::make_unique<TiXmlElement>(element->Value());
        node->SetAttribute("_id", id);
        for (const auto& [key, value] : it->second.layout)
            node->SetAttribute(key, value);
        update->LinkEndChild(node.release());
    }
    return update;
}

void CMapPane::PutBack(const TiXmlElement& refused)
{
    if (std::string(refused.Value()) == "update") {
        std::vector<int> ids;
        for (const TiXmlElement* e = refused.FirstChildElement(); e; e = e->NextSiblingElement()) {
            int id = -1;
            if (QueryIntAttr(*e, "_id", &id) == TIXML_SUCCESS)
                ids.push_back(id);
        }
        if (auto update = ShownUpdate(ids)) {
            ToBoard(*update);
            return;
        }
    }
    Rebuild();
    std::vector<int> ids;
    for (const auto& [id, node] : m_shown)
        if (!node.layout.empty())
            ids.push_back(id);
    if (auto update = ShownUpdate(ids); update && !ids.empty())
        ToBoard(*update);
}

const TiXmlElement* CMapPane::DraggedElement(const EquipTreeDrag& drag) const
{
    if (m_build == 0 || drag.build != m_build)
        return nullptr;
    const TiXmlElement* element = m_document.NodeElement(drag.nodeId);
    return element && m_model->Find(drag.nodeId) == nullptr ? element : nullptr;
}

QPointF CMapPane::BoardPoint(const QPointF& viewPoint) const
{
    const double scale = m_model->Scale() > 0 ? m_model->Scale() / 100 : 1;
    return viewPoint / scale;
}

namespace {
void SetPoint(TiXmlElement& message, const QPointF& p)
{
    message.SetAttribute("_posx", static_cast<int>(std::lround(p.x())));
    message.SetAttribute("_posy", static_cast<int>(std::lround(p.y())));
}
} // namespace

bool CMapPane::DragOver(const EquipTreeDrag& drag, const QPointF& viewPoint)
{
    const TiXmlElement* element = DraggedElement(drag);
    if (!element)
        return false;
    if (!m_dragging) {
        TiXmlElement enter("dragEnter");
        enter.SetAttribute("type", element->Value());
        ToBoard(enter);
        m_dragging = true;
    }
    TiXmlElement move("dragMove");
    SetPoint(move, BoardPoint(viewPoint));
    ToBoard(move);
    return true;
}

bool CMapPane::Drop(const EquipTreeDrag& drag, const QPointF& viewPoint)
{
    const TiXmlElement* element = DraggedElement(drag);
    m_dragging = false;
    if (!element) {
        ToBoard(TiXmlElement("dragLeave"));
        return false;
    }
    TiXmlElement drop("dragDrop");
    SetPoint(drop, BoardPoint(viewPoint));
    drop.LinkEndChild(CloneElement(*element, false));
    ToBoard(drop);
    return true;
}

void CMapPane::DragLeave()
{
    if (m_dragging)
        ToBoard(TiXmlElement("dragLeave"));
    m_dragging = false;
}

bool CMapPane::eventFilter(QObject* watched, QEvent* event)
{
    const bool onViewport = watched == viewport();
    if (watched != m_view && !onViewport)
        return QScrollArea::eventFilter(watched, event);
    // The viewport's points in the board view's own coordinates.
    const auto at = [&](const QPointF& p) { return onViewport ? p - QPointF(m_view->pos()) : p; };
    EquipTreeDrag drag;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
        ++m_input;
        return QScrollArea::eventFilter(watched, event);
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        if (ReadEquipTreeDrag(e->mimeData(), &drag) && DragOver(drag, at(e->position())))
            e->acceptProposedAction();
        else
            e->ignore();
        return true;
    }
    case QEvent::DragLeave:
        DragLeave();
        return true;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        if (ReadEquipTreeDrag(e->mimeData(), &drag) && Drop(drag, at(e->position())))
            e->acceptProposedAction();
        else
            e->ignore();
        return true;
    }
    default:
        return QScrollArea::eventFilter(watched, event);
    }
}

bool CMapPane::PrintBoard()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (RunModal(dialog) != QDialog::Accepted)
        return false;
    // A print to a file writes the chosen file through the one writer of named outputs.
    PrintedFile file;
    const std::optional<QString> printTo = file.Prepare(printer.outputFileName());
    if (!printTo)
        return false;
    if (!printTo->isEmpty())
        printer.setOutputFileName(*printTo);
    if (m_view->PrintTo(printer))
        return file.Finish(true);
    file.Finish(false);
    promptMessage("Error", "The map could not be printed.", PromptIcon::Error);
    return false;
}
