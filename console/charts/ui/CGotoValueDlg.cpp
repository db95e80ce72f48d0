/*
 * Turns the text of one of two fields into a signed 32-bit value, searches a graph of the chart
 * for it and moves the chart to the hit. The mode given at construction picks the field that
 * Goto() reads; the other one is ignored.
 */
#include "console/charts/ui/CGotoValueDlg.h"

#include "common/platform/Prompt.h"
#include "console/charts/ChartModel.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

CGotoValueDlg::CGotoValueDlg(CViewChartDrv& chart, int graph, bool decimalMode, QWidget* parent)
    : QDialog(parent), m_chart(chart), m_graph(graph), m_decimalMode(decimalMode)
{
    setWindowTitle(QStringLiteral("Goto Specific Value"));
    m_decimal = new QLineEdit(this);
    m_decimal->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{0,10}")), m_decimal));
    m_address = new QLineEdit(this);
    m_address->setInputMask(QStringLiteral("000.000.000.000;_"));
    m_address->clear();
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Decimal Value :"), m_decimal);
    form->addRow(QStringLiteral("IP Address :"), m_address);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Goto"), QDialogButtonBox::ActionRole)->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    // An ActionRole button does not emit accepted(), so clicked() is watched and the role tested;
    // the dialog therefore stays open.
    connect(buttons, &QDialogButtonBox::clicked, this, [this, buttons](QAbstractButton* b) {
        if (buttons->buttonRole(b) == QDialogButtonBox::ActionRole)
            Goto();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

bool CGotoValueDlg::Goto()
{
    int64_t value = 0;
    if (m_decimalMode) {
        bool ok = false;
        value = m_decimal->text().toLongLong(&ok);
        if (!ok || value < INT32_MIN || value > INT32_MAX)
            return false;
    } else {
        // The mask keeps its dots, so an untouched field still gives four parts; the empty ones
        // then fail toInt().
        const QStringList parts = m_address->text().split(QLatin1Char('.'));
        if (parts.size() != 4)
            return false;
        uint32_t address = 0;
        for (const QString& part : parts) {
            bool ok = false;
            const int byte = part.trimmed().toInt(&ok);
            if (!ok || byte < 0 || byte > 255)
                return false;
            address = (address << 8) | uint32_t(byte);
        }
        value = static_cast<int32_t>(address);
    }
    if (m_graph < 0 || m_graph >= m_chart.graphCount)
        return false;
    ChartGraph& g = *m_chart.graphs[size_t(m_graph)];
    m_chart.lastSearchValue = static_cast<int32_t>(value);
    int64_t t = 0;
    if (m_chart.FindValue(g, static_cast<int32_t>(value), t)) {
        g.searchRestart = false;
        // The target lies past the hit by the columns right of the cursor: with 100 columns, the
        // cursor at 40 and a step of 10, it is t + 600.
        m_chart.GotoTime(t + int64_t(g_chartColumns - m_chart.cursorColumn) * m_chart.step);
        m_chart.Paint();
    } else {
        promptMessage("Find Result", "No value found", PromptIcon::None);
        g.searchRestart = true;
    }
    // True means the field was valid, with or without a hit.
    return true;
}
