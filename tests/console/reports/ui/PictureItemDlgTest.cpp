// The picture item dialog: the refusal of an empty picture file with the file dialog opened at
// once, the node it builds, and an existing Logo item edited into a Picture.
#include "common/platform/Prompt.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/reports/ui/CPictureItemDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// Each file dialog request is recorded by its caption and answered with the next entry of answers;
// when none is left the dialog returns no file.
class PictureItemDlg : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hook holds a pointer to this fixture, so TearDown has to put the previous one back
        // before the fixture is destroyed.
        previous = InstallFileDialogHook([this](const FileDialogRequest& request) -> std::optional<QString> {
            captions.push_back(request.caption);
            if (answers.empty())
                return std::nullopt;
            const QString next = answers.front();
            answers.erase(answers.begin());
            return next;
        });
    }
    void TearDown() override { InstallFileDialogHook(previous); }

    ScriptedPrompt prompt;
    // Declared after the prompt it installs, since members are built in order and destroyed in
    // reverse.
    PromptGuard guard{prompt};
    FileDialogHook previous;
    std::vector<QString> captions;
    std::vector<QString> answers;
};

} // namespace

TEST_F(PictureItemDlg, EmptyFileIsRefusedThenTheChosenPictureIsStored)
{
    // A null node means a new item; the edit test below passes an existing one and gets another
    // window title.
    CPictureItemDlg dlg(nullptr, "/opt/tess");
    EXPECT_EQ(dlg.windowTitle(), "Add Picture to Report");
    EXPECT_EQ(dlg.AlignBox()->currentText(), "Left");
    dlg.TitleEdit()->setText("  Our logo  ");

    // OK without a file: warned, the file dialog opens at once, the dialog stays open.
    answers = {QStringLiteral("/opt/tess/img/site.png")};
    dlg.accept();
    // Rejected is also the result of a QDialog that has not been closed, so together with the null
    // item it shows that nothing was accepted.
    EXPECT_EQ(dlg.result(), int(QDialog::Rejected));
    EXPECT_EQ(dlg.m_item, nullptr);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Please select a picture");
    EXPECT_EQ(prompt.asked[0].icon, PromptIcon::Warning);
    ASSERT_EQ(captions.size(), 1u);
    EXPECT_EQ(captions[0], "Choose picture");
    EXPECT_EQ(dlg.FileEdit()->text(), "/opt/tess/img/site.png");
    // The title is trimmed even though this attempt was refused.
    EXPECT_EQ(dlg.TitleEdit()->text(), "Our logo");

    dlg.AlignBox()->setCurrentIndex(1);
    dlg.accept();
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    ASSERT_NE(dlg.m_item, nullptr);
    const GodNode& item = *dlg.m_item;
    // A Logo node carries the same image value, as the next test shows, so the type and the logo
    // key are what tell the two apart.
    EXPECT_EQ(item.find_child("image")->int_value(), 4);
    EXPECT_EQ(item.find_child("type")->str_value(), "Picture");
    // For a plain picture the logo key is absent, not stored as 0.
    EXPECT_EQ(item.find_child("logo"), nullptr);
    EXPECT_EQ(item.find_child("name")->str_value(), "Our logo");
    EXPECT_EQ(item.find_child("align")->str_value(), "center");
    // A file under the program folder is stored relative to it, with backslashes.
    EXPECT_EQ(item.find_child("source")->str_value(), ".\\img\\site.png");
    EXPECT_EQ(dlg.m_title, "Our logo");
}

TEST_F(PictureItemDlg, LogoEditedBackIntoAPicture)
{
    GodNode logo;
    logo["image"].set_int(4);
    logo["type"].set_str("Logo");
    logo["logo"].set_int(1);
    logo["source"].set_str(".\\img\\a.png");
    logo["align"].set_str("right");
    CPictureItemDlg dlg(&logo, "/opt/tess");
    EXPECT_EQ(dlg.windowTitle(), "Edit Picture Report");
    EXPECT_EQ(dlg.FileEdit()->text(), "/opt/tess/img/a.png");
    EXPECT_EQ(dlg.AlignBox()->currentText(), "Right");
    EXPECT_TRUE(dlg.LogoCheck()->isChecked());
    // The node has no name, so the title starts empty, and accepting it that way must not create a
    // name key.
    EXPECT_TRUE(dlg.TitleEdit()->text().isEmpty());

    dlg.LogoCheck()->setChecked(false);
    dlg.accept();
    ASSERT_NE(dlg.m_item, nullptr);
    EXPECT_EQ(dlg.m_item->find_child("type")->str_value(), "Picture");
    EXPECT_EQ(dlg.m_item->find_child("logo"), nullptr);
    EXPECT_EQ(dlg.m_item->find_child("name"), nullptr);
    EXPECT_EQ(dlg.m_item->find_child("source")->str_value(), ".\\img\\a.png");
    // The file was already set by the loaded item, so accepting neither warns nor opens the file
    // dialog.
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_TRUE(captions.empty());
}
