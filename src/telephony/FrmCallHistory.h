#pragma once

#include "telephony/CustomerCalls.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// "通话记录": every call to and from one customer's numbers, newest first. A double click dials
// the call's number back, as the call list's "回拨" does.
class FrmCallHistory : public QDialog {
    Q_OBJECT
public:
    explicit FrmCallHistory(QWidget* owner);

    // customer: the name the window is titled with. problem: what could not be read, or empty.
    void showCalls(const QString& customer, const QList<CustomerCalls::Call>& calls, const QString& problem);
    QTreeWidget* callsView() const { return lvCalls_; }
    // The note under the list: where the day and the time of a call come from.
    static QString noteText();

signals:
    void dialBackRequested(const QString& number);

private:
    void lvCalls_DoubleClick(QTreeWidgetItem* item);

    QTreeWidget* lvCalls_;
    QLabel* lblNote_;
    QLabel* lblProblem_;
    QPushButton* cmdExit_;
};
