#include "desktop/CSysTray.h"

#include "core/Cp936.h"
#include "gui/ProgramIcon.h"
#include "desktop/TrayMessages.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QSet>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {

// Icon windows of Qt's own notification-area protocol (XEmbed) already taken by an icon.
QSet<QWidget*>& claimedIconWindows() {
    static QSet<QWidget*> claimed;
    return claimed;
}

// Qt's XEmbed tray icon is a small top-level window of this class. Its mouse events carry the
// presses and releases that the activation signal leaves out.
QWidget* findIconWindow() {
    const QSet<QWidget*>& claimed = claimedIconWindows();
    QWidget* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qstrcmp(w->metaObject()->className(), "QSystemTrayIconSys") == 0 && !claimed.contains(w))
            found = w;
    return found;
}

// Whether an icon made now can ever be seen. On X11 Qt's icon waits for a notification area that
// starts later (a panel started after the program at login). Elsewhere Qt shows it only through
// a notification service running when the icon is made, and an icon made without one never shows
// and, on Wayland, warns at every start of a signal only X11 has.
bool iconCanShow() {
    return !QGuiApplication::platformName().startsWith(u"wayland") ||
           QSystemTrayIcon::isSystemTrayAvailable();
}

} // namespace

CSysTray::CSysTray(QObject* parent)
    : QObject(parent), trayIcon_(ProgramIcon::icon()), trayTip_(defaultTip()) {
    setObjectName(QStringLiteral("cSysTray"));
}

CSysTray::~CSysTray() {
    if (inTray_)
        setInTray(false);
}

QString CSysTray::defaultTip() {
    return QStringLiteral("cSysTray 托盘图标控件");
}

QString CSysTray::shownTip() const {
    return Cp936::cutText(trayTip_, kTipBytes);
}

void CSysTray::setInTray(bool inTray) {
    if (inTray == inTray_)
        return;
    if (inTray) {
        addIcon();
        added_ = true;
    } else if (added_) {
        removeIcon();
        added_ = false;
    }
    inTray_ = inTray;
}

void CSysTray::setTrayIcon(const QIcon& icon) {
    if (icon.isNull())
        return;
    if (added_ && icon_)
        icon_->setIcon(icon);
    trayIcon_ = icon;
}

void CSysTray::setTrayTip(const QString& tip) {
    trayTip_ = tip;
    if (added_ && icon_)
        icon_->setToolTip(shownTip());
}

void CSysTray::addIcon() {
    if (!iconCanShow())
        return;
    icon_ = new QSystemTrayIcon(this);
    icon_->setObjectName(QStringLiteral("trayIcon"));
    if (!trayIcon_.isNull())
        icon_->setIcon(trayIcon_);
    icon_->setToolTip(shownTip());
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { onActivated(static_cast<int>(reason)); });
    connect(icon_, &QSystemTrayIcon::messageClicked, this, &CSysTray::messageClicked);
    icon_->show();
    if (QWidget* window = findIconWindow())
        attachMouseSource(window);
}

bool CSysTray::showMessage(const QString& title, const QString& text) {
    if (!added_ || !icon_ || !QSystemTrayIcon::isSystemTrayAvailable() ||
        !QSystemTrayIcon::supportsMessages())
        return false;
    // Some notification services read a subset of HTML in the text: names and numbers must show
    // as they are, never as markup.
    const auto plain = [](QString t) {
        t.replace(u'&', u'\uFF06');
        t.replace(u'<', u'\uFF1C');
        t.replace(u'>', u'\uFF1E');
        return t;
    };
    icon_->showMessage(plain(title), plain(text), QSystemTrayIcon::Information);
    return true;
}

void CSysTray::removeIcon() {
    attachMouseSource(nullptr);
    if (icon_) {
        icon_->hide();
        delete icon_;
        icon_ = nullptr;
    }
}

void CSysTray::attachMouseSource(QWidget* source) {
    if (mouseSource_) {
        mouseSource_->removeEventFilter(this);
        claimedIconWindows().remove(mouseSource_.data());
    }
    mouseSource_ = source;
    if (source) {
        claimedIconWindows().insert(source);
        source->setMouseTracking(true); // moves without a pressed button are reported too
        source->installEventFilter(this);
        connect(source, &QObject::destroyed, this, [source] { claimedIconWindows().remove(source); });
    }
}

bool CSysTray::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mouseSource_.data()) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            if (const auto message = TrayMessages::messageForMouseEvent(
                    event->type(), static_cast<QMouseEvent*>(event)->button()))
                raiseForMessage(*message);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void CSysTray::onActivated(int reason) {
    if (mouseSource_)
        return; // the icon window's own mouse events say it more exactly
    TrayMessages::Activation activation = TrayMessages::Activation::Unknown;
    switch (static_cast<QSystemTrayIcon::ActivationReason>(reason)) {
    case QSystemTrayIcon::Trigger:
        activation = TrayMessages::Activation::Trigger;
        break;
    case QSystemTrayIcon::DoubleClick:
        activation = TrayMessages::Activation::DoubleClick;
        break;
    case QSystemTrayIcon::Context:
        activation = TrayMessages::Activation::Context;
        break;
    case QSystemTrayIcon::MiddleClick:
        activation = TrayMessages::Activation::MiddleClick;
        break;
    case QSystemTrayIcon::Unknown:
        break;
    }
    for (const int message : TrayMessages::messagesForActivation(activation))
        raiseForMessage(message);
}

void CSysTray::raiseForMessage(int message) {
    const auto event = TrayMessages::eventForMessage(message);
    if (!event)
        return;
    switch (event->event) {
    case TrayMessages::Event::MouseMove:
        emit MouseMove(kId);
        break;
    case TrayMessages::Event::MouseDown:
        emit MouseDown(event->button, kId);
        break;
    case TrayMessages::Event::MouseUp:
        emit MouseUp(event->button, kId);
        break;
    case TrayMessages::Event::MouseDblClick:
        emit MouseDblClick(event->button, kId);
        break;
    }
}
