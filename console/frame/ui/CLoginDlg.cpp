/*
 * Runs a login or a save question on the GUI thread and reports the outcome as a result code. Each
 * showing refills the controls from the members, so the name, password and reason of a failed
 * attempt appear again at the next one. OnOK reads the boxes and then, by mode, either saves or
 * goes through check, load, temporary files and collectors in that order, stopping at the first
 * failure. ShowStep paints progress directly, as no event loop turns between the steps.
 */
#include "console/frame/ui/CLoginDlg.h"

#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/UsersFileNotice.h"

#include "common/platform/Prompt.h"
#include "console/frame/ui/NameText.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kBannerWidth = 39;

} // namespace

CLoginDlg::CLoginDlg(int mode, QWidget* parent)
    : QDialog(parent)
    , m_mode(mode)
{
    setObjectName(QStringLiteral("loginDialog"));
    setWindowTitle(QStringLiteral("Tessaron"));
    setModal(true);

    auto* auth = new QGroupBox(QStringLiteral("Authentication"), this);
    m_loginEdit = new QLineEdit(auth);
    m_loginEdit->setObjectName(QStringLiteral("login"));
    m_passwordEdit = new QLineEdit(auth);
    m_passwordEdit->setObjectName(QStringLiteral("password"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_remember = new QCheckBox(QStringLiteral("Remember authentication information (login)"), auth);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Login"), m_loginEdit);
    form->addRow(QStringLiteral("Password"), m_passwordEdit);
    auto* authLayout = new QVBoxLayout(auth);
    authLayout->addLayout(form);
    authLayout->addWidget(m_remember);

    auto* status = new QGroupBox(QStringLiteral("Operation Status"), this);
    m_progress = new QProgressBar(status);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_status = new QLabel(status);
    m_status->setObjectName(QStringLiteral("status"));
    // A refusal's words are longer than the dialog is wide: they wrap, never cut.
    m_status->setWordWrap(true);
    auto* statusLayout = new QVBoxLayout(status);
    statusLayout->addWidget(m_progress);
    statusLayout->addWidget(m_status);

    m_first = new QPushButton(QStringLiteral("Yes"), this);
    m_first->setDefault(true);
    m_no = new QPushButton(QStringLiteral("No"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(m_first, &QPushButton::clicked, this, &CLoginDlg::OnOK);
    connect(m_no, &QPushButton::clicked, this, &CLoginDlg::OnNo);
    connect(m_cancel, &QPushButton::clicked, this, &CLoginDlg::OnCancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_first);
    buttons->addWidget(m_no);
    buttons->addWidget(m_cancel);

    auto* right = new QVBoxLayout;
    right->addWidget(auth);
    right->addWidget(status);
    right->addLayout(buttons);
    auto* outer = new QHBoxLayout(this);
    // The left margin keeps the controls clear of the painted banner: the band starts at 6 and is
    // 39 wide, so it ends at 45, and the controls begin at 39 + 18 = 57.
    outer->setContentsMargins(kBannerWidth + 18, 12, 12, 12);
    outer->addLayout(right);
    setMinimumWidth(420);

    if (HasApp()) {
        // With a name already present, the first opening puts the focus into the password box.
        if (auto remembered = theApp().LoadRememberedLogin())
            m_login = BytesToQString(*remembered);
    }
}

void CLoginDlg::paintEvent(QPaintEvent* event)
{
    // The banner on the left: the product name on a blue band.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The band follows the dialog's height but not below 235: a height of 300 gives 276, one of
    // 240 still gives 235.
    const QRect band(6, 12, kBannerWidth, std::max(235, height() - 24));
    QLinearGradient g(band.topLeft(), band.bottomLeft());
    g.setColorAt(0, QColor(0x2a, 0x6f, 0xc9));
    g.setColorAt(1, QColor(0x16, 0x3d, 0x73));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(band, 4, 4);
    p.translate(band.center());
    // After moving to the band's centre and turning a quarter left, text runs upwards. The text
    // rectangle therefore swaps the band's sides: a band 39 wide and 276 high gives a rectangle
    // from -138, -19 that is 276 wide and 39 high.
    p.rotate(-90);
    QFont f = font();
    f.setPointSize(f.pointSize() + 5);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(-band.height() / 2, -band.width() / 2, band.height(), band.width()), Qt::AlignCenter,
               QStringLiteral("Tessaron"));
    // Ended before the base handler runs, since a widget takes one active painter at a time.
    p.end();
    QDialog::paintEvent(event);
}

void CLoginDlg::showEvent(QShowEvent* event)
{
    OnInitDialog();
    QDialog::showEvent(event);
}

void CLoginDlg::OnInitDialog()
{
    m_loginEdit->setText(m_login);
    m_passwordEdit->setText(m_password);
    // Ticked at every opening, whatever was chosen in the attempt before.
    m_remember->setChecked(true);
    // OnOK switched these two buttons off for its steps; a repeated opening has to switch them on
    // again.
    m_first->setEnabled(true);
    m_cancel->setEnabled(true);
    m_progress->setValue(0);
    if (m_mode == LoginMode) {
        m_first->setText(QStringLiteral("OK"));
        m_no->hide();
        m_loginEdit->setEnabled(true);
        m_passwordEdit->setEnabled(true);
        m_remember->setEnabled(true);
        // The stored reason goes first because m_invalid is also set when the account check failed
        // for that reason, and stays set for later openings.
        m_status->setText(!m_refusal.isEmpty() ? m_refusal
                          : m_invalid      ? QStringLiteral("Invalid login or password.")
                                           : QStringLiteral("Ready..."));
        if (m_login.isEmpty())
            m_loginEdit->setFocus();
        else
            m_passwordEdit->setFocus();
    } else {
        // The question shows the name of the logged-in user, in boxes that are locked below.
        if (HasApp())
            m_loginEdit->setText(BytesToQString(theApp().m_login));
        m_loginEdit->setEnabled(false);
        m_passwordEdit->setEnabled(false);
        m_remember->setEnabled(false);
        m_first->setText(QStringLiteral("Yes"));
        m_no->setText(QStringLiteral("No"));
        m_no->show();
        m_cancel->setText(QStringLiteral("Cancel"));
        m_status->setText(QStringLiteral("Do you want to save your configuration ?"));
    }
}

void CLoginDlg::ShowStep(const char* status, int percent)
{
    // A null text or a negative percentage leaves that part as it is, so a step can change one
    // without the other.
    if (status)
        m_status->setText(QString::fromUtf8(status));
    if (percent >= 0)
        m_progress->setValue(percent);
    // The texts must appear while the GUI thread works.
    m_status->repaint();
    m_progress->repaint();
}

void CLoginDlg::OnOK()
{
    m_login = m_loginEdit->text();
    m_password = m_passwordEdit->text();
    m_first->setEnabled(false);
    m_cancel->setEnabled(false);
    auto step = [this](const char* s, int p) { ShowStep(s, p); };
    // Without an application object there is nothing to log in to or save, which ends like Cancel.
    if (!HasApp()) {
        done(ResultCancel);
        return;
    }
    CPilotdeskGUIApp& app = theApp();
    if (m_mode == SaveMode) {
        ConfigWaitCursor wait;
        // A failed save still closes with ResultOk; the caller learns of the failure from
        // SaveFailed.
        m_saveFailed = !app.SaveConfigurationStep(step);
        done(ResultOk);
        return;
    }
    // Cleared before the check, so that a reason from an earlier attempt is not shown for this
    // one.
    m_refusal.clear();
    if (!app.CheckLogin(m_login.toStdString(), m_password.toStdString())) {
        // Set for every failed check; the cases below add a text that takes its place in the
        // status.
        m_invalid = true;
        // A users file that could not be read whole: said with the way back, never taken for a
        // wrong password.
        if (!AccountRefusalNotice(app).empty()) {
            // The account's own section of the users file: its profile is missing or unknown, or
            // the section is given twice.
            m_refusal = QStringLiteral("This account holds no right in the users file: it cannot log in.");
            promptMessage(app.m_appName, AccountRefusalNotice(app), PromptIcon::Error);
        } else if (!UsersFileNotice(app).empty()) {
            m_refusal = QStringLiteral("The users file could not be read whole: this login could not be checked.");
            promptMessage(app.m_appName, UsersFileNotice(app), PromptIcon::Error);
        }
        done(ResultNo);
        return;
    }
    {
        // The busy cursor of the configuration hooks: the loader ends it
        // around its recovery questions.
        ConfigWaitCursor wait;
        if (!app.LoadConfigurationStep(step)) {
            // The account was right: what stopped is the loading of the configuration, left
            // (Cancel on "Error loading configuration") without one.
            const std::string main = app.m_configSet ? app.m_configSet->mainFilePath().string() : std::string();
            // With no configuration set the path between the quotes is empty.
            m_refusal = QString::fromStdString("Loading the configuration was cancelled: \"" + main +
                                               "\" was not loaded. Log in again to load it.");
            done(ResultNo);
            return;
        }
        // Reached only with a configuration loaded.
        app.MakeTempConfigFiles(step);
        app.ConnectCollectors(step);
    }
    // The name is stored or deleted after all steps have passed, so a failed attempt leaves the
    // remembered one alone. An unticked box also removes a name kept from an earlier login.
    if (m_remember->isChecked())
        app.StoreRememberedLogin(m_login.toStdString());
    else
        app.DeleteRememberedLogin();
    // The password is not kept once the login has succeeded.
    m_password.clear();
    done(ResultOk);
}

void CLoginDlg::OnNo()
{
    done(ResultNo);
}

void CLoginDlg::OnCancel()
{
    done(ResultCancel);
}

void CLoginDlg::reject()
{
    // Escape and the window's close button arrive here. The base class would end with 0, which is
    // none of this dialog's results.
    done(ResultCancel);
}
