#pragma once
// "Add Picture to Report" / "Edit Picture Report": a Picture or Logo item
// (title, picture file, alignment, "As a Logo"). After Accepted, m_item is the
// new item. UI thread only.

#include "common/config/GodNode.h"

#include <QDialog>

#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;

class CPictureItemDlg : public QDialog {
    Q_OBJECT
public:
    CPictureItemDlg(const GodNode* item, std::string installPath, QWidget* parent = nullptr);

    std::unique_ptr<GodNode> m_item;
    std::string m_title;

    // Browse: the file dialog "Choose picture"; the chosen path replaces the file text.
    void OnBrowse();
    // False (warning "Please select a picture", then the file dialog) while no file is named.
    bool ValidatePicture();

    QLineEdit* TitleEdit() const { return m_titleEdit; }
    QLineEdit* FileEdit() const { return m_fileEdit; }
    QComboBox* AlignBox() const { return m_align; }
    QCheckBox* LogoCheck() const { return m_logo; }

public slots:
    void accept() override;

private:
    std::string m_installPath;
    QLineEdit* m_titleEdit;
    QLineEdit* m_fileEdit;
    QComboBox* m_align;
    QCheckBox* m_logo;
};
