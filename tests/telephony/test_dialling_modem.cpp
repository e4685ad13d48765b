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
    void init();
    void cleanup();
    void callerShownThenDialledBusyAndCancelled();
    void redialledBeforeTheHangUpDialsAfterIt();

private:
    // The main window loaded on the emulated modem, its line open and the modem ready.
    bool load();

    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<ModemEmulator> modem_;
    std::unique_ptr<FrmMain> w_;
};

void TestDiallingModem::init() {
    TestData::resetUserHomes();
    dialogs_ = std::make_unique<ScriptedDialogs>();
    tmp_ = std::make_unique<QTemporaryDir>();
}

void TestDiallingModem::cleanup() {
    if (w_)
        w_->close();
    w_.reset();
    modem_.reset();
    tmp_.reset();
    dialogs_.reset();
}

bool TestDiallingModem::load() {
    const DataDir data(tmp_->filePath(u"Data"_qs));
    if (!CallerBook::write(data))
        return false;
    Settings().SaveSetting(Settings::kSetModem, u"1"_qs);
    Settings().SaveSetting(Settings::kModem, u"0"_qs);
    modem_ = std::make_unique<ModemEmulator>(tmp_->filePath(u"modem0"_qs), ModemEmulator::usRobotics());

    w_ = std::make_unique<FrmMain>(data);
    TelephonyOptions options;
    options.phone = u"modem"_qs;
    options.modemPorts = {modem_->linkPath()};
    w_->setTelephonyOptions(options);
    if (!w_->Form_Load())
        return false;
    auto& provider = dynamic_cast<SerialModemProvider&>(w_->telephony().service().provider());
    return QTest::qWaitFor([&] { return provider.device(0)->state() == ModemDevice::State::Ready; }, 15000);
}

void TestDiallingModem::callerShownThenDialledBusyAndCancelled() {
    QVERIFY(load());
    FrmMain& w = *w_;
    ModemEmulator& modem = *modem_;
    const ScriptedDialogs& dialogs = *dialogs_;
    const auto& slot = w.telephony().lines().slot(0);

    // An incoming call from a known customer, its number after the first ring. (A further ring
    // after the drop below would be a new call: the modem never went off hook.)
    modem.sendLine("RING");
    QTRY_VERIFY(slot.hCall != 0);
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

// Dialled again right after a cancel, before the modem has hung up: the new call is dialled once
// the first one has ended, not refused while the line is still busy.
void TestDiallingModem::redialledBeforeTheHangUpDialsAfterIt() {
    QVERIFY(load());
    auto* phone = w_->findChild<QPushButton*>(u"cmdDialPhone"_qs);
    auto* fax = w_->findChild<QPushButton*>(u"cmdDialFax"_qs);
    auto* phoneBox = w_->findChild<QLineEdit*>(u"Phone_Text"_qs);
    auto* status = w_->findChild<QListWidget*>(u"lstStatus"_qs);
    QVERIFY(phone && fax && phoneBox && status);
    const QByteArray dial = "ATDT6212401065881234;";
    phoneBox->setText(u"01065881234"_qs);
    modem_->clearCommands();
    phone->click();
    QTRY_VERIFY(modem_->offHook());
    phone->click(); // cancelled: hung up 300 ms later
    phone->click(); // and dialled again at once
    QCOMPARE(phone->text(), DialButtons::cancelCaption());
    QVERIFY(!fax->isEnabled());
    QCOMPARE(status->count(), 1); // the second call is not placed yet

    QTRY_COMPARE(modem_->commands().count(dial), 2);
    const QList<QByteArray> commands = modem_->commands();
    QCOMPARE(commands.first(), dial);
    const qsizetype hangUp = commands.indexOf("ATH0");
    QVERIFY2(hangUp > 0 && hangUp < commands.lastIndexOf(dial), commands.join(' ').constData());
    QTRY_VERIFY(modem_->offHook());
    QVERIFY(w_->telephony().lines().slot(0).hCall != 0);
    QCOMPARE(phone->text(), DialButtons::cancelCaption());
    QVERIFY(!fax->isEnabled());
    QCOMPARE(status->count(), 2);
    for (int i = 0; i < 2; ++i)
        QVERIFY2(status->item(i)->text().startsWith(u"B-01065881234 "_qs),
                 qPrintable(status->item(i)->text()));
    QVERIFY(dialogs_->messages.isEmpty());
}

QTEST_MAIN(TestDiallingModem)
#include "test_dialling_modem.moc"
