#pragma once

#include "app/AppLayer.h"
#include "telephony/CallerIndex.h"
#include "telephony/IncomingCaller.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class CSysTray;
class ContactCommands;
class QWidget;

// Shows who is calling: the caller's record in the record panel with reminders and history, or
// the panel prepared for a new contact with the number filled in. While the main window is
// out of sight (hidden in the notification area or minimised) a desktop notice names the
// caller too.
//
// A call never touches a panel that holds an edit (adding, modifying, search entry): the caller
// is named in a notice, and shown when the user clicks the notice or the call's entry in the
// call list once the edit is saved or cancelled. A new-contact form a caller prepared and
// nobody has typed into holds nothing to lose: the next caller takes its place.
class CallerDisplay : public QObject {
    Q_OBJECT
public:
    // Shows a desktop notice; the default hands it to the notification-area icon.
    using Notifier = std::function<void(const QString& title, const QString& text)>;

    // A click on the icon's notice shows the caller it held back.
    CallerDisplay(ContactCommands& contacts, QWidget* window, CSysTray* tray = nullptr);

    void IdentifyCaller(const IncomingCaller& caller);
    // The caller of a call the user picked (its call-list entry): shown as a call shows it,
    // unless the panel holds an edit; false then, and nothing changes.
    bool showCaller(const QString& number);
    // The user clicked the notice: the caller it held back is shown, once the panel is free.
    void noticeClicked();

    // True while a call must leave the panel alone.
    bool panelHoldsEdit() const;

    void setNotifier(Notifier notifier) { notifier_ = std::move(notifier); }

    static QString noticeTitle();
    // The matched contact's name and company above the number; the number alone otherwise.
    static QString noticeText(const QString& number, const QStringList* cells);
    // A caller not in the book: the name the line sent above the number, and where the number is
    // from below it, each when known.
    static QString unknownCallerText(const QString& number, const QString& lineName, const QString& place);
    // What an entry of the call list tells about its number: the contact's name, or for a
    // caller not in the book where the number is from; empty when nothing is known.
    QString entryTip(const QString& number) const;
    // Added to the notice of a caller held back by an edit.
    static QString heldBackText();

private:
    struct Caller {
        std::optional<QStringList> cells; // the matching row, as the list shows it
        int tableRow = 0;
        bool mobile = false;
    };
    Caller lookUp(const QString& number) const;
    void show(const QString& number, const Caller& caller);
    void prepareNewContact(const QString& number, const Caller& caller);
    bool windowOutOfSight() const;

    ContactCommands& contacts_;
    // Callers are looked up far more often than the book changes.
    mutable CallerIndex index_;
    QWidget* window_;
    Notifier notifier_;
    QStringList prepared_; // the panel as the last caller without a match left it
    QString heldBack_;     // the caller of the last notice, when an edit held it back
    // The names the lines sent this run, by number: a caller shown again from the call list
    // comes with it.
    QHash<QString, QString> lineNames_;
};
