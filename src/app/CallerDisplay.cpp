#include "app/CallerDisplay.h"

#include "core/Settings.h"
#include "core/TextUtil.h"
#include "contacts/ContactCommands.h"
#include "contacts/ContactEditing.h"
#include "contacts/ContactView.h"
#include "store/ContactRecord.h"
#include "contacts/RecordPanel.h"
#include "desktop/CSysTray.h"
#include "telephony/CallerMatch.h"
#include "telephony/PhoneNumbers.h"
#include "telephony/TelephonySettings.h"

#include <QLineEdit>
#include <QWidget>

CallerDisplay::CallerDisplay(ContactCommands& contacts, QWidget* window, CSysTray* tray)
    : QObject(window), contacts_(contacts), index_(contacts.store()), window_(window) {
    setObjectName(QStringLiteral("callerDisplay"));
    if (tray) {
        notifier_ = [tray](const QString& title, const QString& text) { tray->showMessage(title, text); };
        connect(tray, &CSysTray::messageClicked, this, &CallerDisplay::noticeClicked);
    }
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

QString CallerDisplay::unknownCallerText(const QString& number, const QString& lineName, const QString& place) {
    QStringList lines;
    if (!lineName.isEmpty())
        lines.append(lineName);
    if (!number.isEmpty())
        lines.append(number);
    if (!place.isEmpty())
        lines.append(place);
    return lines.join(u'\n');
}

QString CallerDisplay::entryTip(const QString& number) const {
    const Caller caller = lookUp(number);
    if (caller.cells)
        return TextUtil::TrimBlanks(caller.cells->value(kName));
    if (number.isEmpty() || number == u"UNKNOWN")
        return QString();
    return unknownCallerText(QString(), lineNames_.value(number), PhoneNumbers::placeText(number));
}

QString CallerDisplay::heldBackText() {
    return QStringLiteral(
        "正在编辑的资料没有被改动；保存或取消后，单击此通知或来电列表中的这一项即可显示来电者。");
}

bool CallerDisplay::windowOutOfSight() const {
    return !window_->isVisible() || window_->isMinimized();
}

bool CallerDisplay::panelHoldsEdit() const {
    const ContactEditing::Activity activity = contacts_.editing().activity();
    if (activity == ContactEditing::Activity::Browsing)
        return false;
    return !(activity == ContactEditing::Activity::Adding && !prepared_.isEmpty() &&
             contacts_.panel().texts() == prepared_);
}

CallerDisplay::Caller CallerDisplay::lookUp(const QString& number) const {
    // The first contact of the list that matches, as the list shows them and in its order.
    const CallerIndex::Found found = index_.find(number, TelephonySettings::areaCode(Settings()));
    Caller caller;
    caller.mobile = found.numberClass == NumberClass::Mobile;
    if (found.id) {
        caller.tableRow = found.id;
        caller.cells = contacts_.store().listRow(found.id);
    }
    return caller;
}

void CallerDisplay::show(const QString& number, const Caller& caller) {
    ContactEditing& editing = contacts_.editing();
    if (caller.cells) {
        // Only an untouched form of an earlier caller can be open here: it goes, so that Save
        // cannot store this customer again as a new contact.
        if (editing.activity() != ContactEditing::Activity::Browsing)
            editing.cmdCancel_Click();
        prepared_.clear();
        // The lock state, EditMode and the list's selection stay as they are.
        contacts_.view().showCustomer(*caller.cells, caller.tableRow);
        return;
    }
    prepareNewContact(number, caller);
}

void CallerDisplay::prepareNewContact(const QString& number, const Caller& caller) {
    contacts_.editing().startAdding(window_->isVisible());
    contacts_.panel().box(caller.mobile ? kCellPhone : kPhone)->setText(number);
    // The name the line sent is a start for the contact's name; the user may write over it.
    if (const QString name = lineNames_.value(number); !name.isEmpty())
        contacts_.panel().box(kName)->setText(name);
    prepared_ = contacts_.panel().texts();
}

void CallerDisplay::IdentifyCaller(const IncomingCaller& call) {
    const QString& number = call.number;
    if (!call.name.isEmpty())
        lineNames_.insert(number, call.name);
    else
        lineNames_.remove(number);
    const Caller caller = lookUp(number);
    const bool held = panelHoldsEdit();
    if (!held)
        show(number, caller);
    if (!held && !windowOutOfSight())
        return;
    if (notifier_) {
        // Where an unknown number is from is looked up only now, after the panel is filled.
        QString text = caller.cells ? noticeText(number, &*caller.cells)
                                    : unknownCallerText(number, call.name, PhoneNumbers::placeText(number));
        if (held)
            text += u'\n' + heldBackText();
        notifier_(noticeTitle(), text);
    }
    // The notice now on the desktop is this caller's.
    heldBack_ = held ? number : QString();
}

bool CallerDisplay::showCaller(const QString& number) {
    if (panelHoldsEdit())
        return false;
    show(number, lookUp(number));
    if (number == heldBack_)
        heldBack_.clear();
    return true;
}

void CallerDisplay::noticeClicked() {
    if (!heldBack_.isEmpty())
        showCaller(heldBack_);
}
