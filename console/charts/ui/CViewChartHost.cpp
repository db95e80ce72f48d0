// What the chart window does for its charts (ChartHost): the memory and
// window bitmaps they paint on, the controls they place, the cursor slider
// and split scroll bar, their dialogs and their Slider Values windows.
#include "console/charts/ui/CViewChart.h"

#include "console/charts/GraphListModel.h"
#include "console/charts/ui/CChartEditDlg.h"
#include "console/charts/ui/CSliderValuesDlg.h"
#include "console/charts/ui/CSplitPropertiesDlg.h"
#include "console/charts/ui/ChartPane.h"
#include "console/charts/ui/QPainterCanvas.h"
#include "console/frame/ui/ModalRunner.h"

#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>

// Tab 0 is the chart list, so no chart is current there. Callers use this to keep a background
// chart from changing the pane or the goto bar.
bool CViewChart::IsCurrent(const CViewChartDrv& chart) const
{
    return m_currentTab > 0 && CurrentChart() == &chart;
}

int CViewChart::ClientWidth() const
{
    return width();
}

int CViewChart::ClientHeight() const
{
    return height();
}

// Created on first use at the window's size of that moment; an existing canvas keeps its size
// until it is dropped. The minimum of 1 matters because a QImage with a zero side is null and
// cannot be painted on.
ChartCanvas* CViewChart::MemoryCanvas()
{
    if (!m_memoryCanvas) {
        m_memory = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
        m_memory.fill(Qt::white);
        m_memoryCanvas = std::make_unique<QPainterCanvas>(m_memory);
    }
    return m_memoryCanvas.get();
}

ChartCanvas* CViewChart::WindowCanvas()
{
    if (!m_windowCanvas) {
        m_window = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
        m_window.fill(Qt::white);
        m_windowCanvas = std::make_unique<QPainterCanvas>(m_window);
    }
    return m_windowCanvas.get();
}

void CViewChart::CopyMemoryToWindow(const ChartRect& rect)
{
    // Called for its side effect: it makes sure m_windowCanvas exists before it is used below.
    WindowCanvas();
    if (m_memoryCanvas)
        m_memoryCanvas->Flush();
    m_windowCanvas->Blit(m_memory, rect);
    // The texts travel with the pixels, so ShownTexts keeps matching what the window picture
    // shows.
    if (m_memoryCanvas)
        m_windowCanvas->CopyShownTexts(*m_memoryCanvas, rect);
}

std::vector<std::string> CViewChart::ShownTexts() const
{
    std::vector<std::string> texts;
    if (m_windowCanvas)
        for (const QPainterCanvas::ShownText& t : m_windowCanvas->ShownTexts())
            texts.push_back(t.text);
    return texts;
}

// A call made while another is in progress gets a null QImage, so callers must be ready for an
// empty picture.
QImage CViewChart::WindowPicture()
{
    if (m_inDraw)
        return QImage();
    m_inDraw = true;
    if (m_windowCanvas)
        m_windowCanvas->Flush();
    QImage copy = m_window;
    m_inDraw = false;
    return copy;
}

void CViewChart::RedrawControls()
{
    m_pane->update();
}

QWidget* CViewChart::Control(int id) const
{
    switch (id) {
    case CTRL_CURSOR_SLIDER: return m_slider;
    case CTRL_SPLIT_SCROLL: return m_scroll;
    case CTRL_SPIN: return m_spin;
    case CTRL_ZOOM_IN_BUTTON: return m_zoomIn;
    case CTRL_ZOOM_OUT_BUTTON: return m_zoomOut;
    case CTRL_BACK_BUTTON: return m_back;
    case CTRL_FORWARD_BUTTON: return m_forward;
    case CTRL_SCALE_BUTTON: return m_close;
    default: return nullptr;
    }
}

// Unknown ids are ignored. A chart may ask for a control while the list tab is shown, and it then
// stays hidden. Sizes are at least 1, so a rectangle of 0 by 20 becomes 1 by 20.
void CViewChart::PlaceControl(int id, const ChartRect& rect, bool visible)
{
    QWidget* w = Control(id);
    if (!w)
        return;
    w->setGeometry(rect.x, rect.y, std::max(1, rect.width), std::max(1, rect.height));
    w->setVisible(visible && m_currentTab > 0);
    w->raise();
}

