#include "support/CallerBook.h"
#include "support/ModemEmulator.h"
#include "support/ScriptedNcidServer.h"

#include "app/CallerDisplay.h"
#include "app/FrmMain.h"
#include "contacts/ContactCommands.h"
#include "contacts/ContactEditing.h"
#include "contacts/RecordPanel.h"
#include "core/Settings.h"
#include "desktop/CSysTray.h"
#include "gui/ListView.h"
#include "support/MainWindowControls.h"
#include "support/ScriptedDialogs.h"
#include "flatstore/CallLog.h"
#include "telephony/LineManager.h"
#include "telephony/ModemDevice.h"
#include "telephony/SerialModemProvider.h"
#include "telephony/TelephonyService.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray ncidCall(const QByteArray& number) {
    return "CID: *DATE*03052024*TIME*0915*LINE*POTS*NMBR*" + number + "*MESG*NONE*NAME*NO NAME*";
}

} // namespace

// Calls arriving while the user types into the record panel, from a network caller-ID server,
// and calls following each other on a modem line before the ring timer has ended the first.
class TestCallsDuringEdit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QFile::setPermissions(qEnvironmentVariable("XDG_RUNTIME_DIR"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void init();
    void cleanup();
    void callLeavesTheEditAlone_data();
    void callLeavesTheEditAlone();
    void heldBackCallerShownOnClickOnceTheEditEnds_data();
    void heldBackCallerShownOnClickOnceTheEditEnds();
    void untouchedCallerFormGivesWayToTheNextCaller();
    void everyCallerOnTheModemLogged();

private:
    enum class Edit { Add, Modify, Search };
    DataDir data() const { return DataDir(tmp_->filePath(u"Data"_qs)); }
    QStringList logLines() const {
        const QString text = QString::fromLatin1(
            TestData::readFile(data().logFiles() + u'/' + CallLog::fileName(QDate::currentDate())));
        return text.split(u"\r\n"_qs, Qt::SkipEmptyParts);
    }
    // The main window on the scripted NCID server's line, connected.
    bool loadOnNcid();
    // 李四 clicked, then the edit begun and the company box typed into.
    void beginEdit(Edit edit);
    int record(int n) const; // offset of contact record n (1-based) in the contact file
    QByteArray storedRecord(int n) const {
        return TestData::readFile(data().personFile()).mid(record(n), 250);
    }

    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<ScriptedNcidServer> server_;
    std::unique_ptr<ModemEmulator> modem_;
    std::unique_ptr<FrmMain> w_;
    QStringList notices_;
};

void TestCallsDuringEdit::init() {
    TestData::resetUserHomes();
    tmp_ = std::make_unique<QTemporaryDir>();
    dialogs_ = std::make_unique<ScriptedDialogs>();
    notices_.clear();
    QVERIFY(CallerBook::write(data()));
}

void TestCallsDuringEdit::cleanup() {
    if (w_)
        w_->close();
    w_.reset();
    if (server_)
        server_->close();
    server_.reset();
    modem_.reset();
    dialogs_.reset();
    tmp_.reset();
}

int TestCallsDuringEdit::record(int n) const {
    return (n - 1) * 250;
}

bool TestCallsDuringEdit::loadOnNcid() {
    server_ = std::make_unique<ScriptedNcidServer>();
    if (!server_->listen())
        return false;
    w_ = std::make_unique<FrmMain>(data());
    TelephonyOptions options;
    options.ncid = server_->address();
    w_->setTelephonyOptions(options);
    if (!w_->Form_Load())
        return false;
    w_->callerDisplay()->setNotifier(
        [this](const QString& title, const QString& text) { notices_ << title + u'|' + text; });
    return QTest::qWaitFor([&] { return server_->clientCount() == 1; }, 5000);
}

void TestCallsDuringEdit::beginEdit(Edit edit) {
    ContactCommands& contacts = w_->contacts();
    controls(w_).ListView1->setRowSelected(2, true);
    contacts.ListView1_ItemClick(2);
    switch (edit) {
    case Edit::Add:
        contacts.editing().mnuAdd_Click();
        controls(w_).panel->box(kName)->setText(u"王五"_qs);
        break;
    case Edit::Modify:
        contacts.editing().mnuModify_Click();
        break;
    case Edit::Search:
        contacts.mnuFind_Click();
        break;
    }
    controls(w_).panel->box(kCompany)->setText(u"正在输入"_qs);
}

// Whatever the edit and however many calls come, the panel keeps what was typed and its state;
// every call has its entry and log line, and its notice names the caller.
void TestCallsDuringEdit::callLeavesTheEditAlone_data() {
    QTest::addColumn<int>("edit");
    QTest::addColumn<QByteArrayList>("numbers");
    QTest::addColumn<QString>("firstNotice"); // the caller as the first notice names them
    QTest::newRow("known caller during modify")
        << int(Edit::Modify) << QByteArrayList{"01065881234"} << u"张三　星河公司\n01065881234"_qs;
    QTest::newRow("unknown caller during add")
        << int(Edit::Add) << QByteArrayList{"075512345678"} << u"075512345678\n广东 深圳 固定电话"_qs;
    QTest::newRow("known caller during search entry")
        << int(Edit::Search) << QByteArrayList{"13812345678"} << u"张三　星河公司\n13812345678"_qs;
    QByteArrayList flood;
    for (int i = 0; i < 100; ++i)
        flood << (i % 2 ? QByteArray("01065881234") : "0755" + QByteArray::number(10000000 + i));
    QTest::newRow("a flood of calls during modify") << int(Edit::Modify) << flood << u"075510000000\n广东 深圳 固定电话"_qs;
}

void TestCallsDuringEdit::callLeavesTheEditAlone() {
    QFETCH(int, edit);
    QFETCH(QByteArrayList, numbers);
    QFETCH(QString, firstNotice);
    QVERIFY(loadOnNcid());
    beginEdit(Edit(edit));
    const QStringList typed = controls(w_).panel->texts();
    const ContactEditing::Activity activity = w_->contacts().editing().activity();
    const int mode = w_->contacts().editing().editMode();
    const int reminders = controls(w_).lstRemind->count();
    const int history = controls(w_).lstHistory->count();

    QByteArray burst;
    for (const QByteArray& number : numbers)
        burst += ncidCall(number) + "\r\n";
    server_->send(burst); // as fast as the network carries it
    QTRY_COMPARE(controls(w_).lstStatus->count(), numbers.size());

    QCOMPARE(controls(w_).panel->texts(), typed);
    QVERIFY(!controls(w_).panel->isLocked());
    QCOMPARE(w_->contacts().editing().activity(), activity);
    QCOMPARE(w_->contacts().editing().editMode(), mode);
    QCOMPARE(controls(w_).lstRemind->count(), reminders);
    QCOMPARE(controls(w_).lstHistory->count(), history);
    const QStringList log = logLines();
    QCOMPARE(log.size(), numbers.size());
    for (int i = 0; i < numbers.size(); ++i) {
        const QString entry = controls(w_).lstStatus->item(i)->text();
        QVERIFY2(entry.startsWith(u"L-"_qs + QString::fromLatin1(numbers[i]) + u' '), qPrintable(entry));
        QCOMPARE(log[i], entry);
    }
    QCOMPARE(notices_.size(), numbers.size());
    QCOMPARE(notices_[0],
             CallerDisplay::noticeTitle() + u'|' + firstNotice + u'\n' + CallerDisplay::heldBackText());
    QVERIFY(dialogs_->messages.isEmpty());
}

// Saved or cancelled, the edit ends as the user left it, and only then does a click on the
// call's entry or on its notice bring the caller up. Save writes the record the edit began on.
void TestCallsDuringEdit::heldBackCallerShownOnClickOnceTheEditEnds_data() {
    QTest::addColumn<int>("edit");
    QTest::addColumn<bool>("save");     // else cancel
    QTest::addColumn<bool>("byNotice"); // else by the call-list entry
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<QStringList>("shown"); // the panel after the click
    QStringList form(12);
    form[kPhone] = u"075512345678"_qs;
    QTest::newRow("known caller during modify, saved, entry clicked")
        << int(Edit::Modify) << true << false << QByteArray("01065881234") << CallerBook::kZhang;
    QTest::newRow("unknown caller during add, saved, notice clicked")
        << int(Edit::Add) << true << true << QByteArray("075512345678") << form;
    QTest::newRow("known caller during modify, cancelled, notice clicked")
        << int(Edit::Modify) << false << true << QByteArray("01065881234") << CallerBook::kZhang;
}

void TestCallsDuringEdit::heldBackCallerShownOnClickOnceTheEditEnds() {
    QFETCH(int, edit);
    QFETCH(bool, save);
    QFETCH(bool, byNotice);
    QFETCH(QByteArray, number);
    QFETCH(QStringList, shown);
    QVERIFY(loadOnNcid());
    const QByteArray zhangBefore = storedRecord(1);
    const QByteArray liBefore = storedRecord(2);
    beginEdit(Edit(edit));
    const QStringList typed = controls(w_).panel->texts();
    server_->sendLine(ncidCall(number));
    QTRY_COMPARE(controls(w_).lstStatus->count(), 1);

    // While the edit is open, neither click brings the caller over it.
    QListWidgetItem* entry = controls(w_).lstStatus->item(0);
    QSystemTrayIcon* icon = controls(w_).cSysTray1->systemTrayIcon();
    QVERIFY(icon);
    emit controls(w_).lstStatus->itemClicked(entry);
    emit icon->messageClicked();
    QCOMPARE(controls(w_).panel->texts(), typed);

    if (save)
        controls(w_).panel->cmdSave->click();
    else
        controls(w_).panel->cmdCancel->click();
    QVERIFY(controls(w_).panel->isLocked());
    QVERIFY(dialogs_->messages.isEmpty());
    QCOMPARE(storedRecord(1), zhangBefore);
    QStringList li = CallerBook::kLi;
    li[kPhone] = li[kPhone].trimmed(); // saved boxes are trimmed
    li[kCompany] = u"正在输入"_qs;
    if (!save || edit != int(Edit::Modify))
        QCOMPARE(storedRecord(2), liBefore);
    else
        QCOMPARE(storedRecord(2), TestData::contactRecord(li));
    if (save && edit == int(Edit::Add)) {
        QStringList wang(12);
        wang[kName] = u"王五"_qs;
        wang[kCompany] = u"正在输入"_qs;
        QCOMPARE(storedRecord(3), TestData::contactRecord(wang));
    }

    if (byNotice)
        emit icon->messageClicked();
    else
        emit controls(w_).lstStatus->itemClicked(entry);
    QCOMPARE(controls(w_).panel->texts(), shown);
    const bool known = !shown[kName].isEmpty();
    QCOMPARE(controls(w_).panel->isLocked(), known);
    QCOMPARE(controls(w_).lstHistory->count(), known ? 1 : 0);
}

// A new-contact form that an unknown caller prepared and nobody typed into is no edit: the next
// caller, known or not, takes its place; once typed into, it stays.
void TestCallsDuringEdit::untouchedCallerFormGivesWayToTheNextCaller() {
    QVERIFY(loadOnNcid());
    server_->sendLine(ncidCall("075512345678"));
    QTRY_COMPARE(controls(w_).lstStatus->count(), 1);
    QCOMPARE(controls(w_).panel->box(kPhone)->text(), u"075512345678"_qs);

    server_->sendLine(ncidCall("01065881234"));
    QTRY_COMPARE(controls(w_).lstStatus->count(), 2);
    QCOMPARE(controls(w_).panel->texts(), CallerBook::kZhang);
    // The form is gone: saving cannot store 张三 a second time.
    QVERIFY(controls(w_).panel->isLocked());
    QCOMPARE(w_->contacts().editing().activity(), ContactEditing::Activity::Browsing);

    emit controls(w_).lstStatus->itemClicked(controls(w_).lstStatus->item(0));
    QCOMPARE(controls(w_).panel->box(kPhone)->text(), u"075512345678"_qs);
    controls(w_).panel->box(kName)->setText(u"赵六"_qs);
    const QStringList typed = controls(w_).panel->texts();
    server_->sendLine(ncidCall("13812345678"));
    QTRY_COMPARE(controls(w_).lstStatus->count(), 3);
    QCOMPARE(controls(w_).panel->texts(), typed);
    // The window was never shown: every caller has a notice, the held-back one says so.
    QCOMPARE(notices_.size(), 3);
    QVERIFY(!notices_[1].endsWith(CallerDisplay::heldBackText()));
    QVERIFY(notices_[2].endsWith(CallerDisplay::heldBackText()));
}

// On a modem, a caller-ID report with another number before the ring timer has ended the call
// is another call (the first caller hung up, the next one rang): its entry, its log line, its
// panel. The same number again is the modem repeating itself.
void TestCallsDuringEdit::everyCallerOnTheModemLogged() {
    Settings().SaveSetting(Settings::kSetModem, u"1"_qs);
    Settings().SaveSetting(Settings::kModem, u"0"_qs);
    modem_ = std::make_unique<ModemEmulator>(tmp_->filePath(u"modem0"_qs), ModemEmulator::usRobotics());
    w_ = std::make_unique<FrmMain>(data());
    TelephonyOptions options;
    options.phone = u"modem"_qs;
    options.modemPorts = {modem_->linkPath()};
    w_->setTelephonyOptions(options);
    QVERIFY(w_->Form_Load());
    auto& provider = dynamic_cast<SerialModemProvider&>(w_->telephony().service().provider());
    QTRY_VERIFY_WITH_TIMEOUT(provider.device(0)->state() == ModemDevice::State::Ready, 15000);
    const LineManager::LineSlot& slot = w_->telephony().lines().slot(0);
    QListWidget* status = controls(w_).lstStatus;
    const auto entryStarts = [&](int i, const QString& text) {
        return status->count() > i && status->item(i)->text().startsWith(text + u' ');
    };

    modem_->sendLine("RING");
    modem_->sendLine("DATE = 0305");
    modem_->sendLine("TIME = 0915");
    modem_->sendLine("NMBR = 02111112222");
    QTRY_VERIFY(entryStarts(0, u"L-02111112222"_qs));
    const Tapi::HCall first = slot.hCall;
    QVERIFY(first != 0);

    // Four seconds later in the real world: the first call is still on, its ring timer running.
    QVERIFY(slot.timRing->isActive());
    modem_->sendLine("RING");
    modem_->sendLine("DATE = 0305");
    modem_->sendLine("TIME = 0915");
    modem_->sendLine("NMBR = 02133334444");
    modem_->sendLine("NAME = WANG");
    QTRY_VERIFY(entryStarts(1, u"L-02133334444"_qs));
    QCOMPARE(controls(w_).panel->box(kPhone)->text(), u"02133334444"_qs);
    QTRY_VERIFY(slot.hCall != 0 && slot.hCall != first);
    const Tapi::HCall second = slot.hCall;
    QVERIFY(slot.timRing->isActive());

    // The modem repeating the report adds nothing.
    modem_->sendLine("RING");
    modem_->sendLine("NMBR = 02133334444");
    // Five seconds after that call, a DTMF report before the first ring of the next one.
    QVERIFY(slot.timRing->isActive());
    modem_->sendLine("A13912345678C");
    modem_->sendLine("RING");
    QTRY_VERIFY(entryStarts(2, u"L-13912345678"_qs));
    QCOMPARE(controls(w_).panel->box(kCellPhone)->text(), u"13912345678"_qs);
    QTRY_VERIFY(slot.hCall != 0 && slot.hCall != second);
    QCOMPARE(status->count(), 3);
    const QStringList log = logLines();
    QCOMPARE(log.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(log[i], status->item(i)->text());

    // The last call has a ring timer of its own: when it runs out, the call ends.
    QTRY_VERIFY(slot.timRing->isActive());
    slot.timRing->start(0);
    QTRY_COMPARE(slot.hCall, 0u);
    QCOMPARE(status->count(), 3);
    QVERIFY(dialogs_->messages.isEmpty());
}

QTEST_MAIN(TestCallsDuringEdit)
#include "test_calls_during_edit.moc"
