/*
 * Checks the modem window, the IP prefix window and the Telephony object that opens them, on fake
 * or simulated devices and with settings cleared before each test. Some tests build a window
 * directly, on a line manager already started where it needs one; others go through Telephony,
 * whose menu handlers open the window modally while a function queued by whenModal works it.
 * Results are read from the list entries, the media modes in the line manager's slots, the saved
 * settings, and the message boxes and opened addresses that ScriptedDialogs records.
 */
#include "TelephonyTestSupport.h"

#include "core/SecretStore.h"
#include "core/Settings.h"
#include "desktop/ProductLinks.h"
#include "support/ScriptedDialogs.h"
#include "telephony/FrmIP.h"
#include "telephony/FrmModem.h"
#include "telephony/IpPrefixSetting.h"
#include "telephony/SimulatedProvider.h"
#include "telephony/Telephony.h"
#include "telephony/TelephonyService.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QtTest>

using namespace Tapi;

namespace {

// Removes the key file along with the settings, so that a test starts with neither a stored choice
// nor a key left by the one before. Removing a file that does not exist does no harm.
void resetSettings() {
    QFile::remove(Settings().fileName());
    QFile::remove(IpPrefixSetting::keyFile(Settings()));
}

QStringList entries(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// Runs f on the modal window as soon as it is open.
void whenModal(std::function<void(QWidget*)> f) {
    // Call this before opening the window, because opening it blocks: the zero timer then fires
    // inside the window's own event loop. f is captured by value since it runs after whenModal has
    // returned. If no modal window appears in time, the check fails and f is not run.
    QTimer::singleShot(0, [f] {
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        f(QApplication::activeModalWidget());
    });
}

// Telephony on a FakeProvider with a given device list. The provider pointer is taken before
// ownership moves, so a test can change the devices, count probes or report through the sink
// later. Members are destroyed in reverse order, so telephony goes before the host it was given.
struct FakeTelephony {
    FakeProvider* provider = nullptr;
    RecordingHost host;
    std::unique_ptr<Telephony> telephony;

    explicit FakeTelephony(const QList<DeviceCaps>& devices) {
        auto p = std::make_unique<FakeProvider>();
        p->devices = devices;
        provider = p.get();
        telephony = std::make_unique<Telephony>(std::move(p), host);
    }
    LineManager& lines() { return telephony->lines(); }
};

// A usable device that can report ringing. The probed flag keeps its default;
// portsNotAskedYetAndAskedAgain clears it by hand.
DeviceCaps caps(const QString& name, quint32 modes) {
    return {true, name, modes, LINEDEVSTATE_RINGING};
}

} // namespace

class TestTelephonyWindows : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before each test function and before each data row, so a setting stored
    // for one row does not reach the next.
    void init() { resetSettings(); }

    void scanEntry_data();
    void scanEntry();
    void modemWindowTexts();
    void modemWindowLink_data();
    void modemWindowLink();
    void sixDevicesListFour();
    void preselection_data();
    void preselection();
    void saveWithNothingSelectedStoresMinusOne();
    void saveWithoutDevicesIsRefused();
    void probedCapabilitiesUpdateTheList();
    void startLinesLoadsModemWindowHidden();
    void chosenLineReloadsAfterClose();
    void modemProblemsSaidWhereTheUserLooks();
    void portsNotAskedYetAndAskedAgain();
    void countryAndAreaCodeSaved();
    void ipWindowTexts();
    void ipSavedSealedAndPlainStillRead();
    void ipPrefixFollowsEveryClose();
    void ipPrefixReadAtLoad_data();
    void ipPrefixReadAtLoad();
};

// The modes are sums of TAPI bits: 4 interactive voice, 8 automated voice, 16 data modem, 32 fax.
// So 20 is 4+16, 24 is 8+16, 48 is 16+32 and 60 is all four. Voice entries expect media mode 4 if
// that bit is set, otherwise 8; 20 is the exception, marked as without voice although it has bit
// 4.
void TestTelephonyWindows::scanEntry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("modes");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("mediaMode"); // -1: unchanged
    QTest::newRow("interactive voice and data (20)")
        << u"USR"_qs << 20u << u"  [20 Modem不支持语音]USR"_qs << -1;
    QTest::newRow("voice modem (60)") << u"USR"_qs << 60u << u"USR  [60]"_qs << 4;
    QTest::newRow("interactive voice only") << u"A"_qs << 4u << u"A  [4]"_qs << 4;
    QTest::newRow("automated voice") << u"B"_qs << 24u << u"B  [24]"_qs << 8;
    QTest::newRow("data only") << u"C"_qs << 16u << u"C [ Modem不支持语音]"_qs << -1;
    QTest::newRow("data and fax") << u"D"_qs << 48u << u"D [ Modem不支持语音]"_qs << -1;
    QTest::newRow("no name") << QString() << 60u << u"无效线路"_qs << -1;
}

