/*
 * Tests the call list and its daily log file together with the dialogs they raise. Table-driven
 * cases check the static helpers for file names, time text and the number inside an entry. The
 * others build a CallList over a QListWidget and a CallLog in a temporary folder, then compare
 * rows, file bytes and what ScriptedDialogs recorded. The list is declared after the dialogs,
 * folder, widget and log, so it is destroyed before them. Log file cases call OpenCallLog before
 * AppendCallEntry; the menu cases put rows straight into the widget.
 */
#include "support/ScriptedDialogs.h"
#include "support/TestData.h"
#include "telephony/CallList.h"
#include "flatstore/CallLog.h"

#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A fixed day makes the file name 24-03-05.txt whatever day the tests run on.
const QDate kDay(2024, 3, 5);

// mkpath creates the missing parent too and accepts a folder that already exists, so a test may
// call this twice and get the same path.
QString logFolder(const QTemporaryDir& dir) {
    const QString folder = dir.filePath(u"Data/LogFiles"_qs);
    QDir().mkpath(folder);
    return folder;
}

QStringList items(const QListWidget& list) {
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << list.item(i)->text();
    return out;
}

// Checks the shape only: 9:05:07 and 23:59:59 match, while a time followed by AM or PM does not.
const QRegularExpression kTime(u"^\\d{1,2}:\\d{2}:\\d{2}$"_qs);

} // namespace

// Qt Test runs the private slots in order and feeds each slot the rows of its _data namesake. The
// class has no fields, so no state passes from one test to the next.
class TestCallLog : public QObject {
    Q_OBJECT
private slots:
    void fileName_data();
    void fileName();
    void timeText_data();
    void timeText();
    void secondStartSameDayReplaysAndAppends();
    void firstStartCreatesEmptyLog();
    void entryCannotSplitALine();
    void unreadableLog();
    void entryNumber_data();
    void entryNumber();
    void dialBack();
    void print();
    void earlierRecords();
    void rightButtonPopsUpTheMenu();
};

void TestCallLog::fileName_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("name");
    QTest::newRow("5 March 2024") << QDate(2024, 3, 5) << u"24-03-05.txt"_qs;
    // The name keeps the last two digits of the year: 1999 gives 99, and 2000 in the next row
    // gives 00 with its zeros kept.
    QTest::newRow("31 December 1999") << QDate(1999, 12, 31) << u"99-12-31.txt"_qs;
    QTest::newRow("1 January 2000") << QDate(2000, 1, 1) << u"00-01-01.txt"_qs;
}

void TestCallLog::fileName() {
    QFETCH(QDate, date);
    QFETCH(QString, name);
    QCOMPARE(CallLog::fileName(date), name);
    QCOMPARE(CallLog(u"/data/LogFiles"_qs, date).path(), u"/data/LogFiles/"_qs + name);
}

void TestCallLog::timeText_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");
    QTest::newRow("C morning") << QLocale::c() << QTime(9, 5, 7) << u"9:05:07"_qs;
    QTest::newRow("C midnight") << QLocale::c() << QTime(0, 0, 0) << u"0:00:00"_qs;
    QTest::newRow("C evening") << QLocale::c() << QTime(23, 59, 59) << u"23:59:59"_qs;
    // The hour's padding follows the locale: 09 here, but a bare 9 for the same time in the C
    // locale.
    QTest::newRow("Chinese has seconds")
        << QLocale(QLocale::Chinese, QLocale::China) << QTime(9, 5, 7) << u"09:05:07"_qs;
    QTest::newRow("US has seconds") << QLocale(QLocale::English, QLocale::UnitedStates) << QTime(21, 5, 7)
                                    << u"9:05:07\u202fPM"_qs;
}

void TestCallLog::timeText() {
    QFETCH(QLocale, locale);
    QFETCH(QTime, time);
    QFETCH(QString, text);
    QString got = CallLog::timeText(time, locale);
    got.replace(u' ', u'\u202f'); // CLDR versions differ in the blank before AM/PM
    // Both sides get the same narrow blank, so a row may be written with either kind.
    text.replace(u' ', u'\u202f');
    QCOMPARE(got, text);
}

