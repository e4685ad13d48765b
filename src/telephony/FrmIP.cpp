/*
 * Lets the user edit the prefix put in front of long-distance numbers, and hands it on when the
 * window closes. The constructor fills the box from the settings through Form_Load();
 * cmdSave_Click() stores the text and then accepts. Accepting and rejecting meet in done(), which
 * announces the prefix, so a value that was not saved still comes into force.
 */
#include "telephony/FrmIP.h"

#include "gui/Dialogs.h"
#include "gui/PasswordBox.h"
#include "core/Settings.h"
#include "core/TextUtil.h"
#include "telephony/IpPrefixSetting.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

FrmIP::FrmIP(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      prefixBox_(new QLineEdit(this)), cmdSave_(new QPushButton(QStringLiteral("保存"), this)) {
    setObjectName(QStringLiteral("frmIP"));
    setWindowTitle(QStringLiteral("Velmora 设置IP拨号"));

    auto* label1 = new QLabel(
        QStringLiteral("Velmora在拨号的时候会检测电话号码是否属于长途号码，如果是就会自动加上设置好的IP电"
                       "话前缀号码"),
        this);
    auto* label2 = new QLabel(
        QStringLiteral("另外您使用长途电话卡的时候,可以将卡号和密码填写在下面,之间用逗号( , )分隔，每个逗号延"
                       "时约3秒钟。这样无需每次拨号都输入一大串数字。"),
        this);
    label1->setObjectName(QStringLiteral("Label1"));
    label2->setObjectName(QStringLiteral("Label2"));
    label1->setWordWrap(true);
    label2->setWordWrap(true);
    // The prefix may hold a calling card's number and password: shown masked, never copied out.
    prefixBox_->setObjectName(QStringLiteral("Text1"));
    prefixBox_->setAccessibleName(QStringLiteral("Text1"));
    MaskWithStars(prefixBox_);
    label2->setBuddy(prefixBox_);
    cmdSave_->setObjectName(QStringLiteral("cmdSave"));
    cmdSave_->setDefault(true);
    connect(cmdSave_, &QPushButton::clicked, this, &FrmIP::cmdSave_Click);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label1);
    layout->addWidget(label2);
    layout->addWidget(prefixBox_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSave_);
    buttons->addStretch();
    layout->addLayout(buttons);
    setFixedWidth(6000 / 15);

    Form_Load();
}

void FrmIP::Form_Load() {
    const Settings settings;
    const IpPrefixSetting::ReadResult stored = IpPrefixSetting::read(settings);
    prefixBox_->setText(stored.value);
    // This runs inside the constructor, before the window is on screen, so the message belongs to
    // the parent.
    if (stored.unreadable)
        Dialogs::instance().message(
            parentWidget(),
            QStringLiteral("保存的IP电话前缀无法读取（密钥文件丢失或损坏：%1），请重新输入并保存。")
                .arg(QDir::toNativeSeparators(IpPrefixSetting::keyFile(settings))),
            Dialogs::Icon::Stop);
}

QString FrmIP::prefix() const {
    return TextUtil::TrimBlanks(prefixBox_->text());
}

void FrmIP::cmdSave_Click() {
    // A failed save leaves the window open with the text in place, for another try or for closing
    // without storing it.
    const QString error = IpPrefixSetting::save(Settings(), prefix());
    if (!error.isEmpty()) {
        Dialogs::instance().message(this, error, Dialogs::Icon::Stop);
        return;
    }
    accept();
}

void FrmIP::done(int result) {
    // The flag lets one closing send the signal once, even if done() is entered again. The signal
    // goes out before QDialog::done(), so listeners have the new prefix before accepted or
    // finished is emitted.
    if (!closing_) {
        closing_ = true;
        emit prefixInForce(prefix());
    }
    QDialog::done(result);
}

void FrmIP::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Rearmed at each showing; without this a window shown a second time would close without
    // announcing its prefix.
    closing_ = false;
    // On a 1920-pixel-wide area the centre is 959; a 400-pixel-wide window has its own at 199, so
    // its left edge goes to 760.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}
