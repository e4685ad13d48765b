#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

// A desk's link to a shared book's server while the program runs: through it the other desks'
// changes arrive. When the server goes away the desk goes on with what it has loaded and the link
// keeps trying to come back by itself.
class SharedBookLink : public QObject {
    Q_OBJECT
public:
    enum class State { Connected, Away };

    using QObject::QObject;

    virtual State state() const = 0;
    // Since when the link is in its state.
    virtual QDateTime since() const = 0;
    // "共享资料库 HOST/DB" as messages name the server.
    virtual QString serverName() const = 0;
    // Why the server is away (empty while connected).
    virtual QString problem() const = 0;

    // The state in the user's words, for the shared-book settings window.
    QString stateText() const {
        const QString time = since().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (state() == State::Connected)
            return QStringLiteral("已连接%1（自 %2 起），其他电脑的更改会即时显示。").arg(serverName(), time);
        return QStringLiteral("自 %1 起无法连接%2，本机暂时离线工作：列表仍可查看，来电仍可识别，"
                              "但更改无法保存。程序正在自动重新连接。")
            .arg(time, serverName());
    }

    // The desktop notice when the state changes.
    QString noticeText() const {
        if (state() == State::Connected)
            return QStringLiteral("已重新连接%1，其他电脑所做的更改已同步到本机。").arg(serverName());
        return QStringLiteral("无法连接%1，本机暂时离线工作：列表仍可查看，来电仍可识别，但更改无法保存。"
                              "程序正在自动重新连接。")
            .arg(serverName());
    }

signals:
    void stateChanged(SharedBookLink::State state);
};
