/*
 * Shows the mail settings for editing, tries them out with a test mail and saves them. The
 * constructor fills the fields from the stored settings; the test and the save both read them back
 * through typedSettings, which returns a complete, checked value or reports the first problem and
 * returns nothing. A test uses the typed values without saving them. While it runs, events are
 * still processed, so a busy state shared by the handlers keeps a second action from starting.
 */
#include "mail/FrmMailServer.h"

#include "core/Settings.h"
#include "core/TextUtil.h"
#include "gui/AppLook.h"
#include "gui/Dialogs.h"
#include "gui/PasswordBox.h"
#include "gui/SettingsForm.h"
#include "mail/MailSession.h"
#include "mail/MapiSend.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>

namespace {

const QString kTitle = QStringLiteral("邮件服务器设置");

} // namespace

FrmMailServer::FrmMailServer(QWidget* parent) : WorkingDialog(parent) {
    setObjectName(QStringLiteral("frmMailServer"));
    setWindowTitle(kTitle);
    // CustomizeWindowHint drops the default title bar buttons, so just the ones named here appear.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(AppLook::songTi());

    // Kept for the life of the dialog: typedSettings starts from this copy.
    stored_ = MailSettings::load(Settings());

    auto* note = new QLabel(QStringLiteral("群发邮件通过下面的邮件服务器发送。不填写发送服务器时，"
                                           "使用本机的 sendmail 程序发送。"),
                            this);
    note->setObjectName(QStringLiteral("lblNote"));
    note->setWordWrap(true);

    txtServer_ = new QLineEdit(stored_.server, this);
    txtServer_->setObjectName(QStringLiteral("txtServer"));
    txtPort_ = new QLineEdit(QString::number(stored_.port), this);
    txtPort_->setObjectName(QStringLiteral("txtPort"));
    // The validator restrains typing but lets an empty field stand, so typedSettings checks the
    // range again.
    txtPort_->setValidator(new QIntValidator(1, 65535, txtPort_));
    comSecurity_ = new QComboBox(this);
    comSecurity_->setObjectName(QStringLiteral("comSecurity"));
    // Each entry carries its enum value as data. Reading and selecting go by that value, so the
    // entries can be reordered or relabelled freely.
    comSecurity_->addItem(QStringLiteral("不加密"), int(MailSettings::Security::None));
    comSecurity_->addItem(QStringLiteral("STARTTLS"), int(MailSettings::Security::StartTls));
    comSecurity_->addItem(QStringLiteral("SSL/TLS"), int(MailSettings::Security::Tls));
    comSecurity_->setCurrentIndex(comSecurity_->findData(int(stored_.security)));
    // Remembers which security the port field currently belongs to; comSecurity_Click compares
    // against it.
    shownSecurity_ = stored_.security;
    txtUser_ = new QLineEdit(stored_.user, this);
    txtUser_->setObjectName(QStringLiteral("txtUser"));
    txtPassword_ = new QLineEdit(stored_.password, this);
    txtPassword_->setObjectName(QStringLiteral("txtPassword"));
    MaskWithStars(txtPassword_);
    txtSender_ = new QLineEdit(stored_.sender, this);
    txtSender_->setObjectName(QStringLiteral("txtSender"));
    txtHomePage_ = new QLineEdit(stored_.homePage, this);
    txtHomePage_->setObjectName(QStringLiteral("txtHomePage"));
    txtHomePage_->setPlaceholderText(QStringLiteral("不填：邮件中不附主页地址"));

    const QList<QPair<QString, QWidget*>> rows{
        {QStringLiteral("发送服务器："), txtServer_}, {QStringLiteral("端口："), txtPort_},
        {QStringLiteral("安全连接："), comSecurity_}, {QStringLiteral("用户名："), txtUser_},
        {QStringLiteral("密码："), txtPassword_},     {QStringLiteral("发件人地址："), txtSender_},
        {QStringLiteral("产品主页："), txtHomePage_},
    };
    QGridLayout* grid = SettingsForm::labelledRows(this, rows);

    const SettingsForm::Buttons buttons = SettingsForm::buttons(this, QStringLiteral("发送测试邮件"));
    cmdTest_ = buttons.test;
    cmdSave_ = buttons.save;
    cmdCancel_ = buttons.cancel;

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(grid);
    layout->addLayout(buttons.layout);
    // The window takes the size its layout asks for and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // activated reports choices made by the user, not setCurrentIndex, so filling the box from
    // code cannot change a stored port.
    connect(comSecurity_, &QComboBox::activated, this, &FrmMailServer::comSecurity_Click);
    connect(cmdTest_, &QPushButton::clicked, this, &FrmMailServer::cmdTest_Click);
    connect(cmdSave_, &QPushButton::clicked, this, &FrmMailServer::cmdSave_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &FrmMailServer::cmdCancel_Click);
}

