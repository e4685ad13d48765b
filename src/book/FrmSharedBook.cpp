/*
 * Lets the user enter, test and save the address of the shared PostgreSQL book, or clear it to
 * work from the local data folder. The constructor fills the fields from the saved setting and
 * shows the current link's state as it changes. Both the test and the save get their address from
 * typed(), which checks the fields and reports what is wrong; the test probes that address without
 * saving it, and the save stores it without connecting.
 */
#include "book/FrmSharedBook.h"

#include "book/CustomerBook.h"
#include "book/ServerBookSetting.h"
#include "store/SharedBookLink.h"
#include "core/Settings.h"
#include "core/TextUtil.h"
#include "gui/AppLook.h"
#include "gui/Dialogs.h"
#include "gui/PasswordBox.h"
#include "gui/SettingsForm.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString kTitle = QStringLiteral("共享资料库设置");

} // namespace

FrmSharedBook::FrmSharedBook(QWidget* parent, SharedBookLink* link) : WorkingDialog(parent) {
    setObjectName(QStringLiteral("frmSharedBook"));
    setWindowTitle(kTitle);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(AppLook::songTi());

    const ServerBookSetting::ReadResult saved = ServerBookSetting::read(Settings());
    // Kept beyond filling the fields: typed() takes the options that have no field from it.
    stored_ = saved.address;
    const ServerAddress shown = stored_.value_or(ServerAddress{});

    auto* note = new QLabel(QStringLiteral("几个工作台共用一份客户资料时，填写存放资料的 PostgreSQL 服务器。"
                                           "服务器不填时，使用本机的资料文件夹。更改在下次启动程序时生效。"),
                            this);
    note->setObjectName(QStringLiteral("lblNote"));
    note->setWordWrap(true);

    const auto box = [this](const QString& name, const QString& text) {
        auto* edit = new QLineEdit(text, this);
        edit->setObjectName(name);
        return edit;
    };
    txtServer_ = box(QStringLiteral("txtServer"), shown.host);
    txtServer_->setPlaceholderText(QStringLiteral("服务器名称、IP 地址或套接字文件夹"));
    // A port of 0 means none was given and shows as an empty box with the 5432 hint. typed() turns
    // the empty box back into 0, so opening and saving leaves such an address unchanged.
    txtPort_ = box(QStringLiteral("txtPort"), shown.port > 0 ? QString::number(shown.port) : QString());
    txtPort_->setPlaceholderText(QStringLiteral("5432"));
    txtPort_->setValidator(new QIntValidator(1, 65535, txtPort_));
    txtDatabase_ = box(QStringLiteral("txtDatabase"), shown.database);
    txtUser_ = box(QStringLiteral("txtUser"), shown.user);
    txtPassword_ = box(QStringLiteral("txtPassword"), shown.password);
    MaskWithStars(txtPassword_);

    const QList<QPair<QString, QWidget*>> rows{
        {QStringLiteral("服务器："), txtServer_},   {QStringLiteral("端口："), txtPort_},
        {QStringLiteral("数据库："), txtDatabase_}, {QStringLiteral("用户名："), txtUser_},
        {QStringLiteral("密码："), txtPassword_},
    };
    QGridLayout* grid = SettingsForm::labelledRows(this, rows);

    const SettingsForm::Buttons buttons = SettingsForm::buttons(this, QStringLiteral("测试连接"));
    cmdTest_ = buttons.test;
    cmdSave_ = buttons.save;
    cmdCancel_ = buttons.cancel;

    // How this desk stands with the server it works on now, kept current while the window is open.
    lblState_ = new QLabel(this);
    lblState_->setObjectName(QStringLiteral("lblState"));
    lblState_->setWordWrap(true);
    // Also covers a null link, which is the case when the desk works from its own folder. It is
    // called once directly, because the signal reports later changes but not the present state.
    const auto showState = [this, link] {
        lblState_->setText(QStringLiteral("当前状态：") +
                           (link ? link->stateText() : QStringLiteral("使用本机的资料文件夹。")));
    };
    showState();
    // Naming this window as the context ends the connection when the window is destroyed, so a
    // later change of state cannot reach a label that is gone.
    if (link)
        connect(link, &SharedBookLink::stateChanged, this, showState);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(lblState_);
    layout->addLayout(grid);
    layout->addLayout(buttons.layout);
    // The window takes its size from its contents and cannot be resized by hand, so it adapts when
    // a longer state text needs more lines.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdTest_, &QPushButton::clicked, this, &FrmSharedBook::cmdTest_Click);
    connect(cmdSave_, &QPushButton::clicked, this, &FrmSharedBook::cmdSave_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &FrmSharedBook::reject);
    // Comes last so that the window is complete behind the message. A setting that could not be
    // read still leaves the form open for a new address.
    if (!saved.error.isEmpty())
        Dialogs::instance().message(this, saved.error, Dialogs::Icon::Stop, kTitle);
}

