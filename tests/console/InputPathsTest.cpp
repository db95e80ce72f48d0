// Every file a person names as an input, picked with Browse or typed into its field, from a
// fresh installation: a named pipe without a writer, a device (/dev/zero) and a folder are
// refused at once with what they are, and the window never waits on the pipe.
#include "tests/console/FreshInstallFixture.h"

#include "common/logformat/LogFormat.h"
#include "console/Environment/ui/CEquipmentTypeDlg.h"
#include "console/datamapping/ui/CRules.h"
#include "console/datamapping/ui/CRulesDefine.h"
#include "console/queries/values/ui/CStatementDlg.h"
#include "console/reports/ui/CPictureItemDlg.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <chrono>
#include <thread>

namespace fresh_install {
namespace {

// Watches a named pipe while the window acts on it: a reader still waiting in its open after
// the patience is let through (the pipe opened for writing, which ends its wait) and noted, so
// that a window that waits on the pipe fails the test instead of hanging it.
class PipeWatch {
public:
    explicit PipeWatch(std::string fifo)
        : m_fifo(std::move(fifo)), m_thread([this](std::stop_token stop) { Run(stop); })
    {
    }
    bool Waited() const { return m_waited.load(); }

private:
    void Run(std::stop_token stop)
    {
        using namespace std::chrono_literals;
        const auto patience = std::chrono::steady_clock::now() + 3s;
        while (!stop.stop_requested() && std::chrono::steady_clock::now() < patience)
            std::this_thread::sleep_for(10ms);
        while (!stop.stop_requested()) {
            // Opens only while a reader has the pipe open: one that waits for a writer.
            const int fd = ::open(m_fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                m_waited = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(10ms);
        }
    }

    std::string m_fifo;
    std::atomic<bool> m_waited{false};
    std::jthread m_thread;
};

struct Hostile {
    const char* kind;
    std::string path;
    const char* words;   // what the refusal says the path names
};

class InputPaths : public FreshInstall {
protected:
    void SetUp() override
    {
        FreshInstall::SetUp();
        if (HasFatalFailure())
            return;
        m_fifo = m_root + "/pipe.log";
        ASSERT_EQ(::mkfifo(m_fifo.c_str(), 0600), 0);
        m_folder = m_root + "/folder.log";
        fs::create_directories(m_folder);
        // A read of /dev/zero would never end: the process ends instead of the test hanging.
        ::alarm(900);
    }
    void TearDown() override
    {
        ::alarm(0);
        FreshInstall::TearDown();
    }

    std::vector<Hostile> Paths() const
    {
        return {{"named pipe", m_fifo, "(a named pipe, not a regular file)"},
                {"device", "/dev/zero", "(a device, not a regular file)"},
                {"folder", m_folder, "(a folder, not a regular file)"}};
    }

    // Runs the person's steps `act` on `path` and checks that the window answered at once with
    // the refusal that names what the path is.
    void ExpectRefused(const char* input, const Hostile& h, const std::function<void()>& act)
    {
        SCOPED_TRACE(std::string(input) + ", " + h.kind);
        m_prompt.texts.clear();
        const auto start = std::chrono::steady_clock::now();
        bool waited = false;
        {
            PipeWatch watch(m_fifo);
            act();
            Settle();
            waited = watch.Waited();
        }
        EXPECT_FALSE(waited) << "the window waited on the named pipe";
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        const std::string refusal = "Cannot open the file : " + h.path + " " + h.words;
        const bool said = std::any_of(m_prompt.texts.begin(), m_prompt.texts.end(), [&](const std::string& t) {
            return t.find(h.words) != std::string::npos && t.find(h.path) != std::string::npos;
        });
        EXPECT_TRUE(said) << "expected \"" << refusal << "\"; said: " << Texts();
    }