// Replaces the port if it is empty or equals the default of the previous security. If the old
// default were 25 and the new one 465, "25" would become "465" while "2525" would stay.
void FrmMailServer::comSecurity_Click() {
    const auto chosen = MailSettings::Security(comSecurity_->currentData().toInt());
    // A port the user left at the usual value follows the security; a typed one stays.
    const QString port = TextUtil::TrimBlanks(txtPort_->text());
    if (port.isEmpty() || port == QString::number(MailSettings::defaultPort(shownSecurity_)))
        txtPort_->setText(QString::number(MailSettings::defaultPort(chosen)));
    // Updated last, because the comparison above needs the previous choice.
    shownSecurity_ = chosen;
}

// Checks run in the order home page, server, port, sender and stop at the first failure, with the
// focus on the field to correct. The stored settings and the fields are left as they are, so the
// user can go on editing.
std::optional<MailSettings> FrmMailServer::typedSettings(bool forTestMail) {
    // Starting from the stored copy carries over whatever these fields do not cover.
    MailSettings m = stored_;
    m.server = TextUtil::TrimBlanks(txtServer_->text());
    m.security = MailSettings::Security(comSecurity_->currentData().toInt());
    // User name and password are taken exactly as typed, since a blank may belong to them.
    m.user = txtUser_->text();
    m.password = txtPassword_->text();
    m.passwordReadable = true;
    m.sender = MailSession::cleanAddress(txtSender_->text());
    m.homePage = TextUtil::TrimBlanks(txtHomePage_->text());
    if (!m.homePage.isEmpty()) {
        // It goes into every mail and is opened in the browser: a web address and nothing else.
        const QUrl url(m.homePage, QUrl::StrictMode);
        // A host name typed without a scheme parses as a path and is refused here. QUrl lowercases
        // the scheme, so "HTTP" passes as well.
        if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") || url.host().isEmpty()) {
            Dialogs::instance().message(
                this, QStringLiteral("产品主页的地址不正确，请输入以 http:// 或 https:// 开头的网址"),
                Dialogs::Icon::Stop);
            txtHomePage_->setFocus();
            return std::nullopt;
        }
        // FrmMailto appends a file name directly to this address, so it must end in a slash:
        // "/shop" becomes "/shop/".
        if (!m.homePage.endsWith(u'/'))
            m.homePage += u'/';
    }

    // Letters, digits, dots and hyphens, with a letter or digit at both ends. "a" passes through
    // the optional group; "-mail", "mail." and "mail:25" fail.
    static const QRegularExpression host(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    if (!m.server.isEmpty() && !host.match(m.server).hasMatch()) {
        Dialogs::instance().message(this, QStringLiteral("发送服务器的地址不正确，请重新输入"),
                                    Dialogs::Icon::Stop, kTitle);
        txtServer_->setFocus();
        return std::nullopt;
    }
    const QString portText = TextUtil::TrimBlanks(txtPort_->text());
    bool ok = false;
    const int port = portText.toInt(&ok);
    // An empty port is accepted only together with an empty server and then becomes the default. A
    // port that was typed must be valid even without a server, so "0" and "70000" are refused
    // either way.
    if (portText.isEmpty() && m.server.isEmpty()) {
        m.port = MailSettings::defaultPort(m.security);
    } else if (!ok || port < 1 || port > 65535) {
        Dialogs::instance().message(this, QStringLiteral("端口必须是 1 到 65535 之间的数字"),
                                    Dialogs::Icon::Stop, kTitle);
        txtPort_->setFocus();
        return std::nullopt;
    } else {
        m.port = port;
    }
    // The test mail is addressed to the sender itself, so a test needs one even when no server is
    // given.
    if (m.sender.isEmpty() && (!m.server.isEmpty() || forTestMail)) {
        Dialogs::instance().message(this, QStringLiteral("请输入发件人地址"), Dialogs::Icon::Stop, kTitle);
        txtSender_->setFocus();
        return std::nullopt;
    }
    // A sender that may be left out must still be well formed once it is typed.
    if (!m.sender.isEmpty() && !MailSession::isValidAddress(m.sender)) {
        Dialogs::instance().message(this, QStringLiteral("发件人地址不正确，请重新输入"), Dialogs::Icon::Stop,
                                    kTitle);
        txtSender_->setFocus();
        return std::nullopt;
    }
    return m;
}

