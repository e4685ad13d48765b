#include "support/CallerBook.h"

#include "app/FrmMain.h"
#include "support/MainWindowControls.h"
#include "gui/ListView.h"
#include "core/Settings.h"
#include "contacts/ContactCommands.h"
#include "contacts/ContactEditing.h"
#include "contacts/RecordPanel.h"
#include "support/ScriptedDialogs.h"
#include "flatstore/CallLog.h"
#include "app/CallerDisplay.h"
#include "telephony/DialButtons.h"
#include "telephony/SimulatedProvider.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QProcess>
#include <QtTest>

// Caller display and the dial buttons on the main window, with the simulated line.
class TestCallerDisplay : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QFile::setPermissions(qEnvironmentVariable("XDG_RUNTIME_DIR"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void init();
    void cleanup();
    void identifyCaller_data();
    void identifyCaller();
    void focusAndNoticeFollowTheWindow();
    void ringsStopCallDroppedAndButtonsReset();
    void dial_data();
    void dial();
    void cancelDropsTheCallLater();
    void dialWithoutACallFreesTheButtons_data();
    void dialWithoutACallFreesTheButtons();
    void anotherCallerWhileRingingIsAnotherCall();
    void dialOverARingingCallWaitsForItsEnd_data();
    void dialOverARingingCallWaitsForItsEnd();
    void callerSoughtAmongTheListedContacts_data();
    void callerSoughtAmongTheListedContacts();
    void phoneCommandRingsTheRunningProgram();

private:
    struct Notice {
        QString title;
        QString text;
    };
    DataDir data() const { return DataDir(tmp_->filePath(u"Data"_qs)); }
    // The main window loaded on the simulated line; the line opened unless told otherwise.
    bool load(bool openLine = true);
    bool ring(const QString& number);
    QString log() const {
        return QString::fromLatin1(
            TestData::readFile(data().logFiles() + u'/' + CallLog::fileName(QDate::currentDate())));
    }
    QPushButton* button(const QString& name) const { return controls(w_).panel->findChild<QPushButton*>(name); }
    QList<QPushButton*> dialButtons() const {
        return {controls(w_).panel->cmdDialPhone, controls(w_).panel->cmdDialCellPhone, controls(w_).panel->cmdDialFax,
                controls(w_).panel->cmdDialHomePhone};
    }
    bool allAtRest() const {
        for (QPushButton* b : dialButtons())
            if (!b->isEnabled() || b->text() != DialButtons::dialCaption())
                return false;
        return true;
    }

    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<FrmMain> w_;
    SimulatedProvider* line_ = nullptr;
    QList<Notice> notices_;
};

void TestCallerDisplay::init() {
    TestData::resetUserHomes();
    tmp_ = std::make_unique<QTemporaryDir>();
    dialogs_ = std::make_unique<ScriptedDialogs>();
    notices_.clear();
    QVERIFY(CallerBook::write(data()));
}

void TestCallerDisplay::cleanup() {
    if (w_)
        w_->close();
    w_.reset();
    dialogs_.reset();
    tmp_.reset();
}

bool TestCallerDisplay::load(bool openLine) {
    if (openLine)
        Settings().SaveSetting(Settings::kSetModem, u"1"_qs);
    w_ = std::make_unique<FrmMain>(data());
    TelephonyOptions options;
    options.phone = u"simulated"_qs;
    w_->setTelephonyOptions(options);
    if (!w_->Form_Load())
        return false;
    line_ = w_->telephony().simulatedLine();
    w_->callerDisplay()->setNotifier([this](const QString& title, const QString& text) {
        notices_.append({title, text});
    });
    return line_ && line_->isOpen(0) == openLine;
}

bool TestCallerDisplay::ring(const QString& number) {
    const int before = controls(w_).lstStatus->count();
    return line_->ring(number, 1).isEmpty() &&
           QTest::qWaitFor([&] { return controls(w_).lstStatus->count() == before + 1; }, 3000);
}

void TestCallerDisplay::identifyCaller_data() {
    QTest::addColumn<bool>("modifying"); // else browsing: the row clicked, the panel locked
    QTest::addColumn<QString>("number");
    QTest::addColumn<QStringList>("panel"); // the twelve boxes afterwards
    QTest::addColumn<int>("reminders");
    QTest::addColumn<int>("history");
    QTest::addColumn<QString>("notice");

    QStringList phone(12), mobile(12);
    phone[kPhone] = u"075512345678"_qs;
    mobile[kCellPhone] = u"013900000000"_qs;
    QTest::newRow("customer by phone while browsing")
        << false << u"01065881234"_qs << CallerBook::kZhang << 1 << 1 << u"张三　星河公司\n01065881234"_qs;
    QTest::newRow("customer by mobile while modifying")
        << true << u"13812345678"_qs << CallerBook::kZhang << 1 << 1 << u"张三　星河公司\n13812345678"_qs;
    QTest::newRow("phone stored with a blank in front shows untrimmed")
        << true << u"02150501234"_qs << CallerBook::kLi << 0 << 1 << u"李四　海天贸易\n02150501234"_qs;
    // A caller not in the book: where the number is from under it.
    QTest::newRow("unknown landline while modifying")
        << true << u"075512345678"_qs << phone << 0 << 0 << u"075512345678\n广东 深圳 固定电话"_qs;
    QTest::newRow("unknown mobile with the long-distance 0")
        << false << u"013900000000"_qs << mobile << 0 << 0 << u"013900000000\n新疆 乌鲁木齐 手机"_qs;
}

void TestCallerDisplay::identifyCaller() {
    QFETCH(bool, modifying);
    QFETCH(QString, number);
    QFETCH(QStringList, panel);
    QFETCH(int, reminders);
    QFETCH(int, history);
    QFETCH(QString, notice);
    QVERIFY(load());
    // 李四 is on show (his history listed) and his row stays selected.
    controls(w_).ListView1->setRowSelected(2, true);
    w_->contacts().ListView1_ItemClick(2);
    if (modifying)
        w_->contacts().editing().mnuModify_Click();
    QCOMPARE(controls(w_).lstHistory->count(), 1);
    const bool lockedBefore = controls(w_).panel->isLocked();
    const int modeBefore = w_->contacts().editing().editMode();

    const QStringList before = controls(w_).panel->texts();
    QVERIFY(ring(number));
    // A modification in progress is never overwritten: the panel keeps 李四 as he is edited.
    QCOMPARE(controls(w_).panel->texts(), modifying ? before : panel);
    QCOMPARE(controls(w_).lstRemind->count(), modifying ? 0 : reminders);
    QCOMPARE(controls(w_).lstHistory->count(), modifying ? 1 : history);
    const bool matched = !panel[kName].isEmpty();
    QCOMPARE(controls(w_).panel->isLocked(), matched || modifying ? lockedBefore : false);
    QCOMPARE(w_->contacts().editing().editMode(),
             matched || modifying ? modeBefore : int(ContactEditing::Add));
    QVERIFY(controls(w_).ListView1->isRowSelected(2));
    QVERIFY(!controls(w_).ListView1->isRowSelected(1));

    const QString entry = controls(w_).lstStatus->item(0)->text();
    QVERIFY2(entry.startsWith(u"L-"_qs + number + u' '), qPrintable(entry));
    QCOMPARE(log(), entry + u"\r\n"_qs);
    // The window was never shown: the desktop notice names the caller.
    QCOMPARE(notices_.size(), 1);
    QCOMPARE(notices_[0].title, CallerDisplay::noticeTitle());
    QCOMPARE(notices_[0].text, modifying ? notice + u'\n' + CallerDisplay::heldBackText() : notice);
    QVERIFY(dialogs_->messages.isEmpty());
}

void TestCallerDisplay::focusAndNoticeFollowTheWindow() {
    QVERIFY(load());
    w_->show();
    w_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    QVERIFY(ring(u"075512345678"_qs));
    QTRY_VERIFY(controls(w_).panel->nameBox()->hasFocus());
    QVERIFY(notices_.isEmpty());
    QVERIFY(line_->hangup().isEmpty());
    QTRY_COMPARE(w_->telephony().lines().slot(0).hCall, 0u);

    w_->showMinimized();
    QTRY_VERIFY(w_->isMinimized());
    QVERIFY(ring(u"13812345678"_qs));
    QCOMPARE(controls(w_).panel->box(kName)->text(), u"张三"_qs);
    QCOMPARE(notices_.size(), 1);
    QCOMPARE(notices_[0].text, u"张三　星河公司\n13812345678"_qs);
}

void TestCallerDisplay::ringsStopCallDroppedAndButtonsReset() {
    QVERIFY(load());
    controls(w_).panel->cmdDialPhone->setText(DialButtons::cancelCaption());
    controls(w_).panel->cmdDialFax->setEnabled(false);
    QVERIFY(ring(u"01065881234"_qs));
    const auto& slot = w_->telephony().lines().slot(0);
    QVERIFY(slot.hCall != 0);
    QVERIFY(slot.timRing->isActive());
    // 6.3 s after the only ring the ring timer hands over to the drop timer; the call goes idle.
    QTRY_VERIFY_WITH_TIMEOUT(slot.hCall == 0, 10000);
    QVERIFY(allAtRest());
    QVERIFY(line_->dialled().isEmpty());
}

void TestCallerDisplay::dial_data() {
    QTest::addColumn<bool>("lineOpen");
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("dialled");
    QTest::addColumn<QString>("entry"); // empty: no call-list entry
    QTest::addColumn<QString>("message");

    QTest::newRow("long distance gets the prefix")
        << true << u"cmdDialPhone"_qs << int(kPhone) << u"01065881234"_qs
        << QStringList{u"6212401065881234"_qs} << u"B-01065881234"_qs << QString();
    QTest::newRow("local number dialled trimmed")
        << true << u"cmdDialHomePhone"_qs << int(kHomePhone) << u" 65881234 "_qs
        << QStringList{u"65881234"_qs} << u"B-65881234"_qs << QString();
    QTest::newRow("mobile with 0 gets the prefix")
        << true << u"cmdDialCellPhone"_qs << int(kCellPhone) << u"013812345678"_qs
        << QStringList{u"62124013812345678"_qs} << u"B-013812345678"_qs << QString();
    QTest::newRow("dash refused") << true << u"cmdDialFax"_qs << int(kFax) << u"0571-87650000"_qs
                                  << QStringList() << QString() << DialButtons::wrongNumberText();
    QTest::newRow("no open line still logs the attempt")
        << false << u"cmdDialPhone"_qs << int(kPhone) << u"01065881234"_qs << QStringList()
        << u"B-01065881234"_qs << DialButtons::noVoiceLineText();
}

void TestCallerDisplay::dial() {
    QFETCH(bool, lineOpen);
    QFETCH(QString, buttonName);
    QFETCH(int, box);
    QFETCH(QString, text);
    QFETCH(QStringList, dialled);
    QFETCH(QString, entry);
    QFETCH(QString, message);
    QVERIFY(load(lineOpen));
    controls(w_).panel->box(box)->setText(text);
    QPushButton* pressed = button(buttonName);
    pressed->click();

    // Dialling holds the other buttons until the call ends; a dial that placed no call (refused,
    // no line) leaves all four at rest, or nothing would ever free them.
    if (dialled.isEmpty()) {
        QVERIFY(allAtRest());
    } else {
        QCOMPARE(pressed->text(), DialButtons::cancelCaption());
        for (QPushButton* b : dialButtons())
            QCOMPARE(b->isEnabled(), b == pressed);
    }
    QCOMPARE(line_->dialled(), dialled);
    if (entry.isEmpty()) {
        QCOMPARE(controls(w_).lstStatus->count(), 0);
    } else {
        QCOMPARE(controls(w_).lstStatus->count(), 1);
        QVERIFY2(controls(w_).lstStatus->item(0)->text().startsWith(entry + u' '),
                 qPrintable(controls(w_).lstStatus->item(0)->text()));
    }
    QVERIFY(!log().contains(u"62124"_qs));
    if (message.isEmpty()) {
        QVERIFY(dialogs_->messages.isEmpty());
    } else {
        QCOMPARE(dialogs_->messageTexts(), QStringList{message});
        QCOMPARE(dialogs_->messages[0].icon, Dialogs::Icon::Stop);
    }
}

void TestCallerDisplay::cancelDropsTheCallLater() {
    QVERIFY(load());
    controls(w_).panel->box(kPhone)->setText(u"01065881234"_qs);
    controls(w_).panel->cmdDialPhone->click();
    const auto& slot = w_->telephony().lines().slot(0);
    QVERIFY(slot.hCall != 0);

    controls(w_).panel->cmdDialPhone->click();
    QCOMPARE(controls(w_).panel->cmdDialPhone->text(), DialButtons::dialCaption());
    QVERIFY(!controls(w_).panel->cmdDialFax->isEnabled()); // until the call is idle
    QVERIFY(slot.timDropCall->isActive());
    QCOMPARE(slot.timDropCall->interval(), 300);
    QVERIFY(slot.hCall != 0);
    QTRY_COMPARE(slot.hCall, 0u);
    QVERIFY(allAtRest());
    QCOMPARE(line_->dialled().size(), 1);
}

// A dial that places no call ends there: with no line (nothing would ever report an idle call)
// or a refused number, the next click on any button dials.
void TestCallerDisplay::dialWithoutACallFreesTheButtons_data() {
    QTest::addColumn<bool>("lineOpen");
    QTest::addColumn<QString>("first"); // the fax box's text at the first click
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("entries"); // call-list entries after both clicks
    QTest::newRow("refused number") << true << u"(0571)87650000"_qs
                                    << QStringList{DialButtons::wrongNumberText()} << 1;
    QTest::newRow("no line") << false << u"057187650000"_qs
                             << QStringList{DialButtons::noVoiceLineText(), DialButtons::noVoiceLineText()}
                             << 2;
}

void TestCallerDisplay::dialWithoutACallFreesTheButtons() {
    QFETCH(bool, lineOpen);
    QFETCH(QString, first);
    QFETCH(QStringList, messages);
    QFETCH(int, entries);
    QVERIFY(load(lineOpen));
    QPushButton* fax = controls(w_).panel->cmdDialFax;
    QPushButton* phone = controls(w_).panel->cmdDialPhone;
    controls(w_).panel->box(kFax)->setText(first);
    fax->click();
    QVERIFY(allAtRest());
    controls(w_).panel->box(kPhone)->setText(u"057187650000"_qs);
    phone->click();
    QCOMPARE(line_->dialled(), lineOpen ? QStringList{u"62124057187650000"_qs} : QStringList());
    QCOMPARE(phone->text() == DialButtons::cancelCaption(), lineOpen);
    QCOMPARE(fax->isEnabled(), !lineOpen);
    QCOMPARE(dialogs_->messageTexts(), messages);
    QCOMPARE(controls(w_).lstStatus->count(), entries);
}

// Another caller while a call still rings is another call, with its own entry and panel.
void TestCallerDisplay::anotherCallerWhileRingingIsAnotherCall() {
    QVERIFY(load());
    QVERIFY(ring(u"075512345678"_qs));
    const Tapi::HCall first = w_->telephony().lines().slot(0).hCall;
    QVERIFY(first != 0);
    QVERIFY(line_->ring(u"075512345678"_qs, 1).isEmpty()); // more rings of the same caller
    QVERIFY(ring(u"01065881234"_qs));
    // The untouched form of the first caller made way for the second.
    QCOMPARE(controls(w_).panel->texts(), CallerBook::kZhang);
    const auto& slot = w_->telephony().lines().slot(0);
    QTRY_VERIFY(slot.hCall != 0 && slot.hCall != first);
    QCOMPARE(controls(w_).lstStatus->count(), 2);
    QVERIFY(controls(w_).lstStatus->item(1)->text().startsWith(u"L-01065881234 "_qs));
}

// A click while a call is on the line drops that call, and the new one is dialled only once the
// line is idle; the idle call's reset does not free the buttons under the new call. A second
// click before then cancels: nothing is dialled.
void TestCallerDisplay::dialOverARingingCallWaitsForItsEnd_data() {
    QTest::addColumn<bool>("cancelAtOnce");
    QTest::newRow("dialled after the idle") << false;
    QTest::newRow("cancelled before the idle") << true;
}

void TestCallerDisplay::dialOverARingingCallWaitsForItsEnd() {
    QFETCH(bool, cancelAtOnce);
    QVERIFY(load());
    auto* phone = w_->findChild<QPushButton*>(u"cmdDialPhone"_qs);
    auto* fax = w_->findChild<QPushButton*>(u"cmdDialFax"_qs);
    auto* status = w_->findChild<QListWidget*>(u"lstStatus"_qs);
    QVERIFY(phone && fax && status);
    QVERIFY(ring(u"13812345678"_qs)); // 张三, whose phone box then holds 01065881234
    const auto& slot = w_->telephony().lines().slot(0);
    const Tapi::HCall ringing = slot.hCall;
    QVERIFY(ringing != 0);
    QStringList steps;
    const QObject watching; // the connection ends with this test, before the window goes
    connect(&w_->telephony(), &Telephony::lineIdle, &watching, [&](int line) {
        steps << u"idle %1, dialled %2, %3"_qs.arg(line).arg(line_->dialled().size()).arg(phone->text());
    });

    phone->click();
    QCOMPARE(phone->text(), DialButtons::cancelCaption());
    QVERIFY(!fax->isEnabled());
    QVERIFY(line_->dialled().isEmpty());
    QCOMPARE(status->count(), 1);
    if (cancelAtOnce) {
        phone->click();
        QCOMPARE(phone->text(), DialButtons::dialCaption());
    }
    QTRY_COMPARE(steps.size(), 1);
    // Whatever the idle set going runs before an event posted after it.
    bool settled = false;
    QMetaObject::invokeMethod(
        this, [&] { settled = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(settled);
    // The idle call reset the buttons before anything was dialled.
    QCOMPARE(steps, QStringList{u"idle 0, dialled 0, "_qs + DialButtons::dialCaption()});
    if (cancelAtOnce) {
        QVERIFY(line_->dialled().isEmpty());
        QCOMPARE(slot.hCall, 0u);
        QVERIFY(allAtRest());
        QCOMPARE(status->count(), 1);
    } else {
        QCOMPARE(line_->dialled(), QStringList{u"6212401065881234"_qs});
        QVERIFY(slot.hCall != 0 && slot.hCall != ringing);
        QCOMPARE(phone->text(), DialButtons::cancelCaption());
        QVERIFY(!fax->isEnabled());
        QCOMPARE(status->count(), 2);
        QVERIFY2(status->item(1)->text().startsWith(u"B-01065881234 "_qs),
                 qPrintable(status->item(1)->text()));
    }
    QVERIFY(dialogs_->messages.isEmpty());
}

// The caller is sought among the contacts the list shows, in its order: not among contacts
// deleted since the load, but among records named "#" in the file, which the list shows.
void TestCallerDisplay::callerSoughtAmongTheListedContacts_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name"); // shown in the panel; empty: prepared for a new contact
    QTest::newRow("deleted contact") << u"01065881234"_qs << QString();
    QTest::newRow("number of a deleted contact and a listed one") << u"057187650000"_qs << u"王五"_qs;
    QTest::newRow("record named #") << u"075587654321"_qs << u"#"_qs;
}

void TestCallerDisplay::callerSoughtAmongTheListedContacts() {
    QFETCH(QString, number);
    QFETCH(QString, name);
    QStringList wang(12), hash(12);
    wang[kName] = u"王五"_qs;
    wang[kFax] = u"057187650000"_qs;
    hash[kName] = u"#"_qs;
    hash[kPhone] = u"075587654321"_qs;
    QByteArray book = TestData::readFile(data().personFile());
    book += TestData::contactRecord(wang) + TestData::contactRecord(hash);
    QVERIFY(TestData::writeFile(data().personFile(), book));
    QVERIFY(load());
    auto* list = w_->findChild<ListView*>(u"ListView1"_qs);
    QVERIFY(list);
    QCOMPARE(list->rowCount(), 4);
    // 张三 and 李四 (who shares 王五's fax number) leave the list.
    list->setRowSelected(1, true);
    list->setRowSelected(2, true);
    w_->contacts().mnuDelete_Click();
    QCOMPARE(list->rowCount(), 2);

    QVERIFY(ring(number));
    auto* nameBox = w_->findChild<QLineEdit*>(u"FamilyName_Text"_qs);
    QVERIFY(nameBox);
    QCOMPARE(nameBox->text(), name);
    auto* phoneBox = w_->findChild<QLineEdit*>(u"Phone_Text"_qs);
    auto* faxBox = w_->findChild<QLineEdit*>(u"Fax_Text"_qs);
    QVERIFY(phoneBox && faxBox);
    QVERIFY(phoneBox->text() == number || faxBox->text() == number);
}

// The whole road from the command line: velmora-cli reaches the running program's simulated line.
void TestCallerDisplay::phoneCommandRingsTheRunningProgram() {
    QVERIFY(load());
    const int before = controls(w_).lstStatus->count();
    QProcess cli;
    cli.start(qEnvironmentVariable("VELMORA_BIN_DIR") + u"/velmora-cli"_qs,
              {u"phone"_qs, u"ring"_qs, u"01065881234"_qs, u"--rings"_qs, u"1"_qs});
    QTRY_COMPARE_WITH_TIMEOUT(cli.state(), QProcess::NotRunning, 10000);
    QCOMPARE(cli.exitCode(), 0);
    QTRY_COMPARE(controls(w_).lstStatus->count(), before + 1);
    QVERIFY(controls(w_).lstStatus->item(before)->text().startsWith(u"L-01065881234 "_qs));
    QCOMPARE(controls(w_).panel->texts(), CallerBook::kZhang);
    QVERIFY(log().contains(u"L-01065881234 "_qs));
}

QTEST_MAIN(TestCallerDisplay)
#include "test_callerdisplay.moc"
