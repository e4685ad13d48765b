#include "app/CallerDisplay.h"

#include "core/Settings.h"
#include "core/TextUtil.h"
#include "contacts/ContactCommands.h"
#include "contacts/ContactEditing.h"
#include "contacts/ContactRecord.h"
#include "contacts/RecordPanel.h"
#include "desktop/CSysTray.h"
#include "telephony/CallerMatch.h"
#include "telephony/TelephonySettings.h"

#include <QLineEdit>
#include <QWidget>

CallerDisplay::CallerDisplay(ContactCommands& contacts, QWidget* window, CSysTray* tray)
    : QObject(window), contacts_(contacts), window_(window) {
    setObjectName(QStringLiteral("callerDisplay"));
    if (tray)
        notifier_ = [tray](const QString& title, const QString& text) { tray->showMessage(title, text); };
}

QString CallerDisplay::noticeTitle() {
    return QStringLiteral("Velmora 来电");
}

QString CallerDisplay::noticeText(const QString& number, const QStringList* cells) {
    if (!cells)
        return number;
    QString who = TextUtil::TrimBlanks(cells->value(kName));
    const QString company = TextUtil::TrimBlanks(cells->value(kCompany));
    if (!company.isEmpty())
        who += (who.isEmpty() ? QString() : QStringLiteral("　")) + company;
    return who.isEmpty() ? number : who + u'\n' + number;
}

bool CallerDisplay::windowOutOfSight() const {
    return !window_->isVisible() || window_->isMinimized();
}

void CallerDisplay::IdentifyCaller(const QString& number) {
    // The contacts as the list shows them and in its order: the first match is the first row
    // of the list that matches.
    const ContactBook& book = contacts_.book();
    const QList<int> listed = book.listedRows();
    const QList<QStringList> rows = book.listRows();
    const CallerMatch match = MatchCaller(number, rows, TelephonySettings::areaCode(Settings()));

    if (match.row) {
        // The lock state, EditMode and the list's selection stay as they are.
        contacts_.showCustomer(rows[*match.row], listed[*match.row]);
    } else {
        contacts_.editing().startAdding(window_->isVisible());
        const int box = match.numberClass == NumberClass::Mobile ? kCellPhone : kPhone;
        contacts_.panel().box(box)->setText(number);
    }

    if (notifier_ && windowOutOfSight())
        notifier_(noticeTitle(), noticeText(number, match.row ? &rows[*match.row] : nullptr));
}
