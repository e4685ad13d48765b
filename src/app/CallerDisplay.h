#pragma once

#include "app/AppLayer.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class CSysTray;
class ContactCommands;
class QWidget;

// Shows who is calling: the caller's record in the record panel with reminders and history, or
// the panel prepared for a new contact with the number filled in. While the main window is
// out of sight (hidden in the notification area or minimised) a desktop notice names the
// caller too.
class CallerDisplay : public QObject {
    Q_OBJECT
public:
    // Shows a desktop notice; the default hands it to the notification-area icon.
    using Notifier = std::function<void(const QString& title, const QString& text)>;

    CallerDisplay(ContactCommands& contacts, QWidget* window, CSysTray* tray = nullptr);

    void IdentifyCaller(const QString& number);

    void setNotifier(Notifier notifier) { notifier_ = std::move(notifier); }

    static QString noticeTitle();
    // The matched contact's name and company above the number; the number alone otherwise.
    static QString noticeText(const QString& number, const QStringList* cells);

private:
    bool windowOutOfSight() const;

    ContactCommands& contacts_;
    QWidget* window_;
    Notifier notifier_;
};