void TestCallLog::secondStartSameDayReplaysAndAppends() {
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    const QString folder = logFolder(dir);
    // The third line holds Chinese text after its time, so replay must decode GBK and cannot rely
    // on the time ending the line.
    const QByteArray earlier = QByteArray("L-13800138000 9:00:01\r\nB-0105551234 9:10:00\r\n") +
                               TestData::gbk(u"L-UNKNOWN 9:20:00 张三\r\n"_qs);
    // The file has to exist before OpenCallLog, under the name that kDay gives, or there would be
    // nothing to replay.
    QVERIFY(TestData::writeFile(folder + u"/24-03-05.txt"_qs, earlier));
    QListWidget lstStatus;
    CallLog log(folder, kDay);
    CallList list(&lstStatus, log, folder);
    list.OpenCallLog();
    QCOMPARE(items(lstStatus), (QStringList{u"L-13800138000 9:00:01"_qs, u"B-0105551234 9:10:00"_qs,
                                            u"L-UNKNOWN 9:20:00 张三"_qs}));
    list.AppendCallEntry(u"L-5551234"_qs);
    QCOMPARE(lstStatus.count(), 4);
    const QString entry = lstStatus.item(3)->text();
    QVERIFY(entry.startsWith(u"L-5551234 "_qs));
    // The prefix "L-5551234 " is 10 characters long, so mid(10) leaves just the time. The clock's
    // value is unknown here, hence a pattern.
    QVERIFY2(kTime.match(entry.mid(10)).hasMatch(), qPrintable(entry));
    QCOMPARE(lstStatus.currentRow(), 3);
    QVERIFY(lstStatus.item(3)->isSelected());
    // On disk at once, after the earlier lines, while the log stays open.
    QCOMPARE(TestData::readFile(folder + u"/24-03-05.txt"_qs), earlier + entry.toLatin1() + "\r\n");
    QVERIFY(list.log().isOpen());
    QVERIFY(dialogs.messages.isEmpty());
}

void TestCallLog::firstStartCreatesEmptyLog() {
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    const QString folder = logFolder(dir);
    QListWidget lstStatus;
    CallLog log(folder, kDay);
    CallList list(&lstStatus, log, folder);
    list.OpenCallLog();
    QCOMPARE(lstStatus.count(), 0);
    QVERIFY(QFileInfo::exists(folder + u"/24-03-05.txt"_qs));
    QCOMPARE(TestData::readFile(folder + u"/24-03-05.txt"_qs), QByteArray());
    // A run past midnight goes on writing to the start day's file.
    list.AppendCallEntry(u"B-110"_qs);
    // Only the start is compared, because the current time follows the blank.
    QVERIFY(TestData::readFile(folder + u"/24-03-05.txt"_qs).startsWith("B-110 "));
}

void TestCallLog::entryCannotSplitALine() {
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    const QString folder = logFolder(dir);
    QListWidget lstStatus;
    CallLog log(folder, kDay);
    CallList list(&lstStatus, log, folder);
    list.OpenCallLog();
    list.AppendCallEntry(u"L-123\r\nB-999 1:00:00"_qs);
    const QByteArray bytes = TestData::readFile(folder + u"/24-03-05.txt"_qs);
    // The one line end left is the terminator of the entry itself. A break kept from the text
    // would make the next replay show a second call, B-999, that never took place.
    QCOMPARE(bytes.count("\r\n"), 1);
    QVERIFY(bytes.startsWith("L-123B-999 1:00:00 "));
}

void TestCallLog::unreadableLog() {
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    const QString folder = logFolder(dir);
    QDir().mkpath(folder + u"/24-03-05.txt"_qs); // a folder where the file should be
    QListWidget lstStatus;
    CallLog log(folder, kDay);
    CallList list(&lstStatus, log, folder);
    list.OpenCallLog();
    QCOMPARE(dialogs.messages.size(), 1);
    QVERIFY(dialogs.messages[0].text.contains(u"24-03-05.txt"_qs));
    QCOMPARE(dialogs.messages[0].icon, Dialogs::Icon::Stop);
    // Calls still reach the list; the failed log is reported once, not at every call.
    list.AppendCallEntry(u"L-1"_qs);
    list.AppendCallEntry(u"L-2"_qs);
    QCOMPARE(lstStatus.count(), 2);
    // Opening gave the first message, so the two appends together add just one.
    QCOMPARE(dialogs.messages.size(), 2);
    QVERIFY(dialogs.messages[1].text.startsWith(u"无法写入文件"_qs));
}

void TestCallLog::entryNumber_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("number");
    QTest::newRow("incoming") << u"L-13800138000 9:05:07"_qs << true << u"13800138000"_qs;
    QTest::newRow("dialled") << u"B-0105551234 10:00:00"_qs << true << u"0105551234"_qs;
    QTest::newRow("unknown") << u"L-UNKNOWN 1:00:00"_qs << true << u"UNKNOWN"_qs;
    // An empty number is still a valid entry: the result holds an empty string, unlike the rows
    // without a blank, which give no value at all.
    QTest::newRow("empty number") << u"L- 9:00:00"_qs << true << QString();
    // The blank is at index 1, inside the space of the two-character prefix, so the number must
    // come out empty and not run past the blank.
    QTest::newRow("short before blank") << u"X 1"_qs << true << QString();
    QTest::newRow("no blank") << u"L-13800138000"_qs << false << QString();
    QTest::newRow("nothing") << QString() << false << QString();
}

