/*
 * Checks how one customer's calls are picked out of the daily call logs, first at the log reader
 * and the matcher, then through the command line and the main window. Each test starts from a new
 * temporary data folder holding the customer book and the files of kLogs, with area code 010 in
 * the settings. The six lines of kZhangCalls are expected from the matcher, the command and the
 * window alike, so the three must agree on matching, order and wording. A changed log line
 * therefore needs the expected list and the counts changed with it.
 */
#include "support/CallerBook.h"
#include "support/MainWindowControls.h"
#include "support/ScriptedDialogs.h"
#include "support/TestData.h"

#include "app/CallerDisplay.h"
#include "app/FrmMain.h"
#include "cli/CustomerFileCommands.h"
#include "contacts/RecordPanel.h"
#include "core/Cp936.h"
#include "core/Settings.h"
#include "flatstore/CallLog.h"
#include "telephony/CallHistoryCommands.h"
#include "telephony/CustomerCalls.h"
#include "telephony/DialButtons.h"
#include "telephony/FrmCallHistory.h"
#include "telephony/TelephonySettings.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Logs of three days as a desk writes them (code page 936, CR LF), with the numbers of 张三
// (01065881234, 13812345678) in several spellings among other callers'. The run of 4 March
// went on past midnight: its last calls carry the 4th.
const QList<std::pair<QString, QStringList>> kLogs{
    {u"24-03-04.txt"_qs,
     {u"L-01065881234 9:15:02"_qs, u"L-02150501234 9:20:00"_qs, u"B-13812345678 23:58:10"_qs,
      u"L-1795113812345678 0:15:40"_qs}},
    {u"24-03-05.txt"_qs, {u"L-UNKNOWN 8:00:00"_qs, u"B-013812345678 8:30:00"_qs, u"L-65881234 11:00:00"_qs}},
    {u"24-03-07.txt"_qs, {u"L-+8613812345678 下午 2:05:09"_qs, u"B-0571-88889999 15:00:00"_qs}},
    // Not a day's log: left alone.
    {u"notes.txt"_qs, {u"L-01065881234 1:00:00"_qs}},
    {u"24-13-40.txt"_qs, {u"L-01065881234 1:00:00"_qs}},
};

// What "通话记录" and velmora-cli calls show for 张三, own area code 010: newest first.
const QStringList kZhangCalls{
    u"2024-03-07  下午 2:05:09  来电  +8613812345678"_qs,
    u"2024-03-05  11:00:00  来电  65881234"_qs,
    u"2024-03-05  8:30:00  去电  013812345678"_qs,
    u"2024-03-04  0:15:40  来电  1795113812345678"_qs,
    u"2024-03-04  23:58:10  去电  13812345678"_qs,
    u"2024-03-04  9:15:02  来电  01065881234"_qs,
};

// CR LF stands between the lines and after the last one too, so each file ends with a complete
// line. Stops with false at the first file that can't be written.
bool writeLogs(const DataDir& data) {
    QDir().mkpath(data.logFiles());
    for (const auto& [name, lines] : kLogs)
        if (!TestData::writeFile(data.logFiles() + u'/' + name, Cp936::encode(lines.join(u"\r\n"_qs) + u"\r\n"_qs)))
            return false;
    return true;
}

// Rebuilds each row as a call and formats it with the same lineText as the other tests, so the
// window can be compared with kZhangCalls. Any direction other than 来电 counts as outgoing.
QStringList shown(const QTreeWidget& view) {
    QStringList out;
    for (int i = 0; i < view.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = view.topLevelItem(i);
        out.append(CustomerCalls::lineText({QDate::fromString(item->text(0), Qt::ISODate), item->text(1),
                                            item->text(2) == u"来电"_qs, item->text(3), item->text(4)}));
    }
    return out;
}

} // namespace

class TestCustomerCalls : public QObject {
    Q_OBJECT
private slots:
    // The folder must exist before data() is used, since data() takes its path from tmp_. A failed
    // check here makes Qt Test skip the test function.
    void init() {
        TestData::resetUserHomes();
        tmp_ = std::make_unique<QTemporaryDir>();
        QVERIFY(CallerBook::write(data()));
        QVERIFY(writeLogs(data()));
        // The program's and the command line's own area code.
        for (const Settings& settings : {Settings(), Settings(u"velmora"_qs)})
            QVERIFY(settings.SaveSetting(TelephonySettings::kAreaCode, u"010"_qs, TelephonySettings::kGroup));
    }
    void cleanup() { tmp_.reset(); }
    void everyDaysLogIsRead();
    void callsOfACustomer();
    void commandLine();
    void windowListsAndDialsBack();

private:
    DataDir data() const { return DataDir(tmp_->filePath(u"Data"_qs)); }
    std::unique_ptr<QTemporaryDir> tmp_;
};

