/*
 * Runs one window in two modes: it starts by checking a typed password and can be switched to
 * replacing it. The constructor builds the controls before Form_Load puts them into the checking
 * state. The confirm button and Enter in the password box share Command3_Click, which branches on
 * mode_ and has store_ verify the password in both modes. Success in either mode ends in close(),
 * and closeEvent then reports, once, whether the main window was asked for.
 */
#include "desktop/FrmPass.h"

#include "gui/Dialogs.h"
#include "gui/PasswordBox.h"
#include "gui/ProgramIcon.h"
#include "gui/AppLook.h"
#include "gui/Twips.h"

#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

QLineEdit* makeMasked(QWidget* parent, const char* name, QRect geometry) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(geometry);
    MaskWithStars(box);
    return box;
}

// The buddy gives the box its name for assistive tools, as long as the box has no accessible name
// of its own.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry, QWidget* buddy) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setBuddy(buddy);
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    return button;
}

} // namespace

FrmPass::FrmPass(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmPass"));
    // close() also deletes the window, through the event loop, so it must be created with new and
    // not be used after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Velmora 请输入密码"));
    setWindowIcon(ProgramIcon::icon());
    setFont(AppLook::songTi(font()));
    setFixedSize(tw(4680), tw(1830));
    buildControls();
    Form_Load();
    // The fixed size is already set, so rect() is final here. A window 300 pixels wide on a screen
    // 1920 wide gets its left edge at 959 - 149 = 810. Without a screen the position is left to
    // the system.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void FrmPass::buildControls() {
    passwordBox = makeMasked(this, "Text1", twRect(1320, 300, 2175, 270));
    newPasswordBox = makeMasked(this, "Text2", twRect(1320, 645, 2175, 270));
    repeatPasswordBox = makeMasked(this, "Text3", twRect(1320, 1005, 2175, 270));

    initialPasswordLabel = new QLabel(
        QStringLiteral("（初始密码为 ") + PasswordStore::initialPassword() + QStringLiteral("）"), this);
    initialPasswordLabel->setObjectName(QStringLiteral("Label1"));
    initialPasswordLabel->setGeometry(twRect(1380, 105, 2115, 180));
    initialPasswordLabel->setAutoFillBackground(false); // transparent

    oldPasswordLabel = makeLabel(this, "Label2", QStringLiteral("旧密码"), twRect(585, 360, 645, 255), passwordBox);
    newPasswordLabel = makeLabel(this, "Label3", QStringLiteral("新密码"), twRect(585, 720, 615, 255), newPasswordBox);
    repeatPasswordLabel = makeLabel(this, "Label4", QStringLiteral("新密码"), twRect(585, 1065, 615, 255), repeatPasswordBox);
    // While checking, the entry has no visible label of its own.
    passwordBox->setAccessibleName(QStringLiteral("Text1"));

    // Each button starts where the one before it ends: 585 + 1215 = 1800, and 1800 + 1215 = 3015.
    // A new width therefore means new left edges too.
    changeButton = makeButton(this, "Command1", QStringLiteral("修改密码"), twRect(585, 1440, 1215, 330));
    cancelButton = makeButton(this, "Command2", QStringLiteral("取消"), twRect(1800, 1440, 1215, 330));
    confirmButton = makeButton(this, "Command3", QStringLiteral("确认"), twRect(3015, 1440, 1215, 330));

    // Each call puts its second widget right after its first, so the pairs must follow the chain
    // in order. Tab skips hidden widgets, so while checking it goes from the password box straight
    // to the buttons.
    setTabOrder(passwordBox, newPasswordBox);
    setTabOrder(newPasswordBox, repeatPasswordBox);
    setTabOrder(repeatPasswordBox, changeButton);
    setTabOrder(changeButton, cancelButton);
    setTabOrder(cancelButton, confirmButton);

    connect(changeButton, &QPushButton::clicked, this, &FrmPass::Command1_Click);
    connect(cancelButton, &QPushButton::clicked, this, &FrmPass::Command2_Click);
    connect(confirmButton, &QPushButton::clicked, this, &FrmPass::Command3_Click);
    // Enter in the password box confirms.
    connect(passwordBox, &QLineEdit::returnPressed, this, &FrmPass::Command3_Click);
}