void TestCallLog::entryNumber() {
    QFETCH(QString, entry);
    QFETCH(bool, valid);
    QFETCH(QString, number);
    const auto got = CallList::entryNumber(entry);
    QCOMPARE(got.has_value(), valid);
    // Rows marked invalid have no value to dereference; their number column is not checked.
    if (got)
        QCOMPARE(*got, number);
}

void TestCallLog::dialBack() {
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    QListWidget lstStatus;
    CallLog log(logFolder(dir), kDay);
    CallList list(&lstStatus, log, logFolder(dir));
    QStringList dialled;
    QObject::connect(&list, &CallList::dialBackRequested, [&](const QString& number) { dialled << number; });
    lstStatus.addItems({u"B-0105551234 9:10:00"_qs, u"L-UNKNOWN 9:20:00"_qs});
    // Adding items selects none, so this click has no record to work on and must ask for one
    // without emitting the signal.
    list.mnuDialBack_Click();
    QCOMPARE(dialogs.messageTexts(), QStringList{u"请选择记录"_qs});
    QCOMPARE(dialogs.messages[0].icon, Dialogs::Icon::Stop);
    QVERIFY(dialled.isEmpty());
    lstStatus.setCurrentRow(0);
    list.mnuDialBack_Click();
    lstStatus.setCurrentRow(1);
    list.mnuDialBack_Click();
    // UNKNOWN is passed on as it stands; the list does not filter out entries without digits.
    QCOMPARE(dialled, (QStringList{u"0105551234"_qs, u"UNKNOWN"_qs}));
    QCOMPARE(dialogs.messages.size(), 1);
}

void TestCallLog::print() {
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    QListWidget lstStatus;
    CallLog log(logFolder(dir), kDay);
    CallList list(&lstStatus, log, logFolder(dir));
    list.mnuPrint_Click();
    QCOMPARE(dialogs.messageTexts(), QStringList{u"当前没有记录可以打印"_qs});
    QVERIFY(dialogs.printed.isEmpty());
    const QStringList lines{u"L-13800138000 9:00:01"_qs, u"B-0105551234 9:10:00"_qs};
    lstStatus.addItems(lines);
    list.mnuPrint_Click();
    QCOMPARE(dialogs.printed, QList<QStringList>{lines});
    QCOMPARE(dialogs.printedJobNames, QStringList{u"Velmora 来电与去电列表"_qs});
    // From here the scripted printing fails, and its error text must reach the user unchanged.
    dialogs.printError = u"没有可用的打印机"_qs;
    list.mnuPrint_Click();
    QCOMPARE(dialogs.messageTexts().last(), u"没有可用的打印机"_qs);
    QCOMPARE(dialogs.messages.last().icon, Dialogs::Icon::Stop);
}

void TestCallLog::earlierRecords() {
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    QListWidget lstStatus;
    const QString folder = logFolder(dir);
    CallLog log(folder, kDay);
    CallList list(&lstStatus, log, folder);
    list.mnuOldRecords_Click();
    QCOMPARE(dialogs.openedUrls, QList<QUrl>{QUrl::fromLocalFile(folder)});
}

void TestCallLog::rightButtonPopsUpTheMenu() {
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    QListWidget lstStatus;
    CallLog log(logFolder(dir), kDay);
    CallList list(&lstStatus, log, logFolder(dir));
    lstStatus.addItems({u"L-1 1:00:00"_qs, u"L-2 1:00:01"_qs});
    lstStatus.resize(200, 200);
    lstStatus.show();
    // Item rectangles and mouse events are dependable only once the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&lstStatus));
    QMenu* menu = list.mnuCallList();
    QStringList texts;
    QStringList names;
    for (QAction* a : menu->actions()) {
        texts << (a->isSeparator() ? u"-"_qs : a->text());
        names << a->objectName();
    }
    QCOMPARE(texts, (QStringList{u"回拨"_qs, u"-"_qs, u"打印列表"_qs, u"以往记录"_qs}));
    QCOMPARE(names.at(0), u"mnuDialBack"_qs);
    QCOMPARE(names.at(2), u"mnuPrint"_qs);
    QCOMPARE(names.at(3), u"mnuOldRecords"_qs);
    // Row 1 is made current first, so that the right press on row 0 would show up as a change if
    // it moved the selection.
    const QPoint onSecond = lstStatus.visualItemRect(lstStatus.item(1)).center();
    QTest::mouseClick(lstStatus.viewport(), Qt::LeftButton, {}, onSecond);
    QVERIFY(!menu->isVisible());
    const QPoint onFirst = lstStatus.visualItemRect(lstStatus.item(0)).center();
    QTest::mousePress(lstStatus.viewport(), Qt::RightButton, {}, onFirst);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(lstStatus.currentRow(), 1); // the right button leaves the selection alone
    // An open popup grabs the mouse, so it is closed before the widgets go.
    menu->hide();
}

// Supplies main with the QApplication that the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestCallLog)
#include "test_calllog.moc"
