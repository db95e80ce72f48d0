#pragma once
// CMapPane: the scrolling network map board. It owns the network document, the board's model
// and view, and the in-process channel between them: each side's messages travel as framed
// compact XML text and are handed over in chunks on the event loop, never from inside the
// sender's call. The scene follows the board's "size" messages. The pane is the drop target
// of the equipment tree's drags: the pointer is mapped to board coordinates (scroll, zoom) for
// the drag-over and the drop alike. The board's texts for the user (a drop it refuses, a message
// it cannot read) are shown in a box captioned "Error". The document is rebuilt when the environment file's
// write time moves, or when the board reports a change that is refused. A change the profile
// may not make (a node dragged, linked or removed on an entry it may only view) is refused in
// words, recorded once as an attempt, and the board is put back as it was shown. GUI thread
// only.

#include "console/Environment/BoardModel.h"
#include "console/Environment/EnvironmentContext.h"
#include "console/Environment/MapFrames.h"
#include "console/Environment/NetworkDocument.h"

#include <QScrollArea>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BoardView;
struct EquipTreeDrag;

// One direction of the channel: bytes written are delivered later, in chunks, on the event
// loop, to a frame reader that hands each message on.
class MapChannel : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kChunk = 64 * 1024;
    MapChannel(MapFrameReader::Handler handler, QObject* parent = nullptr);
    void Send(const TiXmlElement& message);
    void Write(const std::string& bytes);
    std::size_t Queued() const { return m_queue.size(); }

private:
    void Pump();

    MapFrameReader m_reader;
    std::string m_queue;
    bool m_scheduled = false;
    bool m_feeding = false;  // the reader is handing a chunk on (its handler may run the event loop)
};

class CMapPane : public QScrollArea {
    Q_OBJECT
public:
    explicit CMapPane(const EnvironmentContext& context, QWidget* parent = nullptr);
    ~CMapPane() override;

    // Builds the document again and sends the board its "reset", "config" and "assigned".
    void Rebuild();
    // Rebuilds when the environment file's write time differs from the last build's.
    bool RebuildIfChanged();
    // A message to the board (through the channel). Nothing before the first build.
    void SendToBoard(const TiXmlElement& message);

    // Bytes as the board writes them to the console (its end of the channel).
    void WriteFromBoard(const std::string& bytes) { m_toConsole->Write(bytes); }

    int BuildNumber() const { return m_build; }
    // Takes the environment file's present write time as the last build's: a write of the
    // console's own (a style stored) does not rebuild the map.
    void NoteOwnWrite() { m_builtAt = WriteTime(); }
    NetworkDocument& Document() { return m_document; }
    BoardModel& Board() { return *m_model; }
    BoardView* View() const { return m_view; }

    // Called after each build and after each change the document carried out (the tree of
    // available equipment refills from Document().Unassigned()).
    void SetChangedHook(std::function<void()> hook) { m_changed = std::move(hook); }
    // Gives the "assigned" the board is sent at each build (the monitor adds the statuses);
    // without it the document's own is sent.
    using AssignedHook = std::function<std::unique_ptr<TiXmlElement>(const TiXmlElement& assigned)>;
    void SetAssignedHook(AssignedHook hook) { m_assignedHook = std::move(hook); }
    // Called for each message of the board the console does not handle itself.
    void SetBoardMessageHook(std::function<void(const TiXmlElement&)> hook) { m_boardMessage = std::move(hook); }

    // The drag of the equipment tree at a point of the board's view: entered/moved, dropped.
    bool DragOver(const EquipTreeDrag& drag, const QPointF& viewPoint);
    bool Drop(const EquipTreeDrag& drag, const QPointF& viewPoint);
    void DragLeave();

    // Prints the board after the print dialog (run through RunModal); false when cancelled or
    // the printer could not be painted on ("The map could not be printed." is shown).
    bool PrintBoard();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FromBoard(const TiXmlElement& message);
    void ToBoard(const TiXmlElement& message);
    const TiXmlElement* DraggedElement(const EquipTreeDrag& drag) const;
    QPointF BoardPoint(const QPointF& viewPoint) const;
    std::optional<std::filesystem::file_time_type> WriteTime() const;
    // The layout the board shows of each node, kept from the document at a build and from the
    // board's updates that were stored (or, for places the board gave by itself, kept).
    void NoteShownAtBuild();
    void NoteShown(const TiXmlElement& update, bool overwrite);
    // Puts the board back after a refused change: an update gives the moved nodes their shown
    // places again; any other change rebuilds the board, then gives every node its shown place.
    void PutBack(const TiXmlElement& refused);
    std::unique_ptr<TiXmlElement> ShownUpdate(const std::vector<int>& ids) const;

    const EnvironmentContext& m_context;
    NetworkDocument m_document;
    std::unique_ptr<BoardModel> m_model;
    BoardView* m_view = nullptr;
    MapChannel* m_toBoard = nullptr;
    MapChannel* m_toConsole = nullptr;
    int m_build = 0;
    int m_input = 0;         // presses and keys the board's view received
    int m_inputAtBuild = 0;  // m_input at the last build
    bool m_dragging = false;
    int m_refusedInput = -1;  // m_input when a refusal was last shown (one per action)
    struct Shown {
        std::string name;
        std::map<std::string, std::string> layout;
    };
    std::map<int, Shown> m_shown;
    std::optional<std::filesystem::file_time_type> m_builtAt;
    std::function<void()> m_changed;
    AssignedHook m_assignedHook;
    std::function<void(const TiXmlElement&)> m_boardMessage;
};
