/*
 * Runs the real main window over a simulated phone line and follows a call from the ring through
 * the telephony signals to the call list on screen and the day's log file. Each test works in a
 * fresh data folder with reset user homes and scripted dialogs, so whatever settings a test needs
 * must be saved before Form_Load. The other tests cover reading back the day's log at a second
 * start, a start without the modem setting, and the menu items of the call list. Closing the
 * window is what shuts telephony down, and several tests look at the state it leaves.
 */
#include "app/FrmMain.h"
#include "support/MainWindowControls.h"
#include "core/Settings.h"
#include "contacts/RecordPanel.h"
#include "support/ScriptedDialogs.h"
#include "support/TestData.h"
#include "telephony/CallList.h"
#include "flatstore/CallLog.h"
#include "telephony/FrmModem.h"
#include "telephony/SimulatedProvider.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The main window's load and shutdown with the simulated line.
class TestTelephonyMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QFile::setPermissions(qEnvironmentVariable("XDG_RUNTIME_DIR"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void init() {
        // The homes are reset before each test, so a setting saved by one, such as kSetModem, does
        // not open a line in the next.
        TestData::resetUserHomes();
        tmp_ = std::make_unique<QTemporaryDir>();
        dialogs_ = std::make_unique<ScriptedDialogs>();
    }
    void cleanup() {
        dialogs_.reset();
        tmp_.reset();
    }
    void incomingCallReachesTheCallListAndTheLog();
    void secondStartSameDayReplays();
    void withoutSetModemNoLineIsOpened();
    void menuItemsAndDialBack();

private:
    // Built anew at each call but always on the same path within a test, so the window and the
    // checks look at the same files.
    DataDir data() const { return DataDir(tmp_->filePath(u"Data"_qs)); }
    static TelephonyOptions simulated() {
        TelephonyOptions o;
        o.phone = u"simulated"_qs;
        return o;
    }
    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
};

void TestTelephonyMainWindow::incomingCallReachesTheCallListAndTheLog() {
    // Has to be saved before Form_Load, which opens the line only with this setting;
    // withoutSetModemNoLineIsOpened() shows the other case.
    Settings().SaveSetting(Settings::kSetModem, u"1"_qs);
    FrmMain w(data());
    w.setTelephonyOptions(simulated());
    QVERIFY(w.Form_Load());
    SimulatedProvider* line = w.telephony().simulatedLine();
    QVERIFY(line);
    QVERIFY(line->isOpen(0));
    QVERIFY(w.telephony().frmModem());
    QVERIFY(!w.telephony().frmModem()->isVisible());
    // Both spies are attached before the ring, as a spy does not see signals sent earlier.
    QSignalSpy identified(&w.telephony(), &Telephony::identifyCaller);
    QSignalSpy reset(&w.telephony(), &Telephony::resetDialButtons);

    // An empty string means the line accepted the ring.
    QCOMPARE(line->ring(u"13800138000"_qs, 1), QString());
    QTRY_COMPARE(controls(w).lstStatus->count(), 1);
    QCOMPARE(identified.size(), 1);
    QCOMPARE(identified[0][0].value<IncomingCaller>().number, u"13800138000"_qs);
    const QString entry = controls(w).lstStatus->item(0)->text();
    QVERIFY(entry.startsWith(u"L-13800138000 "_qs));
    const QString log = data().logFiles() + u'/' + CallLog::fileName(QDate::currentDate());
    // The whole file is compared, so the log holds the entry exactly as shown in the list, ended
    // by CR LF, and nothing else.
    QCOMPARE(TestData::readFile(log), entry.toLatin1() + "\r\n");

    line->hangup();
    QTRY_COMPARE(reset.size(), 1);
    QTRY_COMPARE(w.telephony().lines().slot(0).hCall, 0u);

    // The window is closed but not destroyed, so the line and the telephony objects can still be
    // asked about their state.
    w.close();
    QVERIFY(!line->isOpen(0));
    QVERIFY(!w.telephony().lines().started());
    QVERIFY(!w.telephony().callList()->log().isOpen());
    QVERIFY(dialogs_->messages.isEmpty());
}

void TestTelephonyMainWindow::secondStartSameDayReplays() {
    // The log is written before the window exists, under today's name, as that is the file the
    // start reads back.
    QDir().mkpath(data().logFiles());
    const QString log = data().logFiles() + u'/' + CallLog::fileName(QDate::currentDate());
    QVERIFY(TestData::writeFile(log, "L-5551234 8:00:00\r\nB-110 8:30:00\r\n"));
    {
        FrmMain w(data());
        w.setTelephonyOptions(simulated());
        QVERIFY(w.Form_Load());
        QCOMPARE(controls(w).lstStatus->count(), 2);
        QCOMPARE(controls(w).lstStatus->item(1)->text(), u"B-110 8:30:00"_qs);
        // The entry is given without a time; the log check below expects a blank after B-120,
        // where the time follows.
        w.telephony().AppendCallEntry(u"B-120"_qs);
        w.close();
    }
    const QByteArray bytes = TestData::readFile(log);
    QVERIFY(bytes.startsWith("L-5551234 8:00:00\r\nB-110 8:30:00\r\nB-120 "));
    // Two old entries and one new make three line ends: the replay fills the list without writing
    // the old entries to the log again.
    QCOMPARE(bytes.count("\r\n"), 3);
}

void TestTelephonyMainWindow::withoutSetModemNoLineIsOpened() {
    FrmMain w(data());
    w.setTelephonyOptions(simulated());
    QVERIFY(w.Form_Load());
    // The simulated line exists but stays closed and slot 0 has no handle, yet the line manager is
    // started: the setting governs opening, not starting.
    QVERIFY(!w.telephony().simulatedLine()->isOpen(0));
    QCOMPARE(w.telephony().lines().slot(0).hLine, 0u);
    QVERIFY(w.telephony().lines().started());
    // No prefix was saved, so this is the default.
    QCOMPARE(w.telephony().ipPrefix(), u"62124"_qs);
    w.close();
    QVERIFY(!w.telephony().lines().started()); // shut down at the close
}

void TestTelephonyMainWindow::menuItemsAndDialBack() {
    FrmMain w(data());
    w.setTelephonyOptions(simulated());
    QVERIFY(w.Form_Load());
    for (QAction* a : {controls(w).mnuModem, controls(w).mnuIP, controls(w).mnuDialBack, controls(w).mnuPrint, controls(w).mnuOldRecords})
        QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
    QCOMPARE(w.telephony().callList()->mnuCallList(), controls(w).mnuCallList);
    // Dial back puts the number into the phone box and clicks its dial button.
    QSignalSpy clicked(controls(w).panel->cmdDialPhone, &QPushButton::clicked);
    // Dial back takes only the number from the entry: B- in front and the time after the blank
    // fall away, leaving 0105551234.
    controls(w).lstStatus->addItem(u"B-0105551234 9:10:00"_qs);
    controls(w).lstStatus->setCurrentRow(0);
    controls(w).mnuDialBack->trigger();
    QCOMPARE(controls(w).panel->box(kPhone)->text(), u"0105551234"_qs);
    QCOMPARE(clicked.size(), 1);
    controls(w).mnuOldRecords->trigger();
    // The scripted dialogs record the folder's address, so the test can compare it.
    QCOMPARE(dialogs_->openedUrls, QList<QUrl>{QUrl::fromLocalFile(data().logFiles())});
    w.close();
}

QTEST_MAIN(TestTelephonyMainWindow)
#include "test_telephony_mainwindow.moc"
