#pragma once
// The administration GUI tests: the set-up of the engine tests with the
// console logged in as a given account, dialogs answered by queued functions
// (modal hook), opened pages recorded (URL hook).

#include "../AdminTestSupport.h"
#include "support/TestPaths.h"

#include "console/frame/ui/ModalRunner.h"

#include <QDialog>
#include <QDir>
#include <QTest>

#include <deque>
#include <functional>

namespace admintest {

class AdminUiFixture : public AdminFixture {
protected:
    void SetUp() override
    {
        AdminFixture::SetUp();
        app.m_login = "alice";
        previousModal = InstallModalHook([this](QDialog& d) {
            if (dialogs.empty()) {
                ADD_FAILURE() << "unexpected dialog " << d.windowTitle().toStdString();
                return int(QDialog::Rejected);
            }
            auto answer = std::move(dialogs.front());
            dialogs.pop_front();
            seenTitles.push_back(d.windowTitle().toStdString());
            return answer(d);
        });
        previousUrl = InstallUrlHook([this](const QUrl& url) { urls.push_back(url); });
    }
    void TearDown() override
    {
        EXPECT_TRUE(dialogs.empty()) << dialogs.size() << " dialog answers left";
        InstallModalHook(previousModal);
        InstallUrlHook(previousUrl);
        AdminFixture::TearDown();
    }
    static QString Shot(const char* name) { return QDir(TESS_BINARY_DIR).filePath(QString::fromLatin1(name)); }

    std::deque<std::function<int(QDialog&)>> dialogs;
    std::vector<std::string> seenTitles;
    std::vector<QUrl> urls;
    ModalHook previousModal;
    UrlHook previousUrl;
};

} // namespace admintest
