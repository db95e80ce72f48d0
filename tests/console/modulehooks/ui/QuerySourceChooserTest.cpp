// With every module registered, a query whose source is "any" is named in the
// jobs' source chooser before it runs; Cancel there starts nothing.
#include "console/PilotdeskModules.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/jobs/ui/CSourceChooserDlg.h"
#include "console/queries/ui/CQueryView.h"

#include <QComboBox>
#include <gtest/gtest.h>

TEST(ModuleHooks, AnySourceOfAQueryOpensTheSourceChooser)
{
    RegisterModuleViews();
    QStringList types;
    const ModalHook previous = InstallModalHook([&types](QDialog& d) {
        auto* chooser = qobject_cast<CSourceChooserDlg*>(&d);
        EXPECT_NE(chooser, nullptr) << d.windowTitle().toStdString();
        if (chooser)
            for (int i = 0; i < chooser->TypeList()->count(); ++i)
                types << chooser->TypeList()->itemText(i);
        return static_cast<int>(QDialog::Rejected);
    });
    CQueryView view;
    int applied = 0;
    view.applyAnswer = [&applied](bool&, bool&) {
        ++applied;
        return false;
    };
    QueryDefinition query;
    query.source = kSourceAnyTag;
    view.ApplyQuery(query, "any source");
    InstallModalHook(previous);
    EXPECT_EQ(types, (QStringList{"LOG", "FILE", "COLLECT"}));
    EXPECT_EQ(applied, 0);   // cancelled in the chooser: no Apply Query, no run
    EXPECT_EQ(view.Runs().Count(), 0u);
}
