// The program itself on a virtual X screen with a notification area (with_tray.sh): started with
// the system it shows nothing but its icon; a click on the icon, or a second start on the same
// data folder, brings the password window, and the password the main window.
#include "BuildConfig.h"
#include "app/Settings.h"
#include "support/XDesktop.h"

#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QtTest>

using namespace XDesktop;

namespace {

const QString kPassCaption = QStringLiteral("Velmora 请输入密码");
const QString kMainCaption = QStringLiteral("Velmora 维摩通系统");

// The program's one visible window while it sits in the notification area: its icon, embedded
// in the panel at the bottom of the screen.
QString trayIconWindow(qint64 pid) {
    const QStringList windows = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--pid"), QString::number(pid)})
                                    .split(u'\n', Qt::SkipEmptyParts);
    for (const QString& w : windows) {
        const QRect g = geometryOf(w);
        if (g.width() > 0 && g.width() <= 64 && g.top() > 900)
            return w;
    }
    return QString();
}

// Message boxes carry the application's title; so does the icon's own window.
QStringList messageBoxes(const QString& icon) {
    QStringList boxes = visibleNamed(QStringLiteral("^Velmora$"));
    boxes.removeAll(icon);
    return boxes;
}

} // namespace

class TestVelmoraXvfb : public QObject {
    Q_OBJECT
private slots:
    void startedWithTheSystem();
};

void TestVelmoraXvfb::startedWithTheSystem() {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("Data"));
    const QString velmora = qEnvironmentVariable("VELMORA_BIN_DIR") + QStringLiteral("/velmora");
    QVERIFY(QFile::exists(velmora));
    const Settings settings(QStringLiteral("velmora"));
    QFile::remove(settings.fileName());
    QVERIFY(settings.SaveSetting(Settings::kStartUp, QStringLiteral("1")));

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(velmora, {QStringLiteral("--data"), data});
    QVERIFY(program.waitForStarted());
    auto stop = qScopeGuard([&] {
        program.terminate();
        if (!program.waitForFinished(10000))
            program.kill();
    });

    // Only the icon: neither the password window nor the main window.
    QString icon;
    QTRY_VERIFY_WITH_TIMEOUT(!(icon = trayIconWindow(program.processId())).isEmpty(), 30000);
    QVERIFY(visibleNamed(kPassCaption).isEmpty());
    QVERIFY(visibleNamed(kMainCaption).isEmpty());

    // A second start on the same folder hands over and ends; the password window comes.
    int exitCode = -2;
    run(velmora, {QStringLiteral("--data"), data}, &exitCode);
    QCOMPARE(exitCode, 0);
    QTRY_COMPARE_WITH_TIMEOUT(visibleNamed(kPassCaption).size(), 1, 20000);
    QVERIFY(visibleNamed(kMainCaption).isEmpty());

    // Cancelled: the program goes on in the notification area, and the icon asks again.
    typeInto(visibleNamed(kPassCaption).first(), QStringLiteral("wrong"));
    QTRY_COMPARE_WITH_TIMEOUT(messageBoxes(icon).size(), 1, 20000); // "密码错"
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), messageBoxes(icon).first()});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    QTRY_VERIFY_WITH_TIMEOUT(messageBoxes(icon).isEmpty(), 20000);
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), visibleNamed(kPassCaption).first()});
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")}); // nothing: not a dialog
    QCOMPARE(visibleNamed(kPassCaption).size(), 1);
    const QRect passGeometry = geometryOf(visibleNamed(kPassCaption).first());
    // Command2 "取消" at 1800,1440 twips in the window.
    click(QRect(passGeometry.left() + 120, passGeometry.top() + 96, 81, 22));
    QTRY_VERIFY_WITH_TIMEOUT(visibleNamed(kPassCaption).isEmpty(), 20000);
    QCOMPARE(program.state(), QProcess::Running);
    QVERIFY(visibleNamed(kMainCaption).isEmpty());

    QTRY_VERIFY_WITH_TIMEOUT(!(icon = trayIconWindow(program.processId())).isEmpty(), 20000);
    click(geometryOf(icon));
    QTRY_COMPARE_WITH_TIMEOUT(visibleNamed(kPassCaption).size(), 1, 20000);
    typeInto(visibleNamed(kPassCaption).first(), QString::fromUtf8(BuildConfig::kInitialPassword));
    QTRY_COMPARE_WITH_TIMEOUT(visibleNamed(kMainCaption).size(), 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(visibleNamed(kPassCaption).isEmpty(), 20000);
    QCOMPARE(program.state(), QProcess::Running);
}

QTEST_MAIN(TestVelmoraXvfb)
#include "test_velmora_xvfb.moc"