void FrmMailServer::setBusy(bool busy) {
    setWorking(busy);
    cmdTest_->setEnabled(!busy);
    cmdSave_->setEnabled(!busy);
    cmdCancel_->setEnabled(!busy);
}

// Sends one mail from the typed settings to the typed sender. The code holds the result of the
// first step that failed, and the message is shown after the session is closed and the buttons
// work again.
void FrmMailServer::cmdTest_Click() {
    if (isWorking())
        return;
    const auto typed = typedSettings(true);
    if (!typed)
        return;
    if (typed->transport() == MailSettings::Transport::None) {
        Dialogs::instance().message(
            this, QStringLiteral("没有设置发送服务器，本机也没有 sendmail 程序，无法发送测试邮件。"),
            Dialogs::Icon::Stop, kTitle);
        return;
    }
    // Must come before the session starts, because its idle callback can deliver clicks to this
    // window.
    setBusy(true);
    MailSession session(*typed);
    session.setIdleCallback([] { QCoreApplication::processEvents(); });
    int code = session.open();
    // Sending is tried only on an open session; otherwise the code from open is the one reported.
    if (code == Mapi::SUCCESS_SUCCESS)
        code = session.send(
            QStringLiteral("Velmora 测试邮件"),
            QStringLiteral("这是 Velmora 发送的测试邮件。收到这封邮件，说明邮件服务器设置正确。\r\n"),
            typed->sender, QStringList());
    // Taken before close, so that closing cannot affect the text shown to the user.
    const QString detail = session.lastError();
    session.close();
    setBusy(false);
    if (code == Mapi::SUCCESS_SUCCESS)
        Dialogs::instance().message(
            this, QStringLiteral("测试邮件已经发送到 ") + typed->sender + QStringLiteral("，请查收。"),
            Dialogs::Icon::Information, kTitle);
    else
        Dialogs::instance().message(this,
                                    QStringLiteral("测试邮件发送失败（错误 %1）。").arg(code) +
                                        (detail.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + detail),
                                    Dialogs::Icon::Stop, kTitle);
}

void FrmMailServer::cmdSave_Click() {
    if (isWorking())
        return;
    const auto typed = typedSettings(false);
    if (!typed)
        return;
    const Settings settings;
    // On failure the dialog stays open and the typed values are not lost.
    if (!typed->save(settings)) {
        Dialogs::instance().message(this, QStringLiteral("邮件服务器设置无法保存：") + settings.fileName(),
                                    Dialogs::Icon::Stop, kTitle);
        return;
    }
    accept();
}

void FrmMailServer::cmdCancel_Click() {
    reject();
}
