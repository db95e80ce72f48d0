// A name stored in bytes that are not UTF-8 (an older configuration file in Latin-1): from a
// fresh installation the administrator makes a mail action by clicks; the files then name it and
// its subject in Latin-1, as an older console wrote them, and the console starts again. The
// action's list and the job step's picker show the same name, a step that picks it names the same
// bytes, and the action opened and saved unchanged keeps its name and subject byte for byte.

#include "tests/console/EntryMakers.h"

#include "console/alerts/ui/CAlertAction.h"
#include "console/jobs/ui/CJobItemDlg.h"
#include "console/jobs/ui/CJobLog.h"
#include "console/jobs/ui/JobDefine.h"

using namespace fresh_install;

namespace {

const std::string kLatin1Name = "Caf\xe9";            // "Café" in Latin-1
const std::string kLatin1Subject = "d\xe9j\xe0 vu";   // "déjà vu" in Latin-1

// Every configuration file of the installation, each occurrence of `from` replaced by `to`.
void ReplaceInConfiguration(const fs::path& cfg, const std::string& from, const std::string& to)
{
    for (const auto& e : fs::directory_iterator(cfg)) {
        if (!e.is_regular_file() || e.path().extension() != ".gcf")
            continue;
        std::string bytes;
        {
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            bytes = text.str();
        }
        bool changed = false;
        for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size())) {
            bytes.replace(at, from.size(), to);
            changed = true;
        }
        if (changed) {
            std::ofstream out(e.path(), std::ios::binary | std::ios::trunc);
            out << bytes;
        }
    }
}

// How many times `bytes` occurs in the configuration files.
int CountInConfiguration(const fs::path& cfg, const std::string& bytes)
{
    int count = 0;
    for (const auto& e : fs::directory_iterator(cfg)) {
        if (!e.is_regular_file() || e.path().extension() != ".gcf")
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        for (size_t at = all.find(bytes); at != std::string::npos; at = all.find(bytes, at + 1))
            ++count;
    }
    return count;
}

class NameBytesWalk : public EntryMakers {};

TEST_F(NameBytesWalk, ALatin1NameLooksTheSameInItsListAndInAPickerAndIsWrittenBackAsItsOwnBytes)
{
    const fs::path cfg = fs::path(m_install) / "cfg";
    ASSERT_NO_FATAL_FAILURE(NewMailAction(QStringLiteral("mailout")));
    ASSERT_NE(Path(g_god, {"alert", "actions", "mailout"}), nullptr) << Texts();

    // The files as an older console wrote them: the name and the subject in Latin-1.
    m_beforeLogin = [this, cfg] {
        ReplaceInConfiguration(cfg, "\"mailout\"", "\"" + kLatin1Name + "\"");
        ReplaceInConfiguration(cfg, "= \"alert\"", "= \"" + kLatin1Subject + "\"");
        m_beforeLogin = nullptr;
    };
    KillAndStart("admin", kPassword);
    ASSERT_NE(Path(g_god, {"alert", "actions", kLatin1Name.c_str()}), nullptr) << Texts();
    const int namesBefore = CountInConfiguration(cfg, "\"" + kLatin1Name + "\"");
    const int subjectsBefore = CountInConfiguration(cfg, "\"" + kLatin1Subject + "\"");
    ASSERT_GE(namesBefore, 1);
    ASSERT_GE(subjectsBefore, 1);
    const QString cafe = QStringLiteral("Caf") + QChar(0xe9);

    // The list of actions.
    auto* actions = qobject_cast<CAlertAction*>(Select(kActions));
    ASSERT_NE(actions, nullptr);
    ASSERT_EQ(actions->List()->GetItemCount(), 1) << Texts();
    EXPECT_EQ(actions->List()->GetItemText(0, 0), cafe);

    // The picker of a job's Run Action step: the same text, and the step names the same bytes.
    auto* jobs = qobject_cast<CJobLog*>(Select(kJobs));
    ASSERT_NE(jobs, nullptr);
    Toolbar(QStringLiteral("New"));
    JobDefine* define = jobs->findChild<JobDefine*>();
    ASSERT_NE(define, nullptr);
    Type(define->NameField(), QStringLiteral("nightly"));
    QStringList offered;
    Then<CJobItemDlg>([&offered](CJobItemDlg& d) {
        for (int i = 0; i < d.ItemList()->count(); ++i)
            offered << d.ItemList()->itemText(i);
        Press(d, QStringLiteral("OK"));
    });
    Click(define->AddButton(7));  // Run Action
    EXPECT_EQ(offered, QStringList{cafe});
    ASSERT_EQ(define->Definition().steps.size(), 1u) << Texts();
    EXPECT_EQ(define->Definition().steps[0].name, kLatin1Name);
    Toolbar(QStringLiteral("Save"));
    ASSERT_NE(Path(g_god, {"process", "Job_List", "nightly"}), nullptr) << Texts();

    // The action opened and saved as it is: same name, same subject, nothing added.
    actions = qobject_cast<CAlertAction*>(Select(kActions));
    ASSERT_NE(actions, nullptr);
    ClickRow(actions->List(), cafe);
    Toolbar(QStringLiteral("Edit"));
    ASSERT_TRUE(actions->DefinePage()->isVisible());
    EXPECT_EQ(actions->NameEdit()->text(), cafe);
    Toolbar(QStringLiteral("Save"));
    const GodNode* list = Path(g_god, {"alert", "actions"});
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->size(), 1u) << Texts();
    EXPECT_NE(Path(g_god, {"alert", "actions", kLatin1Name.c_str()}), nullptr) << Texts();

    // On disk: the Latin-1 bytes only, never their UTF-8 reading nor a replacement mark.
    EXPECT_GT(CountInConfiguration(cfg, "\"" + kLatin1Name + "\""), namesBefore);  // the job's step added
    EXPECT_EQ(CountInConfiguration(cfg, "\"" + kLatin1Subject + "\""), subjectsBefore);
    EXPECT_EQ(CountInConfiguration(cfg, "Caf\xc3\xa9"), 0);
    EXPECT_EQ(CountInConfiguration(cfg, "d\xc3\xa9j\xc3\xa0"), 0);
    EXPECT_EQ(CountInConfiguration(cfg, "\xef\xbf\xbd"), 0);
}

}  // namespace
