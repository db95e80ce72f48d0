/*
 * Joins the cells of XListView to the rights rules of RightsModel. The model reads and writes the
 * rows through the RightsRows methods implemented here, so a level it sets lands in the same check
 * boxes the user clicks. Row keys come from m_rowKeys, which the owner must keep in step with the
 * rows. After a toggle the model spreads the level, and LevelsCarried reports the other rows it
 * reached.
 */
#include "console/frame/ui/CXXListCtrl.h"

#include "console/frame/ui/CXXComboList.h"
#include "console/frame/ui/CXXHeaderCtrl.h"
#include "console/frame/ui/ColourRefQt.h"

#include <QPainter>

CXXListCtrl::CXXListCtrl(QWidget* parent)
    : XListView(parent), m_header(new CXXHeaderCtrl(this)), m_rights(*this)
{
    setHorizontalHeader(m_header);
}

void CXXListCtrl::SetCheckboxUnchecked(int row, int column, int state)
{
    SetCheckbox(row, column, state);
}

int CXXListCtrl::GetCheckboxUnchecked(int row, int column) const
{
    return GetCheckbox(row, column);
}

int CXXListCtrl::GetRowLevel(int row) const
{
    return m_rights.GetRowLevel(row);
}

void CXXListCtrl::ApplyLevel(int row, int level)
{
    m_rights.ApplyLevel(row, level);
}

void CXXListCtrl::ApplyLevelToReferences(int row, int level)
{
    m_rights.ApplyLevelToReferences(row, level);
}

int CXXListCtrl::FindRowByKey(const std::string& key) const
{
    return m_rights.FindRowByKey(key);
}

QString CXXListCtrl::GetColumnItems(int row) const
{
    return QString::fromStdString(m_rights.GetColumnItems(row));
}

void CXXListCtrl::UpdateAllRows()
{
    m_rights.UpdateAllRows();
}

bool CXXListCtrl::ClicksAllowed() const
{
    return m_profileName != RightsModel::kSuperusers;
}

// The box has already changed, so the model works out the new level from the clicked row before
// applying it. Carried is read after ApplyLevel because it describes that run. The signal is sent
// even with an empty list.
void CXXListCtrl::AfterCheckboxToggled(int row, int)
{
    m_rights.ApplyLevel(row, m_rights.LevelAfterClick(row));
    QList<int> carried;
    for (int r : m_rights.Carried())
        if (!RowText(r).starts_with(RightsModel::kAllRowText))
            carried.push_back(r);
    emit LevelsCarried(carried);
}

void CXXListCtrl::BeforeDefaultClick()
{
    m_rights.UpdateAllRows();
}

CXComboList* CXXListCtrl::CreateDropList(QWidget* parent)
{
    return new CXXComboList(parent);
}

std::string CXXListCtrl::RowText(int row) const
{
    return GetItemText(row, 0).toStdString();
}

// The owner fills m_rowKeys separately from the rows, so a row without an entry yields an empty
// string instead of an out-of-range read.
std::string CXXListCtrl::RowKeys(int row) const
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_rowKeys.size())
        return {};
    return m_rowKeys[static_cast<std::size_t>(row)];
}

void CXXListCtrl::paintEvent(QPaintEvent* event)
{
    XListView::paintEvent(event);
    // The base class has painted by now; the text covers its output only when there are no rows.
    if (GetItemCount() != 0)
        return;
    // The viewport starts under the header: the text sits 10 pixels lower.
    QPainter painter(viewport());
    const QRect area = viewport()->rect().adjusted(0, 10, 0, 0);
    const Colours& sys = SystemColours();
    painter.fillRect(area, ToQColor(sys.window));
    painter.setPen(ToQColor(sys.windowText));
    painter.setFont(font());
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, QString::fromLatin1(kEmptyText));
}
