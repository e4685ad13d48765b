#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class CallLogStore;
class FrmCallHistory;
class QAction;
class RecordPanel;

// The customer menu's "通话记录": the calls of the customer the record panel shows, from every
// day's call log (on a shared book every desk's), in a window of their own.
class CallHistoryCommands : public QObject {
    Q_OBJECT
public:
    using AreaCode = std::function<QString()>;
    CallHistoryCommands(RecordPanel& panel, CallLogStore& log, QAction* mnuCallHistory, AreaCode ownAreaCode,
                        QObject* parent = nullptr);

    void mnuCallHistory_Click();
    // The window, once the menu item has opened it.
    FrmCallHistory* window() const;

    static QString noCustomerText();

signals:
    void dialBackRequested(const QString& number);

private:
    RecordPanel& panel_;
    CallLogStore& log_;
    AreaCode ownAreaCode_;
    QPointer<FrmCallHistory> window_;
};
