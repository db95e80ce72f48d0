// Entry point of the GUI test suites: one QApplication for the whole run,
// offscreen unless the caller chose a platform.
#include <QApplication>
#include <QSettings>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Qt keeps settings of its own (the colour dialog's custom colours, the file
// dialog's history) in the user's configuration folder, found once, on its
// first use, and written when the program ends. A suite gives Qt a folder of
// its own for them, removed after that last write: a run reads nothing an
// earlier run left and leaves nothing behind, whatever configuration folder
// its tests set for the system's own settings.
std::string g_qtConfigHome;

void RemoveQtConfigHome()
{
    std::error_code ec;
    std::filesystem::remove_all(g_qtConfigHome, ec);
}

void GiveQtAConfigFolderOfItsOwn()
{
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "tess-qt-config-XXXXXX").string();
    if (ec || !::mkdtemp(pattern.data()))
        return;
    g_qtConfigHome = pattern;
    // Registered before Qt's own statics exist, so that it runs after they go.
    std::atexit(RemoveQtConfigHome);
    const QByteArray chosen = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(g_qtConfigHome));
    QSettings("QtProject").fileName();   // Qt finds its folder now, once for the run
    if (chosen.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", chosen);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    GiveQtAConfigFolderOfItsOwn();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