// Nine calls are 4 + 3 + 2 from the three valid days; notes.txt and 24-13-40.txt, which has no
// month 13, add nothing. The reader gives the oldest day first and keeps each entry as written.
void TestCustomerCalls::everyDaysLogIsRead() {
    const CallLog log(data().logFiles(), QDate(2024, 3, 7));
    const CallLogStore::History history = log.everyCall();
    QVERIFY(history.ok);
    QCOMPARE(history.calls.size(), 9);
    QCOMPARE(history.calls.first().day, QDate(2024, 3, 4));
    QCOMPARE(history.calls.first().entry, u"L-01065881234 9:15:02"_qs);
    QCOMPARE(history.calls.last().day, QDate(2024, 3, 7));
    // Two-digit years fall in either century: 99 is 1999, 24 is 2024. The extension may be in
    // capitals, but the whole name has to fit.
    QCOMPARE(CallLog::dayOfFile(u"99-12-31.txt"_qs), QDate(1999, 12, 31));
    QCOMPARE(CallLog::dayOfFile(u"24-03-05.TXT"_qs), QDate(2024, 3, 5));
    QVERIFY(!CallLog::dayOfFile(u"24-03-05.txt.bak"_qs).isValid());
}

// Of the nine calls, 02150501234, UNKNOWN and 0571-88889999 belong to others. The remaining six
// match despite dashes and spaces, a leading 0, +86 or 17951; 65881234 matches only once 010 is
// put before it.
void TestCustomerCalls::callsOfACustomer() {
    const CallLogStore::History history = CallLog(data().logFiles(), QDate(2024, 3, 7)).everyCall();
    QStringList lines;
    for (const CustomerCalls::Call& call :
         CustomerCalls::find(history.calls, {u"010-6588 1234"_qs, u"13812345678"_qs, QString(), u"  "_qs}, u"010"_qs))
        lines.append(CustomerCalls::lineText(call));
    // Newest first means the log's order reversed, not sorted by time: 0:15:40 stands above
    // 23:58:10 because it was written later into the same file.
    QCOMPARE(lines, kZhangCalls);
    // Without the own area code the local number is nobody's; without numbers nothing is found.
    QCOMPARE(CustomerCalls::find(history.calls, {u"01065881234"_qs}, QString()).size(), 1);
    QVERIFY(CustomerCalls::find(history.calls, {QString(), u" "_qs}, u"010"_qs).isEmpty());
    // The log does hold L-UNKNOWN, but that word is no number, so it must not tie a customer to
    // withheld calls.
    QVERIFY(CustomerCalls::find(history.calls, {u"UNKNOWN"_qs}, u"010"_qs).isEmpty());
}

void TestCustomerCalls::commandLine() {
    QString o, e;
    QTextStream out(&o), err(&e);
    QCOMPARE(CustomerFileCommands::runCalls(data(), {u"张三"_qs}, out, err), 0);
    out.flush();
    QCOMPARE(o, kZhangCalls.join(u'\n') + u'\n');
    // The stream keeps appending to this string; without emptying it, the check after the run for
    // 王五 would see the first run's lines.
    o.clear();
    QCOMPARE(CustomerFileCommands::runCalls(data(), {u"王五"_qs}, out, err), 1);
    out.flush();
    QVERIFY(o.isEmpty());
    // A path that was never created: the command has to answer 2 and must not create the folder
    // while looking.
    const DataDir missing(tmp_->filePath(u"None"_qs));
    QCOMPARE(CustomerFileCommands::runCalls(missing, {u"张三"_qs}, out, err), 2);
    QVERIFY(!QFileInfo::exists(missing.root()));
}

// The customer menu's "通话记录" on the customer the panel shows; a double click dials back
// as the call list's "回拨" does (here: no line, so the number is logged and refused a line).
void TestCustomerCalls::windowListsAndDialsBack() {
    ScriptedDialogs dialogs;
    FrmMain w(data());
    QVERIFY(w.Form_Load());
    QAction* item = controls(w).mnuCustomer->findChild<QAction*>(u"mnuCallHistory"_qs);
    QVERIFY(item);
    QCOMPARE(item->text(), u"通话记录"_qs);
    QVERIFY(item->isEnabled());
    // Nobody shown: the user is told to pick a customer.
    item->trigger();
    QCOMPARE(dialogs.messageTexts(), QStringList{CallHistoryCommands::noCustomerText()});
    QVERIFY(!w.findChild<FrmCallHistory*>());

    QVERIFY(w.callerDisplay()->showCaller(u"01065881234"_qs));
    QCOMPARE(controls(w).panel->box(kName)->text(), u"张三"_qs);
    item->trigger();
    auto* window = w.findChild<FrmCallHistory*>();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), u"通话记录 - 张三"_qs);
    QCOMPARE(shown(*window->callsView()), kZhangCalls);
    QVERIFY(window->findChild<QLabel*>(u"lblNote"_qs)->text().contains(u"午夜之后的通话记在前一天"_qs));

    // Counted here because showing the caller may already have added rows; the new row is then the
    // one at index before.
    const int before = controls(w).lstStatus->count();
    // Index 1 is the second row, the call from 65881234 on 5 March. Its number goes into the phone
    // box as logged, without the area code.
    QTreeWidgetItem* first = window->callsView()->topLevelItem(1);
    emit window->callsView()->itemDoubleClicked(first, 0);
    QCOMPARE(controls(w).panel->box(kPhone)->text(), u"65881234"_qs);
    QCOMPARE(controls(w).lstStatus->count(), before + 1);
    QVERIFY(controls(w).lstStatus->item(before)->text().startsWith(u"B-65881234 "_qs));
    QCOMPARE(dialogs.messageTexts().last(), DialButtons::noVoiceLineText());
    w.close();
}

QTEST_MAIN(TestCustomerCalls)
#include "test_customercalls.moc"
