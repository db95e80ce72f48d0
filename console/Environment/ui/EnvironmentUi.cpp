/*
 * Supplies the environment views with their shared context, icons, tooltip text and a way to wait
 * for slow work. AppEnvironmentContext gathers the application's state and the module hooks into
 * one object, unless an override is set. Icons come either from a cache by program id or from an
 * image file, with the first standing in when the second fails. The cache and the context are
 * unguarded statics, which is why callers must stay on the GUI thread.
 */
#include "console/Environment/ui/EnvironmentUi.h"

#include "console/Environment/EnvironmentLists.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/ToolbarIcons.h"
#include "console/logs/ui/LogText.h"

#include "common/config/ConfigHooks.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/platform/RegularFile.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpressionValidator>
#include <QTimer>

#include <future>
#include <map>

namespace {

// Not owned: whoever sets it must keep the object alive until it is replaced or set back to null.
EnvironmentContext* g_override = nullptr;

QPixmap Canvas()
{
    QPixmap pm(16, 16);
    // A new pixmap has undefined content, so it is cleared before anything is drawn on it.
    pm.fill(Qt::transparent);
    return pm;
}

QIcon DrawTypeIcon()
{
    QPixmap pm = Canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x33, 0x3b, 0x47), 1));
    p.setBrush(QColor(0xe0, 0x9b, 0x1a));
    // The half-pixel offsets put the one-pixel pen exactly on whole pixels: an edge at 1.5 covers
    // 1 to 2 and stays sharp despite antialiasing.
    p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 2, 2);
    p.setBrush(QColor(0xfb, 0xfb, 0xf6));
    p.drawRect(QRectF(4.5, 6.5, 7, 3));
    return QIcon(pm);
}

QIcon DrawGroupIcon()
{
    QPixmap pm = Canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x33, 0x3b, 0x47), 1));
    p.setBrush(QColor(0x2a, 0x6f, 0xc9));
    // Three overlapping boxes, each 2 right of and 3 below the one before. The last starts at 5.5,
    // 8.5 and ends at 15.5, 14.5, so with its pen it just fits the 16-pixel canvas.
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(1.5 + i * 2, 2.5 + i * 3, 10, 6));
    return QIcon(pm);
}

} // namespace

// Every call refreshes and returns the same static object, so a reference kept by a view sees the
// new values after anyone's next call. An override is returned as it is, without a refresh.
EnvironmentContext& AppEnvironmentContext()
{
    if (g_override)
        return *g_override;
    static EnvironmentContext context;
    context.tree = g_environmentTree;
    if (HasApp()) {
        CPilotdeskGUIApp& app = theApp();
        context.file = app.m_tempFiles.equip;
        context.profile = app.m_profile.empty() ? std::string("superusers") : app.m_profile;
        context.installPath = app.InstallPath;
        // Through the configuration store's history, so that what a change records waits until
        // every file it changed is written (ConfChange).
        context.addHistory = [](int action, const std::string& module, const std::string& item,
                                const std::string& text) { confAddHistory(action, module, item, text); };
    }
    ModuleServices& m = Modules();
    context.addHost = m.addHost;
    context.removeHost = m.removeHost;
    context.hostState = m.hostState;
    context.pingHost = m.pingHost;
    context.referenceLogsFromEquipment = m.referenceLogsFromEquipment;
    context.equipmentDeleted = m.equipmentDeleted;
    return context;
}

void SetEnvironmentContextOverride(EnvironmentContext* context)
{
    g_override = context;
}

// Each id is resolved once and then served from the cache, including unknown ids, which all get
// the default icon.
QIcon ProgramIcon(int id)
{
    static std::map<int, QIcon> cache;
    if (auto it = cache.find(id); it != cache.end())
        return it->second;
    QIcon icon;
    switch (id) {
    case 128: icon = NavIcon(0); break;     // the installation
    case 185: icon = NavIcon(9); break;     // collector
    case 186: icon = NavIcon(10); break;    // equipment
    case 10099: icon = NavIcon(19); break;  // gateway
    case 220: icon = DrawTypeIcon(); break;
    case 321: icon = DrawGroupIcon(); break;
    default: icon = CommandIcon(0); break;
    }
    cache.emplace(id, icon);
    return icon;
}

QIcon FileIcon(const std::string& path)
{
    // Only a regular file is read: a named pipe would hold the window until someone writes to it.
    if (path.empty() || !NotRegularFileText(std::filesystem::path(path)).empty())
        return QIcon();
    // A file that cannot be decoded gives a null image and so a null icon, which FileIconOr
    // replaces with the program icon.
    QImageReader reader(BytesToQString(path));
    const QImage image = reader.read();
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

QIcon FileIconOr(const std::string& path, int fallbackId)
{
    const QIcon icon = FileIcon(path);
    return icon.isNull() ? ProgramIcon(fallbackId) : icon;
}

QString PlainToolTip(const QString& text)
{
    if (text.isEmpty())
        return {};
    QString html = text.toHtmlEscaped();
    // Line breaks are inserted after the escaping, which would otherwise turn the break tags into
    // visible text. The "\r\n" pairs go first, or replacing "\n" alone would leave each "\r"
    // behind.
    html.replace(QStringLiteral("\r\n"), QStringLiteral("<br/>"));
    html.replace(QStringLiteral("\n"), QStringLiteral("<br/>"));
    return QStringLiteral("<p style='white-space:pre'>") + html + QStringLiteral("</p>");
}

QColor ViewOnlyColour()
{
    return QColor(251, 109, 74);
}

void HostFormFields::Focus(env::FormField field) const
{
    switch (field) {
    case env::FormField::Name: name->setFocus(); break;
    case env::FormField::Address: address->setFocus(); break;
    case env::FormField::Port: port->setFocus(); break;
    default: break;
    }
}

// Every part may be empty, so text such as "192." or "192.168" is accepted while the address is
// being typed; a fourth digit in a part or a fifth part is not. The field is the validator's
// parent and deletes it.
void SetAddressValidator(QLineEdit* field)
{
    field->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,3}(\\.[0-9]{0,3}){0,3}")), field));
}

// Starts the work on its own thread and polls the future from a timer in a local event loop, which
// ends at the first tick that finds the result ready. Work that takes 50 ms is thus noticed at
// about 60 ms. The work must not touch widgets, as it runs outside the GUI thread.
int RunWithWaitCursor(const std::function<int()>& work)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::future<int> result = std::async(std::launch::async, work);
    QEventLoop loop;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready)
            loop.quit();
    });
    timer.start(20);
    // Skips the loop when the work is already done. Otherwise painting and timers go on, while
    // clicks and keys are held back so that the user cannot start another action meanwhile.
    if (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    const int value = result.get();
    QApplication::restoreOverrideCursor();
    return value;
}