void TestTelephonyWindows::scanEntry() {
    QFETCH(QString, name);
    QFETCH(quint32, modes);
    QFETCH(QString, entry);
    QFETCH(int, mediaMode);
    const FrmModem::Entry got = FrmModem::scanEntry(name, modes);
    QCOMPARE(got.text, entry);
    // mediaMode is optional: a row with -1 expects it empty, meaning the line's media mode is to
    // be left as it is.
    QCOMPARE(got.mediaMode.has_value(), mediaMode >= 0);
    if (got.mediaMode)
        QCOMPARE(int(*got.mediaMode), mediaMode);
}

void TestTelephonyWindows::modemWindowLink_data() {
    // "shown" is the text the user reads and "opened" the address a click leads to. They differ
    // even with a home page set, since modem.htm is added to the address only.
    QTest::addColumn<QString>("homePage");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QUrl>("opened");
    QTest::newRow("web home page") << u"http://www.example.com/velmora/"_qs
                                   << u"http://www.example.com/velmora/"_qs
                                   << QUrl(u"http://www.example.com/velmora/modem.htm"_qs);
    // No address to show: the link says where the list is and opens the copy installed with the
    // program.
    QTest::newRow("none") << QString() << u"本机的Modem说明页"_qs
                          << QUrl::fromLocalFile(QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                                                 u"/../share/velmora/modem.htm"_qs));
}

void TestTelephonyWindows::modemWindowLink() {
    QFETCH(QString, homePage);
    QFETCH(QString, shown);
    QFETCH(QUrl, opened);
    // Put in place before the window is built, because the link label carries the address.
    const ProductLinks::Replacement addresses({homePage, QString()});
    ScriptedDialogs dialogs;
    FakeTelephony t({});
    t.lines().StartTelephony();
    FrmModem w(t.lines());
    auto* link = w.findChild<QLabel*>(u"lblHomePage"_qs);
    // The label holds HTML; passing it through a text document leaves just the visible words to
    // compare.
    QTextDocument shownText;
    shownText.setHtml(link->text());
    QCOMPARE(shownText.toPlainText(), shown);
    QVERIFY(link->text().contains(u"color: blue"_qs));
    QVERIFY(!link->text().contains(u"example.com"_qs) || !homePage.isEmpty());
    // The link's own address, as a click hands it over.
    const int start = link->text().indexOf(u"href=\""_qs) + 6;
    // start is just past href=" and its 6 characters, so the length runs from there to the closing
    // quote.
    const QString href = link->text().mid(start, link->text().indexOf(u'"', start) - start);
    QCOMPARE(QUrl(href), opened);
    // Emitting the signal stands for a click. The address ends up in dialogs.openedUrls, where it
    // can be compared.
    emit link->linkActivated(href);
    QCOMPARE(dialogs.openedUrls, QList<QUrl>{opened});
    // For the local page the file itself must exist too, found relative to the folder of the test
    // program.
    if (opened.isLocalFile())
        QVERIFY2(QFileInfo::exists(opened.toLocalFile()), qPrintable(opened.toLocalFile()));
}

