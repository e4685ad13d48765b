// The program itself on a virtual X screen (tests/desktop/with_tray.sh), started with --ncid:
// past the password window, a call from the scripted server shows the matched customer in the
// record panel and the "L-" entry in the call list and the day's log.
#include "BuildConfig.h"
#include "support/CallerBook.h"
#include "support/ScriptedNcidServer.h"

#include "gui/DataPrivacy.h"
#include "core/Settings.h"
#include "gui/Twips.h"
#include "support/XDesktop.h"
#include "flatstore/CallLog.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

using namespace XDesktop;

namespace {

const QString kPassCaption = QStringLiteral("Velmora 请输入密码");
const QString kMainCaption = QStringLiteral("Velmora 维摩通系统");

// Dark pixels inside a box of the window (its frame left out): the box shows some text.
int inkIn(const QString& window, const QRect& box) {
    const QRect inner = box.adjusted(3, 3, -3, -3);
    const QImage image =
        QGuiApplication::primaryScreen()
            ->grabWindow(window.toULongLong(), inner.x(), inner.y(), inner.width(), inner.height())
            .toImage();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 110 ? 1 : 0;
    return dark;
}

} // namespace

class TestNcidXvfb : public QObject {
    Q_OBJECT
private slots:
    void callFromTheServerReachesThePanel();
};

void TestNcidXvfb::callFromTheServerReachesThePanel() {
    QTemporaryDir dir;
    const DataDir data(dir.filePath(QStringLiteral("Data")));
    QVERIFY(CallerBook::write(data));
    // Private, as the program makes it: a folder open to others would bring a question first.
    QVERIFY(DataPrivacy(data.root()).makePrivate().isEmpty());
    const QString velmora = qEnvironmentVariable("VELMORA_BIN_DIR") + QStringLiteral("/velmora");
    QVERIFY(QFile::exists(velmora));
    QFile::remove(Settings(QStringLiteral("velmora")).fileName());
    ScriptedNcidServer server;
    QVERIFY(server.listen());

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(velmora, {QStringLiteral("--data"), dir.filePath(QStringLiteral("Data")),
                            QStringLiteral("--ncid"), server.address()});
    QVERIFY(program.waitForStarted());
    auto stop = qScopeGuard([&] {
        program.terminate();
        if (!program.waitForFinished(10000))
            program.kill();
    });

    const QString password = waitForOnly(kPassCaption, 30000);
    QVERIFY(!password.isEmpty());
    typeInto(password, QString::fromUtf8(BuildConfig::kInitialPassword));
    const QString window = waitForOnly(kMainCaption, 30000);
    QVERIFY(!window.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(server.clientCount(), 1, 30000);

    // The record panel's boxes, below the menu bar: the panel at 45,90 twips in the window's
    // client area, each box at its place in the panel.
    const int menuBar = geometryOf(window).height() - tw(8340);
    QVERIFY2(menuBar > 0 && menuBar < 80, qPrintable(QString::number(menuBar)));
    const auto box = [menuBar](int left, int top, int width) {
        return QRect(tw(45 + left), menuBar + tw(90 + top), tw(width), tw(255));
    };
    const QRect name = box(660, 75, 1275);
    const QRect company = box(675, 390, 3360);
    const QRect phone = box(660, 2175, 1950);
    // The panel starts empty; a window just mapped may not have painted yet (it grabs black).
    for (const QRect& r : {name, company, phone})
        QTRY_COMPARE_WITH_TIMEOUT(inkIn(window, r), 0, 10000);

    server.sendLine("CIDINFO: *LINE*POTS*RING*1*TIME*09:15:01*");
    server.sendLine("CID: *DATE*03052024*TIME*0915*LINE*POTS*NMBR*01065881234*MESG*NONE*NAME*ZHANG*");
    const QString log = data.logFiles() + u'/' + CallLog::fileName(QDate::currentDate());
    QTRY_VERIFY_WITH_TIMEOUT(TestData::readFile(log).startsWith("L-01065881234 "), 30000);
    QVERIFY(TestData::readFile(log).endsWith("\r\n"));

    // The customer is shown: a caller nobody matched would leave the name and the company empty
    // and put the number into the phone box alone.
    for (const QRect& r : {name, company, phone})
        QTRY_VERIFY_WITH_TIMEOUT(inkIn(window, r) > 20, 10000);

    server.sendLine("CIDINFO: *LINE*POTS*RING*-1*TIME*09:15:09*");
    QCOMPARE(program.state(), QProcess::Running);
}

QTEST_MAIN(TestNcidXvfb)
#include "test_ncid_xvfb.moc"