void FrmPass::Form_Load() {
    // Asking once is enough: a successful change closes the window, so the hint cannot go stale
    // while it is open.
    initialPasswordLabel->setVisible(store_.isInitial());
    // Child widgets appear together with their window unless they are hidden explicitly, so this
    // has to be done before the first show.
    for (QWidget* w :
         {static_cast<QWidget*>(oldPasswordLabel), static_cast<QWidget*>(newPasswordLabel), static_cast<QWidget*>(repeatPasswordLabel),
          static_cast<QWidget*>(newPasswordBox), static_cast<QWidget*>(repeatPasswordBox)})
        w->hide();
    mode_ = Mode::Checking;
    passwordBox->setFocus();
}

// Text already typed stays in the password box and now counts as the old password; it is not
// verified until the user confirms. Nothing switches an open window back to Checking.
void FrmPass::Command1_Click() {
    mode_ = Mode::Changing;
    for (QWidget* w :
         {static_cast<QWidget*>(oldPasswordLabel), static_cast<QWidget*>(newPasswordLabel), static_cast<QWidget*>(repeatPasswordLabel),
          static_cast<QWidget*>(newPasswordBox), static_cast<QWidget*>(repeatPasswordBox)})
        w->show();
    passwordBox->setAccessibleName(QString()); // now labelled "旧密码"
    passwordBox->setFocus();
}

void FrmPass::Command2_Click() {
    close();
}

void FrmPass::Command3_Click() {
    Dialogs& dialogs = Dialogs::instance();
    if (mode_ == Mode::Checking) {
        if (!store_.verify(passwordBox->text())) {
            dialogs.message(this, QStringLiteral("密码错"), Dialogs::Icon::Stop);
            return;
        }
        // Set before close(), because closeEvent passes this flag on. Emitting first lets the
        // receiver show the main window while this one is still open; otherwise this could be the
        // last window closed, on which Qt quits by default.
        mainWindowShown_ = true;
        emit showMainWindow();
        close();
        return;
    }

    // From here on the mode is Changing. Nothing is stored until the old password is right and
    // both new entries agree, and each refusal leaves the window open with its text intact.
    if (!store_.verify(passwordBox->text())) {
        dialogs.message(this, QStringLiteral("旧密码错"), Dialogs::Icon::Stop);
        return;
    }
    // The entries are compared as typed, while change() trims later, so a trailing blank in just
    // one box counts as a difference.
    if (newPasswordBox->text() != repeatPasswordBox->text()) {
        dialogs.message(this, QStringLiteral("第一次输入的新密码与第二次输入的新密码不相同"),
                        Dialogs::Icon::Stop);
        return;
    }
    // After either failure the old password is still in force, and the user can confirm again.
    switch (store_.change(newPasswordBox->text())) {
    case PasswordStore::ChangeResult::Changed:
        break;
    case PasswordStore::ChangeResult::HashFailed:
        dialogs.message(this, QStringLiteral("无法生成新密码的保护形式（内存不足），密码没有修改。"),
                        Dialogs::Icon::Stop);
        return;
    case PasswordStore::ChangeResult::StoreFailed:
        dialogs.message(this,
                        QStringLiteral("无法写入设置文件：%1\n密码没有修改。")
                            .arg(QDir::toNativeSeparators(store_.settings().fileName())),
                        Dialogs::Icon::Stop);
        return;
    }
    dialogs.message(this, QStringLiteral("密码修改成功"), Dialogs::Icon::Information);
    // mainWindowShown_ is still false here, so closing(false) is sent: changing the password does
    // not open the main window.
    Command2_Click();
}

// closingSent_ keeps a second close event, arriving before the deferred deletion, from announcing
// the end twice.
void FrmPass::closeEvent(QCloseEvent* event) {
    if (!closingSent_) {
        closingSent_ = true;
        emit closing(mainWindowShown_);
    }
    QWidget::closeEvent(event);
}