void TestTelephonyWindows::modemWindowTexts() {
    ScriptedDialogs dialogs;
    FakeTelephony t({});
    t.lines().StartTelephony();
    FrmModem w(t.lines());
    QCOMPARE(w.objectName(), u"frmModem"_qs);
    QCOMPARE(w.windowTitle(), u"Velmora 设置语音Modem"_qs);
    QVERIFY(!(w.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    // Finds a label by its object name, so these names must stay the same in the window.
    auto text = [&](const char* name) { return w.findChild<QLabel*>(QString::fromLatin1(name))->text(); };
    QCOMPARE(
        text("Label1"),
        u"当有人打电话进来的时候，Velmora可以通过语音Modem取得来电者的电话号码，而且可以利用Modem拨打联系人电话。（注：本软件不支持耳麦）"_qs);
    QCOMPARE(
        text("Label2"),
        u"1、您必须在电讯局申请开通来电显示功能，并且咨询电讯局当地的来电显示制式（来电显示制式分FSK和DTMF两种，Modem只能支持FSK制式的来电显示，不支持DTMF制式）"_qs);
    QCOMPARE(text("Label3"), u"2、您的Modem必须是支持来电显示的，请到"_qs);
    QCOMPARE(text("Label4"), u"参考推荐的语音Modem."_qs);
    QCOMPARE(text("Label5"), u"请选择Modem"_qs);
    QCOMPARE(w.findChild<QLabel*>(u"Label5"_qs)->buddy(), w.lineBox());
    QCOMPARE(w.findChild<QPushButton*>(u"cmdSave"_qs)->text(), u"保存"_qs);
    // With no devices the list is empty, and ChosenLine has no value rather than 0.
    QCOMPARE(w.lineBox()->count(), 0);
    QVERIFY(!w.ChosenLine());
}

// Only the first four of six devices are listed, in device order, so list positions equal line
// numbers. The default DeviceCaps in third place still takes its position, shown as an invalid
// line.
void TestTelephonyWindows::sixDevicesListFour() {
    ScriptedDialogs dialogs;
    FakeTelephony t({caps(u"USR"_qs, 60), caps(u"DataOnly"_qs, 20), DeviceCaps{}, caps(u"Fax"_qs, 16),
                     caps(u"E"_qs, 60), caps(u"F"_qs, 60)});
    t.lines().StartTelephony();
    t.lines().slot(1).mediaMode = 8; // a media mode the scan must leave alone
    FrmModem w(t.lines());
    QCOMPARE(entries(w.lineBox()), (QStringList{u"USR  [60]"_qs, u"  [20 Modem不支持语音]DataOnly"_qs,
                                               u"无效线路"_qs, u"Fax [ Modem不支持语音]"_qs}));
    // Only slot 0 is set by the scan, to 4 for its 60. The others have no usable voice mode, so
    // slot 1 keeps the 8 given above and slots 2 and 3 stay at 0.
    QCOMPARE(t.lines().slot(0).mediaMode, 4u);
    QCOMPARE(t.lines().slot(1).mediaMode, 8u);
    QCOMPARE(t.lines().slot(2).mediaMode, 0u);
    QCOMPARE(t.lines().slot(3).mediaMode, 0u);
    QVERIFY(dialogs.messages.isEmpty());
}

// The list has three entries, so valid positions are 0 to 2: "3" and "-1" select nothing, while an
// absent value or text that is not a number counts as 0.
void TestTelephonyWindows::preselection_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("selected");
    QTest::newRow("absent reads as 0") << QString() << 0;
    QTest::newRow("2") << u"2"_qs << 2;
    QTest::newRow("not in the list") << u"3"_qs << -1;
    QTest::newRow("saved with nothing selected") << u"-1"_qs << -1;
    QTest::newRow("not a number") << u"x"_qs << 0;
}

void TestTelephonyWindows::preselection() {
    QFETCH(QString, stored);
    QFETCH(int, selected);
    ScriptedDialogs dialogs;
    // A null string means the setting is not written at all, which differs from storing an empty
    // one.
    if (!stored.isNull())
        Settings().SaveSetting(Settings::kModem, stored);
    FakeTelephony t({caps(u"A"_qs, 60), caps(u"B"_qs, 60), caps(u"C"_qs, 60)});
    t.lines().StartTelephony();
    FrmModem w(t.lines());
    QCOMPARE(w.lineBox()->currentIndex(), selected);
    QCOMPARE(w.ChosenLine().value_or(-1), selected);
}

void TestTelephonyWindows::saveWithNothingSelectedStoresMinusOne() {
    ScriptedDialogs dialogs;
    // Position 9 does not exist in a list of two, so the window opens with nothing selected.
    Settings().SaveSetting(Settings::kModem, u"9"_qs);
    FakeTelephony t({caps(u"A"_qs, 60), caps(u"B"_qs, 60)});
    t.lines().StartTelephony();
    // Allocated with new because the window is deleted after closing; the QPointer turns null
    // then, which is how the test sees it.
    QPointer<FrmModem> w = new FrmModem(t.lines());
    w->show();
    QVERIFY(!w->ChosenLine());
    w->cmdSave_Click();
    QCOMPARE(Settings().GetSetting(Settings::kModem), u"-1"_qs);
    // Saving also marks the modem as set up, even with no line selected.
    // startLinesLoadsModemWindowHidden shows what this mark decides.
    QCOMPARE(Settings().GetSetting(Settings::kSetModem), u"1"_qs);
    QTRY_VERIFY(w.isNull()); // closed and unloaded
    // The next load preselects nothing.
    FrmModem again(t.lines());
    QVERIFY(!again.ChosenLine());
    again.lineBox()->setCurrentIndex(1);
    again.cmdSave_Click();
    QCOMPARE(Settings().GetSetting(Settings::kModem), u"1"_qs);
    QVERIFY(dialogs.messages.isEmpty());
}

void TestTelephonyWindows::saveWithoutDevicesIsRefused() {
    ScriptedDialogs dialogs;
    FakeTelephony t({});
    t.lines().StartTelephony();
    QPointer<FrmModem> w = new FrmModem(t.lines());
    w->show();
    w->cmdSave_Click();
    QCOMPARE(dialogs.messageTexts(), QStringList{u"此电脑中没有语音Modem，无法保存设置"_qs});
    QCOMPARE(dialogs.messages[0].icon, Dialogs::Icon::Stop);
    // Gives the event loop time to delete the window, had it been closed by the refused save.
    QTest::qWait(10);
    QVERIFY(!w.isNull());
    QVERIFY(w->isVisible());
    // A refused save must not leave the mark that a modem is set up.
    QVERIFY(!Settings().Contains(Settings::kSetModem));
    // The window was never closed, so the test has to delete it.
    delete w;
}

// The list is first filled from unprobed guesses and rebuilt when the provider reports new
// capabilities; the selection must survive the rebuild.
void TestTelephonyWindows::probedCapabilitiesUpdateTheList() {
    ScriptedDialogs dialogs;
    Settings().SaveSetting(Settings::kModem, u"1"_qs);
    FakeTelephony t({caps(u"ttyS0"_qs, 12), caps(u"ttyACM0"_qs, 12)});
    t.lines().StartTelephony();
    FrmModem w(t.lines());
    QCOMPARE(entries(w.lineBox()), (QStringList{u"ttyS0  [12]"_qs, u"ttyACM0  [12]"_qs}));
    QCOMPARE(t.provider->probes, 0); // loaded hidden: the ports are left alone
    w.show();
    // Showing the window is what starts the probe, and exactly one.
    QCOMPARE(t.provider->probes, 1);
    // The modems answer their probes: one is not a modem at all, the other a voice modem.
    t.provider->devices = {caps(u"ttyS0"_qs, 0), caps(u"USR (ttyACM0)"_qs, 60)};
    // The new device list is put in place first, because this call makes the window read it again.
    // Modes 0 now show as no voice, and 60 gives slot 1 media mode 4.
    t.provider->sink->capabilitiesChanged();
    QCOMPARE(entries(w.lineBox()), (QStringList{u"ttyS0 [ Modem不支持语音]"_qs, u"USR (ttyACM0)  [60]"_qs}));
    QCOMPARE(w.lineBox()->currentIndex(), 1);
    QCOMPARE(t.lines().slot(1).mediaMode, 4u);
}

void TestTelephonyWindows::startLinesLoadsModemWindowHidden() {
    ScriptedDialogs dialogs;
    RecordingHost host;
    // Only this mark is stored and no line number, so the line opened is the default 0.
    Settings().SaveSetting(Settings::kSetModem, u"1"_qs);
    Telephony t(std::make_unique<SimulatedProvider>(), host);
    QVERIFY(t.StartLines());
    QVERIFY(t.frmModem());
    QVERIFY(!t.frmModem()->isVisible());
    // 12 is 4+8, interactive and automated voice, so the slot below gets media mode 4.
    QCOMPARE(entries(t.frmModem()->lineBox()), QStringList{u"Velmora 模拟线路  [12]"_qs});
    QCOMPARE(t.lines().slot(0).mediaMode, 4u);
    QVERIFY(t.lines().slot(0).hLine != 0); // Modem absent reads as 0
    QCOMPARE(t.ChosenLine(), std::optional<int>(0));
    QVERIFY(dialogs.messages.isEmpty());
    t.CloseLines();
    QVERIFY(!t.lines().started());

    // SetModem other than exactly "1": no line.
    Settings().SaveSetting(Settings::kSetModem, u"1 "_qs);
    Telephony u(std::make_unique<SimulatedProvider>(), host);
    // Starting still succeeds when no line is to be opened; the trailing blank in "1 " is enough
    // for the handle to stay 0.
    QVERIFY(u.StartLines());
    QCOMPARE(u.lines().slot(0).hLine, 0u);
}

void TestTelephonyWindows::chosenLineReloadsAfterClose() {
    ScriptedDialogs dialogs;
    RecordingHost host;
    Telephony t(std::make_unique<SimulatedProvider>(2), host);
    QVERIFY(t.StartLines());
    QCOMPARE(t.ChosenLine(), std::optional<int>(0));
    // Queued before mnuModem_Click below, which opens the window this function works on.
    whenModal([](QWidget* w) {
        auto* modem = qobject_cast<FrmModem*>(w);
        QVERIFY(modem);
        modem->lineBox()->setCurrentIndex(1);
        modem->cmdSave_Click();
    });
    t.mnuModem_Click();
    QTRY_VERIFY(!t.frmModem());
    QCOMPARE(Settings().GetSetting(Settings::kModem), u"1"_qs);
    // The line manager reads the saved choice; the window is not loaded for it.
    QCOMPARE(t.ChosenLine(), std::optional<int>(1));
    QVERIFY(!t.frmModem());
}

void TestTelephonyWindows::portsNotAskedYetAndAskedAgain() {
    DeviceCaps notAsked = caps(u"ttyACM0, USB Modem, USB 0572:1340"_qs, 12);
    // A port not yet probed is listed by name with a mark in place of its modes, yet its slot gets
    // a voice media mode so that it can be chosen.
    notAsked.probed = false;
    FakeTelephony t({notAsked, caps(u"ttyS0"_qs, LINEMEDIAMODE_DATAMODEM)});
    t.lines().StartTelephony();
    FrmModem w(t.lines());
    QCOMPARE(entries(w.lineBox()), (QStringList{u"ttyACM0, USB Modem, USB 0572:1340  [未检测]"_qs,
                                               u"ttyS0 [ Modem不支持语音]"_qs}));
    QCOMPARE(t.lines().slot(0).mediaMode, LINEMEDIAMODE_INTERACTIVEVOICE); // can still be chosen
    QCOMPARE(w.cmdProbe()->text(), u"重新检测"_qs);
    // Compares the increase, so probes made earlier do not matter.
    const int before = t.provider->probes;
    w.cmdProbe()->click();
    QCOMPARE(t.provider->probes, before + 1);
}

void TestTelephonyWindows::countryAndAreaCodeSaved() {
    ScriptedDialogs dialogs;
    FakeTelephony t({caps(u"ttyACM0"_qs, 12)});
    t.lines().StartTelephony();
    {
        // The inner block destroys this window before the next one is built, so the second can
        // only get its values from the settings.
        FrmModem w(t.lines());
        QCOMPARE(w.comCountry()->currentText(), u"中国"_qs); // the default
        QCOMPARE(w.txtAreaCode()->text(), QString());
        // Looks the country up by the code stored with the entry, which is also what gets saved,
        // not by its shown name.
        w.comCountry()->setCurrentIndex(w.comCountry()->findData(u"B5"_qs));
        // Five keys are typed and the letter and the dash are dropped, leaving "010". It is kept
        // as text, so the leading zero survives.
        QTest::keyClicks(w.txtAreaCode(), u"010x-"_qs); // digits only
        QCOMPARE(w.txtAreaCode()->text(), u"010"_qs);
        w.cmdSave_Click();
    }
    QCOMPARE(Settings().GetSetting(u"Country"_qs, QString(), u"Telephony"_qs), u"B5"_qs);
    QCOMPARE(Settings().GetSetting(u"AreaCode"_qs, QString(), u"Telephony"_qs), u"010"_qs);
    FrmModem again(t.lines());
    QCOMPARE(again.comCountry()->currentText(), u"美国"_qs);
    QCOMPARE(again.txtAreaCode()->text(), u"010"_qs);
}

// The place of a message depends on what the user can see: a message box over the visible main
// window, a tray balloon when it is hidden, and a label inside the modem window while that is
// open.
void TestTelephonyWindows::modemProblemsSaidWhereTheUserLooks() {
    ScriptedDialogs dialogs;
    QWidget mainWindow;
    auto p = std::make_unique<FakeProvider>();
    p->devices = {caps(u"ttyACM0"_qs, 12)};
    FakeProvider* provider = p.get();
    RecordingHost host;
    Telephony telephony(std::move(p), host, &mainWindow);
    QStringList balloons;
    telephony.setNotifier([&](const QString& title, const QString& text) {
        QCOMPARE(title, u"Velmora Modem"_qs);
        balloons << text;
    });
    QVERIFY(telephony.StartLines());
    // The modem window is loaded but hidden here, so problems must not go to its label yet.
    QVERIFY(!telephony.frmModem()->isVisible());

    // Main window in sight: a message box with the stop icon; the same problem again is not said.
    mainWindow.show();
    provider->sink->deviceProblem(0, u"问题一"_qs);
    provider->sink->deviceProblem(0, u"问题一"_qs);
    QTRY_COMPARE(dialogs.messageTexts(), QStringList{u"问题一"_qs});
    QCOMPARE(dialogs.messages[0].icon, Dialogs::Icon::Stop);
    // Hidden in the tray: the tray's balloon.
    mainWindow.hide();
    provider->sink->deviceProblem(0, u"问题二"_qs);
    // A failed call takes the same way as a device problem and becomes a balloon too.
    provider->sink->callFailed(0, u"拨号失败"_qs);
    QTRY_COMPARE(balloons, (QStringList{u"问题二"_qs, u"拨号失败"_qs}));
    // Solved: nothing to say.
    provider->sink->deviceProblem(0, QString());
    // Waits a fixed time so that a wrongly sent message would have arrived before the counts are
    // compared.
    QTest::qWait(20);
    QCOMPARE(balloons.size(), 2);
    QCOMPARE(dialogs.messages.size(), 1);

    // The modem window open: said there, under the list, for the chosen device.
    mainWindow.show();
    provider->sink->deviceProblem(0, u"问题三"_qs);
    QTRY_COMPARE(dialogs.messages.size(), 2); // said over the main window before the modem window opens
    whenModal([&](QWidget* w) {
        auto* frm = qobject_cast<FrmModem*>(w);
        QVERIFY(frm);
        // The problem reported before the window opened is already shown in it.
        QCOMPARE(frm->lblProblem()->text(), u"问题三"_qs);
        provider->sink->deviceProblem(0, u"问题四"_qs);
        QTRY_COMPARE(frm->lblProblem()->text(), u"问题四"_qs);
        QVERIFY(frm->lblProblem()->isVisible());
        // An empty text means the problem is solved, which hides the label.
        provider->sink->deviceProblem(0, QString());
        QTRY_VERIFY(!frm->lblProblem()->isVisible());
        // Closing ends the modal loop and lets mnuModem_Click return.
        frm->close();
    });
    telephony.mnuModem_Click();
    // The fourth problem appeared only in the label: no further box and no balloon.
    QCOMPARE(dialogs.messageTexts(), (QStringList{u"问题一"_qs, u"问题三"_qs}));
    QCOMPARE(balloons.size(), 2);
}

void TestTelephonyWindows::ipWindowTexts() {
    ScriptedDialogs dialogs;
    FrmIP w;
    QCOMPARE(w.objectName(), u"frmIP"_qs);
    QCOMPARE(w.windowTitle(), u"Velmora 设置IP拨号"_qs);
    QCOMPARE(
        w.findChild<QLabel*>(u"Label1"_qs)->text(),
        u"Velmora在拨号的时候会检测电话号码是否属于长途号码，如果是就会自动加上设置好的IP电话前缀号码"_qs);
    QCOMPARE(
        w.findChild<QLabel*>(u"Label2"_qs)->text(),
        u"另外您使用长途电话卡的时候,可以将卡号和密码填写在下面,之间用逗号( , )分隔，每个逗号延时约3秒钟。这样无需每次拨号都输入一大串数字。"_qs);
    QCOMPARE(w.findChild<QPushButton*>(u"cmdSave"_qs)->text(), u"保存"_qs);
    // The prefix may hold a card number and password, as the label above says, so the typed text
    // is masked.
    QCOMPARE(w.prefixBox()->echoMode(), QLineEdit::Password);
    // Nothing is stored here, so this is the default prefix.
    QCOMPARE(w.prefixBox()->text(), u"62124"_qs);
}

void TestTelephonyWindows::ipSavedSealedAndPlainStillRead() {
    ScriptedDialogs dialogs;
    Settings().SaveSetting(Settings::kIP, u" 17909,123456,888 "_qs); // plain, from an earlier version
    FrmIP w;
    // The window shows a plain stored value with its blanks; they are trimmed only on saving.
    QCOMPARE(w.prefixBox()->text(), u" 17909,123456,888 "_qs);
    w.prefixBox()->setText(u"  17951,654321,999  "_qs);
    QString inForce;
    // Connected before the save, since the signal is emitted during it and would otherwise be
    // missed.
    connect(&w, &FrmIP::prefixInForce, [&](const QString& p) { inForce = p; });
    w.cmdSave_Click();
    const QString stored = Settings().GetSetting(Settings::kIP);
    QVERIFY(SecretStore::isSealed(stored));
    QVERIFY(!stored.contains(u"654321"_qs));
    // Cuts off the seal's prefix and decodes the rest, to show that the stored value is not merely
    // the plain text in Base64.
    QVERIFY(!QString::fromLatin1(QByteArray::fromBase64(stored.mid(SecretStore::kPrefix.size()).toLatin1()))
                 .contains(u"654321"_qs));
    // Reading opens the seal again and gives the trimmed value, the same one the signal announced.
    QCOMPARE(IpPrefixSetting::read(Settings()).value, u"17951,654321,999"_qs);
    QCOMPARE(inForce, u"17951,654321,999"_qs);
    QVERIFY(dialogs.messages.isEmpty());
    FrmIP again;
    QCOMPARE(again.prefixBox()->text(), u"17951,654321,999"_qs);
}

void TestTelephonyWindows::ipPrefixFollowsEveryClose() {
    ScriptedDialogs dialogs;
    RecordingHost host;
    Telephony t(std::make_unique<SimulatedProvider>(), host);
    t.ReadIpPrefix();
    QCOMPARE(t.ipPrefix(), u"62124"_qs);
    // The close box: in force for this run, not stored.
    whenModal([](QWidget* w) {
        auto* ip = qobject_cast<FrmIP*>(w);
        QVERIFY(ip);
        ip->prefixBox()->setText(u" 17951 "_qs);
        ip->close();
    });
    // Returns only after the window is closed, so the prefix can be compared at once.
    t.mnuIP_Click();
    QCOMPARE(t.ipPrefix(), u"17951"_qs);
    QVERIFY(!Settings().Contains(Settings::kIP));
    // Reading the settings again brings back the default 62124, which proves that the close box
    // stored nothing.
    t.ReadIpPrefix();
    QCOMPARE(t.ipPrefix(), u"62124"_qs);
    // "保存": stored and in force.
    whenModal([](QWidget* w) {
        auto* ip = qobject_cast<FrmIP*>(w);
        ip->prefixBox()->setText(u"12593"_qs);
        ip->findChild<QPushButton*>(u"cmdSave"_qs)->click();
    });
    t.mnuIP_Click();
    QCOMPARE(t.ipPrefix(), u"12593"_qs);
    // This time the reread keeps 12593, because the save button stored it.
    t.ReadIpPrefix();
    QCOMPARE(t.ipPrefix(), u"12593"_qs);
}

// A sealed value that cannot be opened falls back to the default, just like an absent one. Plain
// text is still accepted and loses its outer blanks.
void TestTelephonyWindows::ipPrefixReadAtLoad_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("absent") << QString() << u"62124"_qs;
    QTest::newRow("plain with blanks") << u"  62124,999  "_qs << u"62124,999"_qs;
    QTest::newRow("sealed by a lost key") << u"sealed1:AAAA"_qs << u"62124"_qs;
}

void TestTelephonyWindows::ipPrefixReadAtLoad() {
    QFETCH(QString, stored);
    QFETCH(QString, prefix);
    ScriptedDialogs dialogs;
    if (!stored.isNull())
        Settings().SaveSetting(Settings::kIP, stored);
    RecordingHost host;
    Telephony t(std::make_unique<SimulatedProvider>(), host);
    t.ReadIpPrefix();
    QCOMPARE(t.ipPrefix(), prefix);
}

// These tests create widgets, so they need the full QApplication that this macro sets up.
QTEST_MAIN(TestTelephonyWindows)
#include "test_telephonywindows.moc"
