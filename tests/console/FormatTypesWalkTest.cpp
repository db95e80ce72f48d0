// From a fresh installation, by clicks: the equipment types "fw" and "fwx" (aliases "fw" and
// "fwx"), a log format of each and one of no type. Every view that offers the log formats by
// filter type lists the same ones, by one rule: the type "fw" lists "fw->..." formats only,
// never those of "fwx", and a format the profile may not view (level 0) is listed nowhere.
// The views: alert conditions, queries, summaries and data-mapping rules.

#include "tests/console/EntryMakers.h"

#include "console/alerts/ui/CAlertRule.h"
#include "console/queries/ui/CQueryView.h"

using namespace fresh_install;

namespace {

std::vector<std::string> Listed(const QListWidget* list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i)
        out.push_back(list->item(i)->text().toStdString());
    return out;
}

std::vector<std::string> Listed(const QComboBox* box)
{
    std::vector<std::string> out;
    for (int i = 0; i < box->count(); ++i)
        out.push_back(box->itemText(i).toStdString());
    return out;
}

class FormatTypesWalk : public EntryMakers {};

TEST_F(FormatTypesWalk, EveryViewListsTheFormatsOfATypeByOneRule)
{
    NewEquipmentType(QStringLiteral("fw"));
    NewEquipmentType(QStringLiteral("fwx"));
    ASSERT_NE(Path(g_god, {"environment", "Admin_List", "fwx"}), nullptr) << Texts();
    NewLogFormat(QStringLiteral("pf"), true, QStringLiteral("fw"));
    NewLogFormat(QStringLiteral("hidden"), true, QStringLiteral("fw"));
    NewLogFormat(QStringLiteral("asa"), true, QStringLiteral("fwx"));
    NewLogFormat(QStringLiteral("ssh"));
    // The profile may not view "fw->hidden".
    GodNode* filters = g_god.find_child("Logs") ? g_god.find_child("Logs")->find_child("Filters") : nullptr;
    ASSERT_NE(filters, nullptr);
    bool hidden = false;
    for (const auto& f : *filters->vec_list())
        if (f->find_child("Name") && f->find_child("Name")->str_value() == "fw->hidden") {
            f->set_right(m_app->m_profile, 0);
            hidden = true;
        }
    ASSERT_TRUE(hidden) << Texts();

    struct Expected {
        const char* type;
        std::vector<std::string> formats;
    };
    const Expected expected[] = {
        {"fw", {"fw->pf"}},
        {"fwx", {"fwx->asa"}},
        {"(NO TYPE)", {"(NoType)->ssh"}},
        {"(ALL TYPES)", {"fw->pf", "fwx->asa", "(NoType)->ssh"}},
    };
    const auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };

    // Alert conditions: the alert's Define page.
    {
        auto* view = qobject_cast<CAlertRule*>(Select(kAlerts));
        ASSERT_NE(view, nullptr);
        Toolbar(QStringLiteral("New"));
        for (const Expected& e : expected) {
            SCOPED_TRACE(std::string("alerts, ") + e.type);
            QTest::qWait(QApplication::keyboardInputInterval() + 100);   // a new search by keys
            Choose(view->FilterType(), QString::fromLatin1(e.type));
            EXPECT_EQ(sorted(Listed(view->Filters())), sorted(e.formats));
        }
    }
    // Queries: the query's Define page.
    {
        auto* view = qobject_cast<CQueryView*>(Select(kRequester));
        ASSERT_NE(view, nullptr);
        Toolbar(QStringLiteral("New"));
        for (const Expected& e : expected) {
            SCOPED_TRACE(std::string("queries, ") + e.type);
            QTest::qWait(QApplication::keyboardInputInterval() + 100);   // a new search by keys
            Choose(view->FilterTypeCombo(), QString::fromLatin1(e.type));
            EXPECT_EQ(sorted(Listed(view->FilterList())), sorted(e.formats));
        }
    }
    // Summaries: the summary's Define page.
    {
        auto* view = qobject_cast<CSummary*>(Select(kSummary));
        ASSERT_NE(view, nullptr);
        Toolbar(QStringLiteral("New"));
        auto* types = view->DefinePage()->findChild<QComboBox*>(QStringLiteral("combo1985"));
        auto* formats = view->DefinePage()->findChild<QListWidget*>(QStringLiteral("list1997"));
        ASSERT_NE(types, nullptr);
        ASSERT_NE(formats, nullptr);
        for (const Expected& e : expected) {
            SCOPED_TRACE(std::string("summaries, ") + e.type);
            QTest::qWait(QApplication::keyboardInputInterval() + 100);   // a new search by keys
            Choose(types, QString::fromLatin1(e.type));
            EXPECT_EQ(sorted(Listed(formats)), sorted(e.formats));
        }
    }
    // Data mapping: the rule's Define page.
    {
        auto* view = qobject_cast<CRules*>(Select(kMapping));
        ASSERT_NE(view, nullptr);
        Toolbar(QStringLiteral("New"));
        CRulesDefine* page = view->Define();
        ASSERT_NE(page, nullptr);
        for (const Expected& e : expected) {
            SCOPED_TRACE(std::string("data mapping, ") + e.type);
            QTest::qWait(QApplication::keyboardInputInterval() + 100);   // a new search by keys
            Choose(page->FilterTypeCombo(), QString::fromLatin1(e.type));
            EXPECT_EQ(sorted(Listed(page->FilterCombo())), sorted(e.formats));
        }
    }
}

} // namespace
