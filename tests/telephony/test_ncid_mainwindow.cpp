#include "support/CallerBook.h"
#include "support/ScriptedNcidServer.h"

#include "app/FrmMain.h"
#include "support/MainWindowControls.h"
#include "core/Settings.h"
#include "contacts/RecordPanel.h"
#include "support/ScriptedDialogs.h"
#include "flatstore/CallLog.h"
#include "app/CallerDisplay.h"
#include "telephony/CallList.h"
#include "telephony/DialButtons.h"
#include "telephony/FrmModem.h"
#include "telephony/LineManager.h"
#include "telephony/Telephony.h"

#include <QComboBox>
#include <QLabel>
#include <QCommandLineParser>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QByteArray kZhangCall =
    "CID: *DATE*03052024*TIME*0915*LINE*POTS*NMBR*01065881234*MESG*NONE*NAME*ZHANG*";

} // namespace

// The main window with the network line: from the command line, and from the settings beside
// the modems.
class TestNcidMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QFile::setPermissions(qEnvironmentVariable("XDG_RUNTIME_DIR"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void init() {
        TestData::resetUserHomes();
        tmp_ = std::make_unique<QTemporaryDir>();
        dialogs_ = std::make_unique<ScriptedDialogs>();
        QVERIFY(CallerBook::write(data()));
        QVERIFY(server_.listen());
    }
    void cleanup() {
        server_.close();
        dialogs_.reset();
        tmp_.reset();
    }
    void commandLineLineShowsTheCallerAndDoesNotDial();
    void settingListsTheLineFirstAndTheSavedChoiceOpensIt();
    void unknownCallerIsNamedAndPlaced();
    void modemWindowShowsTheLineState();
    void options_data();
    void options();

private:
    DataDir data() const { return DataDir(tmp_->filePath(u"Data"_qs)); }
    // The main window loaded with the scripted server's line given by --ncid.
    bool loadOnTheServer(FrmMain& w) {
        TelephonyOptions options;
        options.ncid = server_.address();
        w.setTelephonyOptions(options);
        return w.Form_Load();
    }
    QString log() const {
        return QString::fromLatin1(
            TestData::readFile(data().logFiles() + u'/' + CallLog::fileName(QDate::currentDate())));
    }
    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    ScriptedNcidServer server_;
};

// --ncid opens the server's line with no choice stored in the modem window.
void TestNcidMainWindow::commandLineLineShowsTheCallerAndDoesNotDial() {
    FrmMain w(data());
    QVERIFY(loadOnTheServer(w));
    QCOMPARE(w.telephony().frmModem()->lineBox()->count(), 1);
    QCOMPARE(w.telephony().frmModem()->lineBox()->itemText(0), u"Velmora 网络来电显示  [4]"_qs);
    QVERIFY(w.telephony().lines().slot(0).hLine != 0);
    QTRY_COMPARE(server_.clientCount(), 1);
    QSignalSpy identified(&w.telephony(), &Telephony::identifyCaller);

    server_.sendLine("CIDINFO: *LINE*POTS*RING*1*");
    server_.sendLine(kZhangCall);
    QTRY_COMPARE(controls(w).lstStatus->count(), 1);
    // The caller display gets the name the server sent with the number.
    QCOMPARE(identified.size(), 1);
    const auto caller = identified[0][0].value<IncomingCaller>();
    QCOMPARE(caller.number, u"01065881234"_qs);
    QCOMPARE(caller.name, u"ZHANG"_qs);
    QCOMPARE(caller.line, 0);
    QVERIFY(controls(w).lstStatus->item(0)->text().startsWith(u"L-01065881234 "_qs));
    QCOMPARE(controls(w).panel->texts(), CallerBook::kZhang);
    QVERIFY(log().startsWith(controls(w).lstStatus->item(0)->text() + u"\r\n"_qs));
    server_.sendLine("CIDINFO: *LINE*POTS*RING*-1*");
    QTRY_COMPARE(w.telephony().lines().slot(0).hCall, 0u);

    // The line watches calls only: dialling on it is refused as on a line without voice.
    controls(w).panel->box(kPhone)->setText(u"5551234"_qs);
    controls(w).panel->cmdDialPhone->click();
    QCOMPARE(dialogs_->messageTexts(), QStringList{DialButtons::noVoiceLineText()});
    QCOMPARE(controls(w).lstStatus->count(), 2);
    QVERIFY(controls(w).lstStatus->item(1)->text().startsWith(u"B-5551234 "_qs));
    w.close();
    QTRY_COMPARE(server_.clientCount(), 0);
}

// The setting NcidServer puts the network line first in the modem window's list; saved there as
// the chosen line, it is opened at the next start.
void TestNcidMainWindow::settingListsTheLineFirstAndTheSavedChoiceOpensIt() {
    const Settings settings;
    QVERIFY(settings.SaveSetting(TelephonyOptions::kNcidServer, server_.address(), TelephonyOptions::kGroup));
    {
        FrmMain w(data());
        QVERIFY(w.Form_Load());
        QComboBox* list = w.telephony().frmModem()->lineBox();
        QVERIFY(list->count() >= 1);
        QCOMPARE(list->itemText(0), u"Velmora 网络来电显示  [4]"_qs);
        QCOMPARE(w.telephony().lines().slot(0).hLine, 0u); // nothing chosen yet
        list->setCurrentIndex(0);
        w.telephony().frmModem()->cmdSave_Click();
        QCOMPARE(settings.GetSetting(Settings::kModem), u"0"_qs);
        QCOMPARE(server_.clientCount(), 0);
        w.close();
    }
    FrmMain w(data());
    QVERIFY(w.Form_Load());
    QTRY_COMPARE(server_.clientCount(), 1);
    server_.sendLine("CID: *NMBR*PRIVATE*NAME*PRIVATE*");
    QTRY_COMPARE(controls(w).lstStatus->count(), 1);
    QVERIFY(controls(w).lstStatus->item(0)->text().startsWith(u"L-UNKNOWN "_qs));
    QCOMPARE(controls(w).panel->box(kPhone)->text(), u"UNKNOWN"_qs);
    QVERIFY(dialogs_->messages.isEmpty());
    w.close();
}

// A caller not in the book: the name the server sent goes into the new contact's name box and,
// with where the number is from, into the notice and the call list's tip. Words that stand for
// no name are not taken for one.
void TestNcidMainWindow::unknownCallerIsNamedAndPlaced() {
    FrmMain w(data());
    QVERIFY(loadOnTheServer(w));
    QVERIFY(!w.isVisible()); // out of sight: every caller gets a notice
    QStringList notices;
    w.callerDisplay()->setNotifier([&notices](const QString&, const QString& text) { notices.append(text); });
    QTRY_COMPARE(server_.clientCount(), 1);
    RecordPanel* panel = controls(w).panel;

    server_.sendLine("CID: *DATE*03052024*TIME*0915*LINE*POTS*NMBR*13912345678*MESG*NONE*NAME*WANG WU*");
    QTRY_COMPARE(controls(w).lstStatus->count(), 1);
    QCOMPARE(panel->box(kName)->text(), u"WANG WU"_qs);
    QCOMPARE(panel->box(kCellPhone)->text(), u"13912345678"_qs);
    QCOMPARE(notices, QStringList{u"WANG WU\n13912345678\n江苏 常州 手机"_qs});
    QCOMPARE(w.telephony().callList()->entryTipText(0), u"WANG WU\n江苏 常州 手机"_qs);
    server_.sendLine("CIDINFO: *LINE*POTS*RING*-1*");
    QTRY_COMPARE(w.telephony().lines().slot(0).hCall, 0u);

    // "O" (out of area) names nobody: the next caller's form has an empty name box.
    server_.sendLine("CID: *DATE*03052024*TIME*0916*LINE*POTS*NMBR*02150509999*MESG*NONE*NAME*O*");
    QTRY_COMPARE(controls(w).lstStatus->count(), 2);
    QCOMPARE(panel->box(kName)->text(), QString());
    QCOMPARE(panel->box(kPhone)->text(), u"02150509999"_qs);
    QCOMPARE(notices.value(1), u"02150509999\n上海 固定电话"_qs);
    // A customer's entry tells who it is.
    server_.sendLine("CIDINFO: *LINE*POTS*RING*-1*");
    QTRY_COMPARE(w.telephony().lines().slot(0).hCall, 0u);
    server_.sendLine(kZhangCall);
    QTRY_COMPARE(controls(w).lstStatus->count(), 3);
    QCOMPARE(w.telephony().callList()->entryTipText(2), u"张三"_qs);
    QCOMPARE(notices.value(2), u"张三　星河公司\n01065881234"_qs);
    w.close();
}

// The modem window tells whether the line works and since when, and follows the server as it
// goes away and comes back.
void TestNcidMainWindow::modemWindowShowsTheLineState() {
    FrmMain w(data());
    QVERIFY(loadOnTheServer(w));
    QLabel* state = w.telephony().frmModem()->lblLineState();
    const QString working = u"线路1 Velmora 网络来电显示：正常，自 "_qs;
    const QString broken = u"线路1 Velmora 网络来电显示：不通，自 "_qs;
    QTRY_VERIFY(state->text().startsWith(working));
    const quint16 port = server_.port();
    server_.close();
    QTRY_VERIFY(state->text().startsWith(broken));
    QVERIFY(server_.listen(port));
    QTRY_VERIFY_WITH_TIMEOUT(state->text().startsWith(working), 20000);
    // A state of an earlier day names the day.
    const QDateTime since(QDate(2024, 3, 4), QTime(23, 58, 10));
    QCOMPARE(FrmModem::lineStateText(1, u"USB Modem"_qs, {false, since}, QDate(2024, 3, 5)),
             u"线路2 USB Modem：不通，自 3月4日 23:58:10 起"_qs);
    QCOMPARE(FrmModem::lineStateText(0, QString(), {true, since}, QDate(2024, 3, 4)), u"线路1：正常，自 23:58:10 起"_qs);
    w.close();
}

void TestNcidMainWindow::options_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("ncid");
    QTest::addColumn<QString>("error");

    QTest::newRow("host") << QStringList{u"--ncid"_qs, u"ncid.office.lan"_qs} << u"ncid.office.lan"_qs
                          << QString();
    QTest::newRow("host and port") << QStringList{u"--ncid=10.0.0.2:3334"_qs} << u"10.0.0.2:3334"_qs
                                   << QString();
    QTest::newRow("none") << QStringList{} << QString() << QString();
    QTest::newRow("bad port") << QStringList{u"--ncid"_qs, u"host:99999"_qs} << QString()
                              << u"--ncid 不是有效的NCID服务器地址（主机[:端口]）：host:99999"_qs;
    QTest::newRow("empty") << QStringList{u"--ncid="_qs} << QString()
                           << u"--ncid 不是有效的NCID服务器地址（主机[:端口]）："_qs;
    QTest::newRow("with --phone") << QStringList{u"--ncid"_qs, u"host"_qs, u"--phone"_qs, u"simulated"_qs}
                                  << QString() << u"--ncid 与 --phone 不能同时使用"_qs;
}

void TestNcidMainWindow::options() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, ncid);
    QFETCH(QString, error);
    QCommandLineParser parser;
    TelephonyOptions::addTo(parser);
    QVERIFY(parser.parse(QStringList{u"velmora"_qs} + arguments));
    QString message;
    const auto options = TelephonyOptions::from(parser, &message);
    QCOMPARE(message, error);
    QCOMPARE(options.has_value(), error.isEmpty());
    if (options)
        QCOMPARE(options->ncid, ncid);
}

QTEST_MAIN(TestNcidMainWindow)
#include "test_ncid_mainwindow.moc"
