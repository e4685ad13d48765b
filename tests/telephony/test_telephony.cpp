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
    void problemSaidOnceUntilTheDeviceWorks();
    void sameBoxNeverStacked();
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

// A device's problem is said once for as long as it lasts, however often the device reports it
// (a modem that comes and goes at its port); once the device has worked, a new loss is said again.
void TestTelephony::problemSaidOnceUntilTheDeviceWorks() {
    ScriptedDialogs dialogs;
    auto owned = std::make_unique<FakeProvider>();
    FakeProvider& provider = *owned;
    provider.devices = {DeviceCaps{true, u"A"_qs, LINEMEDIAMODE_INTERACTIVEVOICE},
                        DeviceCaps{true, u"B"_qs, LINEMEDIAMODE_INTERACTIVEVOICE}};
    Telephony t(std::move(owned), nullptr);
    QStringList said;
    t.setNotifier([&](const QString& title, const QString& text) {
        QCOMPARE(title, Telephony::problemTitle());
        said << text;
    });
    QVERIFY(t.StartLines());
    TelephonySink& sink = *provider.sink;
    const QString lost = u"已断开"_qs, silent = u"没有应答"_qs;
    for (const QString& text : {lost, silent, lost, silent, lost})
        sink.deviceProblem(0, text);
    sink.deviceProblem(1, lost); // another device's own loss
    QTRY_COMPARE(said, (QStringList{lost, silent, lost}));
    sink.deviceProblem(0, QString());
    sink.deviceProblem(0, lost); // works in between: a new loss
    QTRY_COMPARE(said.size(), 4);
    QCOMPARE(said.last(), lost);
    QVERIFY(dialogs.messages.isEmpty());
}

// While a modem problem's box waits for the user, the events go on: the same text never opens
// a second box over the first, and the device working again is said once.
void TestTelephony::sameBoxNeverStacked() {
    ScriptedDialogs dialogs;
    auto owned = std::make_unique<FakeProvider>();
    FakeProvider& provider = *owned;
    provider.devices = {DeviceCaps{true, u"A"_qs, LINEMEDIAMODE_INTERACTIVEVOICE}};
    QWidget window;
    window.show();
    Telephony t(std::move(owned), &window);
    QVERIFY(t.StartLines());
    TelephonySink& sink = *provider.sink;
    const QString lost = u"已断开"_qs, back = u"已重新连接"_qs;
    int depth = 0;
    dialogs.onMessage = [&](const ScriptedDialogs::Message&) {
        if (++depth == 1) { // inside the first box: the modem comes back and is lost again
            sink.deviceProblem(0, QString());
            sink.deviceRecovered(0, back);
            sink.deviceProblem(0, lost);
            for (int i = 0; i < 10; ++i)
                QCoreApplication::processEvents();
        }
        --depth;
    };
    sink.deviceProblem(0, lost);
    QTRY_COMPARE(dialogs.messages.size(), 2);
    QCoreApplication::processEvents();
    QCOMPARE(dialogs.messageTexts(), (QStringList{lost, back}));
    QCOMPARE(dialogs.messages[0].icon, Dialogs::Icon::Stop);
    QCOMPARE(dialogs.messages[1].icon, Dialogs::Icon::Information);
}

QTEST_MAIN(TestTelephony)
#include "test_telephony.moc"
