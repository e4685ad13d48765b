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
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Velmora 请输入密码"));
    setWindowIcon(ProgramIcon::icon());
    setFont(AppLook::songTi(font()));
    setFixedSize(tw(4680), tw(1830));
    buildControls();
    Form_Load();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void FrmPass::buildControls() {
    Text1 = makeMasked(this, "Text1", twRect(1320, 300, 2175, 270));
    Text2 = makeMasked(this, "Text2", twRect(1320, 645, 2175, 270));
    Text3 = makeMasked(this, "Text3", twRect(1320, 1005, 2175, 270));

    Label1 = new QLabel(
        QStringLiteral("（初始密码为 ") + PasswordStore::initialPassword() + QStringLiteral("）"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(twRect(1380, 105, 2115, 180));
    Label1->setAutoFillBackground(false); // transparent

    Label2 = makeLabel(this, "Label2", QStringLiteral("旧密码"), twRect(585, 360, 645, 255), Text1);
    Label3 = makeLabel(this, "Label3", QStringLiteral("新密码"), twRect(585, 720, 615, 255), Text2);
    Label4 = makeLabel(this, "Label4", QStringLiteral("新密码"), twRect(585, 1065, 615, 255), Text3);
    // While checking, the entry has no visible label of its own.
    Text1->setAccessibleName(QStringLiteral("Text1"));

    Command1 = makeButton(this, "Command1", QStringLiteral("修改密码"), twRect(585, 1440, 1215, 330));
    Command2 = makeButton(this, "Command2", QStringLiteral("取消"), twRect(1800, 1440, 1215, 330));
    Command3 = makeButton(this, "Command3", QStringLiteral("确认"), twRect(3015, 1440, 1215, 330));

    setTabOrder(Text1, Text2);
    setTabOrder(Text2, Text3);
    setTabOrder(Text3, Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Command3);

    connect(Command1, &QPushButton::clicked, this, &FrmPass::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &FrmPass::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &FrmPass::Command3_Click);
    // Enter in the password box confirms.
    connect(Text1, &QLineEdit::returnPressed, this, &FrmPass::Command3_Click);
}

void FrmPass::Form_Load() {
    Label1->setVisible(store_.isInitial());
    for (QWidget* w :
         {static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label3), static_cast<QWidget*>(Label4),
          static_cast<QWidget*>(Text2), static_cast<QWidget*>(Text3)})
        w->hide();
    mode_ = Mode::Checking;
    Text1->setFocus();
}

void FrmPass::Command1_Click() {
    mode_ = Mode::Changing;
    for (QWidget* w :
         {static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label3), static_cast<QWidget*>(Label4),
          static_cast<QWidget*>(Text2), static_cast<QWidget*>(Text3)})
        w->show();
    Text1->setAccessibleName(QString()); // now labelled "旧密码"
    Text1->setFocus();
}

void FrmPass::Command2_Click() {
    close();
}

void FrmPass::Command3_Click() {
    Dialogs& dialogs = Dialogs::instance();
    if (mode_ == Mode::Checking) {
        if (!store_.verify(Text1->text())) {
            dialogs.message(this, QStringLiteral("密码错"), Dialogs::Icon::Stop);
            return;
        }
        mainWindowShown_ = true;
        emit showMainWindow();
        close();
        return;
    }

    if (!store_.verify(Text1->text())) {
        dialogs.message(this, QStringLiteral("旧密码错"), Dialogs::Icon::Stop);
        return;
    }
    if (Text2->text() != Text3->text()) {
        dialogs.message(this, QStringLiteral("第一次输入的新密码与第二次输入的新密码不相同"),
                        Dialogs::Icon::Stop);
        return;
    }
    switch (store_.change(Text2->text())) {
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
    Command2_Click();
}

void FrmPass::closeEvent(QCloseEvent* event) {
    if (!closingSent_) {
        closingSent_ = true;
        emit closing(mainWindowShown_);
    }
    QWidget::closeEvent(event);
}
