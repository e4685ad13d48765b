/*
 * Drives the postcode and area code window as a user would: it types a query, presses Enter or
 * clicks the search button, then reads the result box back as lines. The first line is always the
 * header, so the expected line counts are one higher than the number of rows found. Scripted
 * dialogs record the messages, which lets the refusal test inspect both the message and the window
 * behind it. The last test opens the window modally and examines it from a timer.
 */
#include "directory/FrmZipCode.h"
#include "support/ScriptedDialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

namespace {

// An empty result still gives one line, the header. The counts used below assume that no line
// break follows the last row, since split would turn it into an extra empty line.
QStringList outputLines(FrmZipCode& window) {
    return window.resultBox()->toPlainText().split(u'\n');
}

} // namespace

class TestFrmZipCode : public QObject {
    Q_OBJECT
private slots:
    void controls();
    void enterRunsSearch_data();
    void enterRunsSearch();
    void everyRowReachable();
    void refusal();
    void modalAndCentredOnOwner();
};

// The controls are found by object name, so renaming one in the window breaks this test and the
// ones that click cmdSearch.
void TestFrmZipCode::controls() {
    FrmZipCode window;
    QCOMPARE(window.objectName(), u"frmZipCode"_qs);
    QCOMPARE(window.windowTitle(), u"邮政编码及长途电话区号查询"_qs);
    QVERIFY(!(window.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));

    auto* text1 = window.findChild<QLineEdit*>(u"Text1"_qs);
    auto* search = window.findChild<QPushButton*>(u"cmdSearch"_qs);
    auto* picture = window.findChild<QPlainTextEdit*>(u"Picture1"_qs);
    QVERIFY(text1 && search && picture);
    QCOMPARE(search->text(), u"查询"_qs);
    QVERIFY(picture->isReadOnly());
    QCOMPARE(picture->accessibleName(), u"Picture1"_qs);

    QLabel* label = nullptr;
    // The label is identified by its text and must have the input box as its buddy, which ties the
    // two together for keyboard focus.
    for (QLabel* l : window.findChildren<QLabel*>())
        if (l->text() == u"请输入邮政编码或电话区号或地名"_qs)
            label = l;
    QVERIFY(label);
    QCOMPARE(label->buddy(), text1);
}

// Return and the keypad's Enter are different key codes in Qt, so each gets its own case. The
// codes are stored as int to match the column type and cast back when the key is sent.
void TestFrmZipCode::enterRunsSearch_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("return") << u"杭州"_qs << int(Qt::Key_Return)
                            << QStringList{FrmZipCode::headerLine(), u"浙江 杭州 310000 0571 "_qs};
    QTest::newRow("keypad enter") << u"100012"_qs << int(Qt::Key_Enter)
                                  << QStringList{FrmZipCode::headerLine(), u"北京 北京 100000 010 "_qs};
    QTest::newRow("own postcode") << u"401320"_qs << int(Qt::Key_Return)
                                  << QStringList{FrmZipCode::headerLine(), u"重庆 巴县 401320 023 "_qs};
    QTest::newRow("nothing found") << u"401399"_qs << int(Qt::Key_Return)
                                   << QStringList{FrmZipCode::headerLine()};
}

void TestFrmZipCode::enterRunsSearch() {
    QFETCH(QString, query);
    QFETCH(int, key);
    QFETCH(QStringList, lines);
    ScriptedDialogs dialogs;
    FrmZipCode window;
    window.show();
    // The window must be on screen before focus is set and keys are sent.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QLineEdit* text1 = window.placeBox();
    text1->setFocus();
    text1->setText(query); // keyClicks only types Latin-1
    QTest::keyClick(text1, static_cast<Qt::Key>(key));
    QCOMPARE(outputLines(window), lines);
    QCOMPARE(text1->text(), query); // the key is swallowed, not typed
    QVERIFY(window.isVisible());    // and does not close the window
    QVERIFY(dialogs.messages.isEmpty());
}

void TestFrmZipCode::everyRowReachable() {
    ScriptedDialogs dialogs;
    FrmZipCode window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.placeBox()->setText(u"新疆"_qs);
    QTest::mouseClick(window.findChild<QPushButton*>(u"cmdSearch"_qs), Qt::LeftButton);
    const QStringList lines = outputLines(window);
    // The header and the 85 rows of the region.
    QCOMPARE(lines.size(), 86);
    QCOMPARE(lines.first(), FrmZipCode::headerLine());
    QCOMPARE(lines.last(), u"新疆 昭苏 835600 0999 "_qs);
    // More rows than fit: the area scrolls to the last one.
    QScrollBar* bar = window.resultBox()->verticalScrollBar();
    // A maximum above 0 means that the text is taller than the visible area.
    QVERIFY(bar->maximum() > 0);

    window.placeBox()->clear();
    QTest::mouseClick(window.findChild<QPushButton*>(u"cmdSearch"_qs), Qt::LeftButton);
    // An empty query lists the whole table: 2291 rows and the header.
    QCOMPARE(outputLines(window).size(), 2292);
}

void TestFrmZipCode::refusal() {
    ScriptedDialogs dialogs;
    FrmZipCode window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QStringList shownDuringMessage;
    // Runs while the message is up and keeps what the result box holds at that moment. Checking
    // after the message alone could not tell whether the box was cleared before or after it.
    dialogs.onMessage = [&](const ScriptedDialogs::Message&) { shownDuringMessage = outputLines(window); };

    window.placeBox()->setText(u"杭州"_qs);
    QTest::keyClick(window.placeBox(), Qt::Key_Return);
    // The header and one row are shown first, so that the refusal has an earlier result to clear.
    QCOMPARE(outputLines(window).size(), 2);

    window.placeBox()->setText(u"12345"_qs);
    QTest::keyClick(window.placeBox(), Qt::Key_Return);
    QCOMPARE(dialogs.messages.size(), 1);
    QCOMPARE(dialogs.messages.first().text, u"请输入6位邮编"_qs);
    QCOMPARE(dialogs.messages.first().icon, Dialogs::Icon::Stop);
    QCOMPARE(dialogs.messages.first().title, u"Velmora"_qs);
    // The earlier result is gone; only the header stays, already while the message is up.
    QCOMPARE(shownDuringMessage, QStringList{FrmZipCode::headerLine()});
    QCOMPARE(outputLines(window), QStringList{FrmZipCode::headerLine()});
}

void TestFrmZipCode::modalAndCentredOnOwner() {
    ScriptedDialogs dialogs;
    QWidget owner;
    owner.setGeometry(40, 30, 720, 540);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));

    bool seen = false;
    // Queued before the window opens because showModal does not return until it is closed. The
    // timer fires inside the modal event loop, checks the window and closes it, which lets the
    // test go on.
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<FrmZipCode*>(QApplication::activeModalWidget());
        QVERIFY(window);
        seen = true;
        QCOMPARE(window->parentWidget(), &owner);
        // Compares the centres of the outer frames. A few pixels of difference are allowed: an
        // offset of 2,2 passes, 3,2 does not.
        const QPoint delta = window->frameGeometry().center() - owner.frameGeometry().center();
        QVERIFY2(delta.manhattanLength() <= 4,
                 qPrintable(QStringLiteral("%1,%2").arg(delta.x()).arg(delta.y())));
        window->close();
    });
    FrmZipCode::showModal(&owner);
    // A failed check inside the timer function leaves just that function, so this flag confirms
    // that the modal window was really found.
    QVERIFY(seen);
}

// Widgets need a full QApplication, so the main without a GUI used for the table tests would not
// do here.
QTEST_MAIN(TestFrmZipCode)
#include "test_frmzipcode.moc"
