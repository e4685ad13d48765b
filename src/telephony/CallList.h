#pragma once

#include "store/CallLogStore.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QAction;
class QListWidget;
class QMenu;
class QWidget;

// The call list lstStatus on the main window and the day's call log behind it: the log's
// replay at start, the entries of incoming and dialled numbers, and the list's pop-up menu
// "CallList" (dial back, print the list, earlier records).
class CallList : public QObject {
    Q_OBJECT
public:
    // The list is the main window's; the day's calls go to log. The earlier days' logs are in
    // logFolder, which "以往记录" opens.
    CallList(QListWidget* lstStatus, CallLogStore& log, const QString& logFolder, QObject* parent = nullptr);
    ~CallList() override;

    CallLogStore& log() { return log_; }
    QListWidget* lstStatus() const { return lstStatus_; }
    // The pop-up menu mnuCallList with mnuDialBack, mnuPrint and mnuOldRecords.
    QMenu* mnuCallList() const { return mnuCallList_; }
    // Takes the window's own "CallList" menu and items instead of the list's (they are enabled).
    void useMenu(QMenu* menu, QAction* dialBack, QAction* print, QAction* oldRecords);

    // Replays the day's log into the list, lets pending events run, and keeps the log open for
    // appending; the log is created when missing.
    void OpenCallLog();
    // Adds text, a blank and the time as the last item (selected) and as a line of the log.
    void AppendCallEntry(const QString& text);
    void CloseCallLog();

    // Menu handlers.
    void mnuDialBack_Click();
    void mnuPrint_Click();
    void mnuOldRecords_Click();

    // What an entry's tool tip tells about its number (who it is, where it is from); asked
    // when the mouse rests on the entry, never while the list is filled.
    using EntryTip = std::function<QString(const QString& number)>;
    void setEntryTip(EntryTip tip) { entryTip_ = std::move(tip); }
    // The tool tip of entry row: EntryTip of its number, for the entries of both kinds.
    QString entryTipText(int row) const;

    // The number of a call entry ("L-" or "B-", the number, a blank, the time): the text before
    // the first blank without its first two characters; nullopt when there is no blank.
    static std::optional<QString> entryNumber(const QString& entry);

signals:
    // Dial back on the selected entry's number: the main window puts it into Phone_Text and
    // clicks cmdDialPhone.
    void dialBackRequested(const QString& number);
    // The user clicked the entry of an incoming call ("L-"): its caller is to be shown.
    void callerEntryClicked(const QString& number);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window() const;
    void reportWriteFailure(const QString& error);

    QListWidget* lstStatus_;
    // Kept from construction: the filter still sees the viewport's last events while the list is
    // destroyed, when the list itself can no longer be asked for it.
    QWidget* listViewport_ = nullptr;
    QString logFolder_;
    CallLogStore& log_;
    QMenu* mnuCallList_;
    QMenu* ownMenu_; // the list's own menu until the window gives its own
    bool writeFailureShown_ = false;
    EntryTip entryTip_;
};
