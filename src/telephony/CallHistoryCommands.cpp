/*
 * Looks up the calls of the customer in the record panel and shows them in a window that is reused
 * while it stays open. A click reads the four number boxes and stops with a message when all are
 * blank. Otherwise it loads the whole log, filters it by those numbers and hands the calls to the
 * window along with the log's error text.
 */
#include "telephony/CallHistoryCommands.h"

#include "contacts/RecordPanel.h"
#include "core/TextUtil.h"
#include "gui/Dialogs.h"
#include "store/CallLogStore.h"
#include "telephony/CustomerCalls.h"
#include "telephony/FrmCallHistory.h"

#include <QAction>
#include <QLineEdit>
#include <algorithm>

CallHistoryCommands::CallHistoryCommands(RecordPanel& panel, CallLogStore& log, QAction* mnuCallHistory,
                                         AreaCode ownAreaCode, QObject* parent)
    : QObject(parent), panel_(panel), log_(log), ownAreaCode_(std::move(ownAreaCode)) {
    connect(mnuCallHistory, &QAction::triggered, this, &CallHistoryCommands::mnuCallHistory_Click);
    mnuCallHistory->setEnabled(true);
}

FrmCallHistory* CallHistoryCommands::window() const {
    return window_;
}

QString CallHistoryCommands::noCustomerText() {
    return QStringLiteral("请先在客户列表中选择一位有电话号码的客户");
}

void CallHistoryCommands::mnuCallHistory_Click() {
    QStringList numbers;
    for (const int field : {kPhone, kCellPhone, kFax, kHomePhone})
        numbers.append(panel_.box(field)->text());
    if (std::all_of(numbers.cbegin(), numbers.cend(), [](const QString& n) { return TextUtil::TrimBlanks(n).isEmpty(); })) {
        Dialogs::instance().message(panel_.window(), noCustomerText(), Dialogs::Icon::Information);
        return;
    }
    const CallLogStore::History history = log_.everyCall();
    if (!window_) {
        window_ = new FrmCallHistory(panel_.window());
        // Closing deletes the window and the QPointer then reads null, so the next click builds
        // and connects a new one.
        window_->setAttribute(Qt::WA_DeleteOnClose);
        connect(window_, &FrmCallHistory::dialBackRequested, this, &CallHistoryCommands::dialBackRequested);
    }
    const QString name = TextUtil::TrimBlanks(panel_.box(kName)->text());
    // An unnamed customer is labelled with the joined numbers. The area code is asked for at each
    // click, and an unset callback counts as no code.
    window_->showCalls(name.isEmpty() ? TextUtil::TrimBlanks(numbers.join(u' ')) : name,
                       CustomerCalls::find(history.calls, numbers, ownAreaCode_ ? ownAreaCode_() : QString()),
                       history.error);
    window_->show();
    window_->raise();
    window_->activateWindow();
}
