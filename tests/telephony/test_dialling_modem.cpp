#include "support/CallerBook.h"
#include "support/ModemEmulator.h"

#include "app/FrmMain.h"
#include "support/MainWindowControls.h"
#include "core/Settings.h"
#include "contacts/RecordPanel.h"
#include "support/ScriptedDialogs.h"
#include "telephony/DialButtons.h"
#include "telephony/ModemDevice.h"
#include "telephony/SerialModemProvider.h"
#include "telephony/TelephonyService.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// A call's whole road on the serial modem provider, with the modem emulated on a
// pseudo-terminal: caller ID fills the panel, the dial button dials through the modem.
class TestDiallingModem : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QFile::setPermissions(qEnvironmentVariable("XDG_RUNTIME_DIR"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void callerShownThenDialledBusyAndCancelled();
};

void TestDiallingModem::callerShownThenDialledBusyAndCancelled() {
    TestData::resetUserHomes();
    ScriptedDialogs dialogs;
    QTemporaryDir tmp;
    const DataDir data(tmp.filePath(u"Data"_qs));
    QVERIFY(CallerBook::write(data));
    Settings().SaveSetting(Settings::kSetModem, u"1"_qs);
    Settings().SaveSetting(Settings::kModem, u"0"_qs);
    ModemEmulator modem(tmp.filePath(u"modem0"_qs), ModemEmulator::usRobotics());

    FrmMain w(data);
    TelephonyOptions options;
    options.phone = u"modem"_qs;
    options.modemPorts = {modem.linkPath()};
    w.setTelephonyOptions(options);
    QVERIFY(w.Form_Load());
    auto& provider = dynamic_cast<SerialModemProvider&>(w.telephony().service().provider());
    QTRY_VERIFY_WITH_TIMEOUT(provider.device(0)->state() == ModemDevice::State::Ready, 15000);
    const auto& slot = w.telephony().lines().slot(0);

    // An incoming call from a known customer, its number after the first ring. (A further ring
    // after the drop below would be a new call: the modem never went off hook.)
    modem.sendLine("RING");
    QTest::qWait(60);
    modem.sendLine("NMBR = 01065881234");
    QTRY_COMPARE(controls(w).lstStatus->count(), 1);
    QVERIFY(controls(w).lstStatus->item(0)->text().startsWith(u"L-01065881234 "_qs));
    QCOMPARE(controls(w).panel->texts(), CallerBook::kZhang);
    QCOMPARE(controls(w).lstRemind->count(), 1);
    QCOMPARE(controls(w).lstHistory->count(), 1);
    QVERIFY(slot.hCall != 0);

    // Dialling the shown customer drops the ringing call (never answered: no ATH0) and dials
    // through the prefix; the line answers busy.
    modem.clearCommands();
    modem.dialAnswers.enqueue("BUSY");
    controls(w).panel->cmdDialPhone->click();
    QCOMPARE(controls(w).panel->cmdDialPhone->text(), DialButtons::cancelCaption());
    QVERIFY(!controls(w).panel->cmdDialCellPhone->isEnabled());
    QTRY_VERIFY(modem.commands().contains("ATDT6212401065881234;"));
    QCOMPARE(modem.commands().first(), QByteArray("ATDT6212401065881234;"));
    QCOMPARE(controls(w).lstStatus->count(), 2);
    QVERIFY(controls(w).lstStatus->item(1)->text().startsWith(u"B-01065881234 "_qs));
    // Busy: disconnected, dropped, idle, and the idle call puts the buttons back at rest.
    QTRY_COMPARE(slot.hCall, 0u);
    QTRY_COMPARE(controls(w).panel->cmdDialPhone->text(), DialButtons::dialCaption());
    QVERIFY(controls(w).panel->cmdDialCellPhone->isEnabled());

    // A call that goes through is hung up by the same button, 300 ms after the click.
    modem.clearCommands();
    controls(w).panel->cmdDialPhone->click();
    QTRY_VERIFY(modem.offHook());
    QVERIFY(slot.hCall != 0);
    controls(w).panel->cmdDialPhone->click();
    QVERIFY(slot.timDropCall->isActive());
    QVERIFY(!modem.commands().contains("ATH0"));
    QTRY_VERIFY(modem.commands().contains("ATH0"));
    QTRY_COMPARE(slot.hCall, 0u);
    QTRY_VERIFY(controls(w).panel->cmdDialCellPhone->isEnabled());
    QVERIFY(dialogs.messages.isEmpty());
    w.close();
}

QTEST_MAIN(TestDiallingModem)
#include "test_dialling_modem.moc"