    std::string m_fifo, m_folder;
};

TEST_F(InputPaths, DataMappingGetDataFromFileAndItsSourceBrowseRefuseAtOnce)
{
    auto* rules = qobject_cast<CRules*>(Select(31));   // Dashboard > Data Mapping
    ASSERT_NE(rules, nullptr);
    Toolbar(QStringLiteral("New"));
    CRulesDefine* page = rules->Define();
    ASSERT_NE(page, nullptr);
    for (const Hostile& h : Paths()) {
        ExpectRefused("Get Data From File", h, [&] {
            m_prompt.chosen = {h.path};
            Press(*page, QStringLiteral("Get Data From File"));
        });
        EXPECT_EQ(page->ConditionCount(), 0);
        ExpectRefused("the rule's source file, Browse", h, [&] {
            Choose(page->FromCombo(), QStringLiteral("FILE"));
            m_prompt.chosen = {h.path};
            Press(*page, QStringLiteral("Browse"));
        });
        EXPECT_EQ(page->SourceCombo()->findText(QString::fromStdString(h.path)), -1);
    }
}

TEST_F(InputPaths, AnAlertRuleFileSourceAndAMailAttachmentRefuseAtOnce)
{
    auto* rule = qobject_cast<CAlertRule*>(Select(kAlerts));
    ASSERT_NE(rule, nullptr);
    Toolbar(QStringLiteral("New"));
    Choose(rule->SourceType(), QStringLiteral("FILE"));
    for (const Hostile& h : Paths()) {
        ExpectRefused("an alert rule's FILE source, Browse", h, [&] {
            m_prompt.chosen = {h.path};
            Press(*rule->DefinePage(), QStringLiteral("Browse"));
        });
        EXPECT_EQ(rule->Source()->findText(QString::fromStdString(h.path)), -1);
    }

    auto* action = qobject_cast<CAlertAction*>(Select(kActions));
    ASSERT_NE(action, nullptr);
    Toolbar(QStringLiteral("New"));
    Click(action->TypeRadio(AT_EMAIL));
    auto* attachList = action->findChild<QListWidget*>();
    for (const Hostile& h : Paths()) {
        ExpectRefused("a mail attachment, typed", h, [&] {
            Type(action->AttachEdit(), QString::fromStdString(h.path));
            Click(action->findChild<QPushButton*>(QStringLiteral("attachAdd")));
        });
        ExpectRefused("a mail attachment, Browse", h, [&] {
            action->AttachEdit()->clear();
            m_prompt.chosen = {h.path};
            Press(*action->AttachEdit()->parentWidget(), QStringLiteral("Browse"));
        });
        EXPECT_TRUE(action->AttachEdit()->text().isEmpty());
    }
    for (QListWidget* list : action->findChildren<QListWidget*>())
        for (const Hostile& h : Paths())
            EXPECT_TRUE(list->findItems(QString::fromStdString(h.path), Qt::MatchExactly).isEmpty());
    (void)attachList;
}

// A command action's Execute typed, not browsed, is checked at Save as a chosen one is: a named
// pipe, a device and a folder are refused with what they are, and nothing reaches the alerts
// file; /bin/sh is taken.
TEST_F(InputPaths, ACommandActionTypedExecuteIsCheckedAtSave)
{
    auto* action = qobject_cast<CAlertAction*>(Select(kActions));
    ASSERT_NE(action, nullptr);
    Toolbar(QStringLiteral("New"));
    Type(action->NameEdit(), QStringLiteral("run"));
    Click(action->TypeRadio(AT_COMMAND));
    for (const Hostile& h : Paths()) {
        ExpectRefused("a command action's Execute, typed", h, [&] {
            Type(action->CommandEdit(), QString::fromStdString(h.path));
            Toolbar(QStringLiteral("Save"));
        });
        std::ifstream in(ConfigFolder() / "tsr_alert.gcf", std::ios::binary);
        const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(stored.find(h.path), std::string::npos);
    }
    m_prompt.texts.clear();
    Type(action->CommandEdit(), QStringLiteral("/bin/sh"));
    Toolbar(QStringLiteral("Save"));
    EXPECT_EQ(Texts().find("Cannot open the file"), std::string::npos) << Texts();
    std::ifstream in(ConfigFolder() / "tsr_alert.gcf", std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(stored.find("/bin/sh"), std::string::npos);
}

TEST_F(InputPaths, TheDialogsThatTakeAFileRefuseItTypedAndBrowsed)
{
    for (const Hostile& h : Paths()) {
        // A query's value file ("Get Data from File" of the statement dialog).
        {
            CStatementDlg dialog(m_frame);
            dialog.SetField("ssh->user", FF_VARIABLE_STRING);
            Show(dialog);
            Choose(dialog.Operators(), QStringLiteral("="));
            ExpectRefused("a value file, Browse", h, [&] {
                m_nextFile = h.path;
                Press(dialog, QStringLiteral("Get Data from File"));
            });
            EXPECT_TRUE(dialog.FileEdit()->text().isEmpty());
            ExpectRefused("a value file, typed", h, [&] {
                Type(dialog.FileEdit(), QString::fromStdString(h.path));
                Press(dialog, QStringLiteral("Add"));
            });
            EXPECT_TRUE(dialog.isVisible()) << "the dialog closed on a refused file";
        }
        // A report's picture item.
        {
            CPictureItemDlg dialog(nullptr, m_install, m_frame);
            Show(dialog);
            Type(dialog.TitleEdit(), QStringLiteral("logo"));
            ExpectRefused("a picture item, Browse", h, [&] {
                m_nextFile = h.path;
                Press(dialog, QStringLiteral("Browse"));
            });
            EXPECT_TRUE(dialog.FileEdit()->text().isEmpty());
            ExpectRefused("a picture item, typed", h, [&] {
                Type(dialog.FileEdit(), QString::fromStdString(h.path));
                Press(dialog, QStringLiteral("OK"));
            });
            EXPECT_TRUE(dialog.isVisible()) << "the dialog closed on a refused file";
        }
        // The log of an apply.
        {
            CApplyFilterOptionsDlg dialog(m_frame);
            m_driving.insert(&dialog);   // a modal dialog driven here, not one left open by a command
            Show(dialog);
            ExpectRefused("the log of an apply, Browse", h, [&] {
                dialog.LogFileEdit()->clear();
                m_nextFile = h.path;
                Press(dialog, QStringLiteral("Browse"));
            });
            EXPECT_TRUE(dialog.LogFileEdit()->text().isEmpty());
            ExpectRefused("the log of an apply, typed", h, [&] {
                Type(dialog.LogFileEdit(), QString::fromStdString(h.path));
                Press(dialog, QStringLiteral("OK"));
            });
            EXPECT_TRUE(dialog.isVisible()) << "the dialog closed on a refused file";
            m_driving.erase(&dialog);
        }
        // An equipment type's icon.
        {
            CIconSelectDlg dialog(m_install, m_frame);
            Show(dialog);
            ExpectRefused("an icon, Browse", h, [&] {
                m_nextFile = h.path;
                Press(dialog, QStringLiteral("Browse"));
            });
            EXPECT_TRUE(dialog.PathEdit()->text().isEmpty());
            ExpectRefused("an icon, typed", h, [&] {
                Type(dialog.PathEdit(), QString::fromStdString(h.path));
                Press(dialog, QStringLiteral("OK"));
            });
            EXPECT_TRUE(dialog.isVisible()) << "the dialog closed on a refused file";
        }
    }
}

} // namespace
} // namespace fresh_install