// Signals are blocked so that setting up the slider is not taken for a move by the user. The range
// comes before the value because Qt clamps a value to the current range: position 80 set while the
// range still ended at 50 would become 50.
void CViewChart::SetupSlider(int tickFrequency, int minimum, int maximum, int position)
{
    QSignalBlocker block(m_slider);
    m_slider->setTickInterval(tickFrequency);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setRange(minimum, maximum);
    m_slider->setValue(position);
}

int CViewChart::SliderPosition() const
{
    return m_slider->value();
}

// No valueChanged goes out, so the caller must bring the cursor's time in line itself, as
// ShowGotoDate does.
void CViewChart::SetSliderPosition(int position)
{
    QSignalBlocker block(m_slider);
    m_slider->setValue(position);
}

// A maximum of -3 with a page of 0 becomes the range 0 to 0 with a page step of 1. The range is
// set before the position for the same clamping reason as in SetupSlider.
void CViewChart::SetSplitScroll(bool enabled, int maximum, int page, int position)
{
    QSignalBlocker block(m_scroll);
    m_scroll->setEnabled(enabled);
    m_scroll->setRange(0, std::max(0, maximum));
    m_scroll->setPageStep(std::max(1, page));
    m_scroll->setValue(position);
}

void CViewChart::StopRun()
{
    if (CViewChartDrv* chart = CurrentChart())
        StopRun(*chart);
}

// Blocks until the dialog closes and returns true whether it was accepted or cancelled.
bool CViewChart::RunChartEdit(CViewChartDrv& chart)
{
    CChartEditDlg dialog(chart, Environment(), [this] { ReloadGotoBar(false); }, this);
    RunModal(dialog);
    m_pane->update();
    return true;
}

void CViewChart::RunSplitProperties(CViewChartDrv& chart)
{
    CSplitPropertiesDlg dialog(chart, this);
    RunModal(dialog);
    m_pane->update();
}

// A chart has five slots, 0 to 4, and any other is refused. The window is not modal and refers to
// the chart, so it has to be closed before the chart goes away.
bool CViewChart::OpenSliderValues(CViewChartDrv& chart, int slot, ChartGraph* graph)
{
    if (slot < 0 || slot >= 5)
        return false;
    CViewChartDrv* owner = &chart;
    auto* window = new CSliderValuesDlg(chart, graph, this);
    window->SetUnregister([this, owner, slot] {
        // Looks the chart up with find, since operator[] would create a new entry for a chart
        // already removed from the map.
        auto it = m_sliderWindows.find(owner);
        if (it != m_sliderWindows.end())
            it->second[size_t(slot)] = nullptr;
        owner->sliderWindows[size_t(slot)] = false;
    });
    m_sliderWindows[owner][size_t(slot)] = window;
    window->show();
    return true;
}

// Goes through the chart's open windows and skips empty slots; a QPointer becomes null by itself
// when its window is destroyed.
void CViewChart::SliderValues(CViewChartDrv& chart, SliderValuesAction action)
{
    auto it = m_sliderWindows.find(&chart);
    if (it == m_sliderWindows.end())
        return;
    for (QPointer<CSliderValuesDlg>& window : it->second) {
        if (!window)
            continue;
        switch (action) {
        case SliderValuesAction::Refresh: window->ShowValues(); break;
        case SliderValuesAction::Update: window->FillGraphs(); break;
        case SliderValuesAction::Close: {
            CSliderValuesDlg* w = window;
            // The slot is emptied and the callback removed before the delete, so the dying window
            // cannot reach back into the map or the chart while this loop is still using the
            // entry.
            window = nullptr;
            w->SetUnregister({});
            delete w;
            break;
        }
        }
    }
}

std::vector<CSliderValuesDlg*> CViewChart::SliderWindows(const CViewChartDrv& chart) const
{
    std::vector<CSliderValuesDlg*> out;
    auto it = m_sliderWindows.find(&chart);
    if (it != m_sliderWindows.end())
        for (const QPointer<CSliderValuesDlg>& w : it->second)
            if (w)
                out.push_back(w);
    return out;
}

// Only raises the flag; nothing is refilled here.
void CViewChart::MarkGraphListStale()
{
    g_graphListStale = true;
}