// Has three outcomes: an address, an error, or neither. Neither means that server and database are
// both blank and the local folder is wanted, even if a port, user or password is still filled in.
// One of the two without the other is an error: a database name with no server asks for the
// server.
FrmSharedBook::Typed FrmSharedBook::typed() const {
    const QString server = TextUtil::TrimBlanks(txtServer_->text());
    const QString database = TextUtil::TrimBlanks(txtDatabase_->text());
    if (server.isEmpty() && database.isEmpty())
        return {};
    ServerAddress address;
    // What only the address can say (sslmode, certificates) stays as it was.
    if (stored_)
        address.options = stored_->options;
    address.host = server;
    address.port = TextUtil::TrimBlanks(txtPort_->text()).toInt();
    address.database = database;
    address.user = TextUtil::TrimBlanks(txtUser_->text());
    // Unlike the other fields the password is not trimmed, since blanks can be part of it.
    address.password = txtPassword_->text();
    if (server.isEmpty())
        return {std::nullopt, QStringLiteral("请填写服务器。")};
    if (database.isEmpty())
        return {std::nullopt, QStringLiteral("请填写数据库名。")};
    // The fields become the address the settings keep: it must read back as the same.
    const ServerAddressParsed again = ServerAddress::parse(address.url());
    if (!again.address)
        return {std::nullopt, again.error};
    return {address, {}};
}

void FrmSharedBook::cmdTest_Click() {
    const Typed t = typed();
    // Both fields blank is a valid choice when saving, but there is nothing to connect to, so the
    // test asks for them with a message of its own.
    if (!t.error.isEmpty() || !t.address) {
        Dialogs::instance().message(this, t.error.isEmpty() ? QStringLiteral("请填写服务器和数据库。") : t.error,
                                    Dialogs::Icon::Stop, kTitle);
        return;
    }
    // The probe runs on the window's own thread and holds it until the server answers or the
    // attempt fails. The window is disabled and the wait cursor shown for that time, and all of it
    // is undone before the result appears. Override cursors stack, so the one set here needs
    // exactly one restore.
    setWorking(true);
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString refused = CustomerBook::probeServer(*t.address);
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    setWorking(false);
    if (refused.isEmpty())
        Dialogs::instance().message(
            this, QStringLiteral("连接成功：共享资料库 %1 可以使用。").arg(t.address->display()),
            Dialogs::Icon::Information, kTitle);
    else
        Dialogs::instance().message(this, refused, Dialogs::Icon::Stop, kTitle);
}

// No connection is tried, so an address can be saved while its server is down. The book in use
// stays as it is until the next start.
void FrmSharedBook::cmdSave_Click() {
    const Typed t = typed();
    if (!t.error.isEmpty()) {
        Dialogs::instance().message(this, t.error, Dialogs::Icon::Stop, kTitle);
        return;
    }
    // An empty address is passed on too: it is how the desk goes back to its own data folder.
    const QString error = ServerBookSetting::save(Settings(), t.address);
    if (!error.isEmpty()) {
        Dialogs::instance().message(this, error, Dialogs::Icon::Stop, kTitle);
        // Returning without accept() keeps the window open with everything typed, so the user can
        // correct it and save again.
        return;
    }
    Dialogs::instance().message(
        this,
        t.address ? QStringLiteral("已保存。下次启动程序时使用共享资料库 %1。").arg(t.address->display())
                  : QStringLiteral("已保存。下次启动程序时使用本机的资料文件夹。"),
        Dialogs::Icon::Information, kTitle);
    accept();
}
