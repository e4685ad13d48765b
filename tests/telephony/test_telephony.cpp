#include "TelephonyTestSupport.h"

#include "core/Settings.h"
#include "support/ScriptedDialogs.h"
#include "telephony/Telephony.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace Tapi;

// What the telephony façade offers the windows: calls placed, dropped and cancelled by line, the
// line's idle told as a signal, and a service that cannot start reported instead of ending the
// program itself.
class TestTelephony : public QObject {
    Q_OBJECT
private slots:
    void init() { QFile::remove(Settings().fileName()); }
    void placeDropAndCancelByLine();
    void failedStartAsksToEndTheProgram();
};

void TestTelephony::placeDropAndCancelByLine() {
    ScriptedDialogs dialogs;
    auto owned = std::make_unique<FakeProvider>();
    FakeProvider& provider = *owned;
    DeviceCaps voice{true, u"A"_qs, LINEMEDIAMODE_INTERACTIVEVOICE, LINEDEVSTATE_RINGING};
    DeviceCaps watching = voice;
    watching.lineFeatures = 0;
    provider.devices = {voice, watching, voice};
    RecordingHost host;
    Telephony t(std::move(owned), host);
    LineManager& lines = t.lines();
    lines.ResetLines();
    QVERIFY(lines.StartTelephony());
    for (int i : {0, 1}) {
        lines.slot(i).mediaMode = LINEMEDIAMODE_INTERACTIVEVOICE;
        lines.OpenLine(i);
    }
    QSignalSpy idle(&t, &Telephony::lineIdle);

    // Refused: no slot, a line that watches calls only, a line not open.
    for (int line : {-1, 1, 2, LineManager::kSlotCount})
        QVERIFY2(!t.placeCall(line, u"5551234"_qs), qPrintable(QString::number(line)));
    QVERIFY(t.placeCall(0, QString())); // an open line, but nothing to dial
    QVERIFY(provider.calls.isEmpty());
    QVERIFY(!t.dropCall(0));

    QVERIFY(t.placeCall(0, u"6212401065881234"_qs));
    QCOMPARE(provider.calls, QList<QByteArray>{"6212401065881234"});
    QVERIFY(lines.slot(0).hCall != 0);
    QVERIFY(t.dropCall(0));
    QCOMPARE(idle.size(), 0); // told from the event loop, never inside the drop
    QTRY_COMPARE(idle.size(), 1);
    QCOMPARE(idle[0][0].toInt(), 0);
    QCOMPARE(host.events, QStringList{u"reset"_qs});
    QCOMPARE(lines.slot(0).hCall, 0u);

    // A cancel hangs up after the drop interval, not at once.
    QVERIFY(t.placeCall(0, u"5551234"_qs));
    t.cancelDial(0);
    t.cancelDial(-1);
    t.cancelDial(LineManager::kSlotCount);
    QVERIFY(lines.slot(0).timDropCall->isActive());
    QCOMPARE(lines.slot(0).timDropCall->interval(), LineManager::kDropInterval);
    QVERIFY(lines.slot(0).hCall != 0);
    QTRY_COMPARE(idle.size(), 2);
    QCOMPARE(idle[1][0].toInt(), 0);
    QVERIFY(dialogs.messages.isEmpty());
}

void TestTelephony::failedStartAsksToEndTheProgram() {
    ScriptedDialogs dialogs;
    auto provider = std::make_unique<FakeProvider>();
    provider->startResult = LINEERR_NOMEM;
    Telephony t(std::move(provider), nullptr);
    QStringList order;
    connect(&t, &Telephony::endProgramRequested, this,
            [&] { order << u"end after %1 message(s)"_qs.arg(dialogs.messages.size()); });
    QVERIFY(!t.StartLines());
    QCOMPARE(order, QStringList{u"end after 1 message(s)"_qs});
    QCOMPARE(dialogs.messageTexts(), QStringList{LineManager::initializeFailedText()});
    QVERIFY(!t.frmModem()); // nothing more was loaded
}

QTEST_MAIN(TestTelephony)
#include "test_telephony.moc"
