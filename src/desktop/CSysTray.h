#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>

class QSystemTrayIcon;
class QWidget;

// One icon with a tool tip in the desktop's notification area, and the mouse activity on it as
// the events MouseMove, MouseDown, MouseUp and MouseDblClick (button 1 left, 2 right; the
// middle button gives none). Id is the icon's identifier, always 0.
class CSysTray : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool InTray READ inTray WRITE setInTray)
    Q_PROPERTY(QIcon TrayIcon READ trayIcon WRITE setTrayIcon)
    Q_PROPERTY(QString TrayTip READ trayTip WRITE setTrayTip)
public:
    // The tool tip and its terminating NUL fit in 64 bytes of code page 936.
    static constexpr int kTipBytes = 63;

    explicit CSysTray(QObject* parent = nullptr);
    ~CSysTray() override;

    bool inTray() const { return inTray_; }
    QIcon trayIcon() const { return trayIcon_; }
    QString trayTip() const { return trayTip_; }

    // Adds the icon (true) or takes it out (false); the value it already has does nothing.
    void setInTray(bool inTray);
    // A null icon is ignored: the previous icon stays.
    void setTrayIcon(const QIcon& icon);
    // An empty tip clears the shown one.
    void setTrayTip(const QString& tip);

    // True between adding the icon and taking it out.
    bool isAdded() const { return added_; }
    // The tip as the notification area shows it (cut to kTipBytes).
    QString shownTip() const;
    // The icon in the notification area; null while not added.
    QSystemTrayIcon* systemTrayIcon() const { return icon_; }

    // Delivers the mouse events a widget receives as the icon's. The notification area's own
    // icon window is attached when the icon is added; tests attach a stand-in.
    void attachMouseSource(QWidget* source);

    static QString defaultTip();

    // A desktop notice from the icon. Shown only while the icon sits in a real notification
    // area whose desktop shows notices; false when nothing was shown.
    bool showMessage(const QString& title, const QString& text);

signals:
    // The user clicked the notice.
    void messageClicked();
    void MouseMove(int Id);
    void MouseDown(int Button, int Id);
    void MouseUp(int Button, int Id);
    void MouseDblClick(int Button, int Id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addIcon();
    void removeIcon();
    void raiseForMessage(int message);
    void onActivated(int reason);

    static constexpr int kId = 0;

    bool inTray_ = false;
    QIcon trayIcon_;
    QString trayTip_;
    bool added_ = false;
    QSystemTrayIcon* icon_ = nullptr;
    QPointer<QWidget> mouseSource_;
};
