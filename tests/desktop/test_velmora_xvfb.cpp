// The program itself on a virtual X screen with a notification area (with_tray.sh): started with
// the system it shows nothing but its icon; a click on the icon, or a second start on the same
// data folder, brings the password window, and the password the main window.
#include "BuildConfig.h"
#include "core/Settings.h"
#include "support/TestData.h"
#include "support/XDesktop.h"

#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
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
    void endedFromOutside_data();
    void endedFromOutside();
    void endedFromOutsideWhileTheWriteFails();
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
    const auto iconOfProgram = [&program] { return trayIconWindow(program.processId()); };
    QString icon = waitFor(iconOfProgram, 30000);
    QVERIFY(!icon.isEmpty());
    QVERIFY(visibleNamed(kPassCaption).isEmpty());
    QVERIFY(visibleNamed(kMainCaption).isEmpty());

    // A second start on the same folder hands over and ends; the password window comes.
    int exitCode = -2;
    run(velmora, {QStringLiteral("--data"), data}, &exitCode);
    QCOMPARE(exitCode, 0);
    QString password = waitForOnly(kPassCaption, 20000);
    QVERIFY(!password.isEmpty());
    QVERIFY(visibleNamed(kMainCaption).isEmpty());

    // Cancelled: the program goes on in the notification area, and the icon asks again.
    typeInto(password, QStringLiteral("wrong"));
    const QString box = waitFor( // "密码错"
        [&icon] {
            const QStringList boxes = messageBoxes(icon);
            return boxes.size() == 1 ? boxes.first() : QString();
        },
        20000);
    QVERIFY(!box.isEmpty());
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), box});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    QTRY_VERIFY_WITH_TIMEOUT(messageBoxes(icon).isEmpty(), 20000);
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), password});
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")}); // nothing: not a dialog
    QCOMPARE(waitForOnly(kPassCaption, 0), password);
    const QRect passGeometry = geometryOf(password);
    // Command2 "取消" at 1800,1440 twips in the window.
    click(QRect(passGeometry.left() + 120, passGeometry.top() + 96, 81, 22));
    QTRY_VERIFY_WITH_TIMEOUT(visibleNamed(kPassCaption).isEmpty(), 20000);
    QCOMPARE(program.state(), QProcess::Running);
    QVERIFY(visibleNamed(kMainCaption).isEmpty());

    icon = waitFor(iconOfProgram, 20000);
    QVERIFY(!icon.isEmpty());
    click(geometryOf(icon));
    password = waitForOnly(kPassCaption, 20000);
    QVERIFY(!password.isEmpty());
    typeInto(password, QString::fromUtf8(BuildConfig::kInitialPassword));
    QVERIFY(!waitForOnly(kMainCaption, 20000).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(visibleNamed(kPassCaption).isEmpty(), 20000);
    QCOMPARE(program.state(), QProcess::Running);
}

void TestVelmoraXvfb::endedFromOutside_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("startUp");
    QTest::addColumn<bool>("questionOpen");
    QTest::newRow("SIGTERM in the notification area") << int(SIGTERM) << u"1"_qs << false;
    QTest::newRow("SIGTERM with a question box open") << int(SIGTERM) << u"1"_qs << true;
    QTest::newRow("SIGHUP in the notification area") << int(SIGHUP) << u"1"_qs << false;
    QTest::newRow("SIGINT at the password window") << int(SIGINT) << u"0"_qs << false;
}

// The desktop session ends the program with a signal: it ends as when its main window is closed
// (the contact file rewritten when due, the lock released) and reports success.
void TestVelmoraXvfb::endedFromOutside() {
    QFETCH(int, signal);
    QFETCH(QString, startUp);
    QFETCH(bool, questionOpen);
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("Data"));
    const QString person = data + QStringLiteral("/Person.txt");
    const QString velmora = qEnvironmentVariable("VELMORA_BIN_DIR") + QStringLiteral("/velmora");
    QVERIFY(QDir().mkpath(data));
    // A record skipped at load makes the rewrite at the end due.
    const QByteArray contacts = TestData::contactRecord({u"甲"_qs}) + TestData::contactRecord({u"乙"_qs});
    QVERIFY(TestData::writeFile(person, QByteArray(250, '\0') + contacts));
    // A folder others can read brings the privacy question before anything else at load.
    ::chmod(QFile::encodeName(data).constData(), questionOpen ? 0755 : 0700);
    ::chmod(QFile::encodeName(person).constData(), questionOpen ? 0644 : 0600);
    const Settings settings(QStringLiteral("velmora"));
    QFile::remove(settings.fileName());
    QVERIFY(settings.SaveSetting(Settings::kStartUp, startUp));

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(velmora, {QStringLiteral("--data"), data});
    QVERIFY(program.waitForStarted());
    auto stop = qScopeGuard([&] {
        if (program.state() != QProcess::NotRunning && !program.waitForFinished(100))
            program.kill();
    });
    if (questionOpen)
        QVERIFY(!waitForOnly(QStringLiteral("^Velmora$"), 30000).isEmpty());
    else if (startUp == u"1")
        QVERIFY(!waitFor([&program] { return trayIconWindow(program.processId()); }, 30000).isEmpty());
    else
        QVERIFY(!waitForOnly(kPassCaption, 30000).isEmpty());

    QCOMPARE(::kill(static_cast<pid_t>(program.processId()), signal), 0);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // Behind the password window the main window never loaded: nothing was due.
    QCOMPARE(TestData::readFile(person), startUp == u"1" ? contacts : QByteArray(250, '\0') + contacts);
    QVERIFY(!QFile::exists(data + QStringLiteral("/velmora.lock")));
    // The question was closed unanswered: nothing changed, and it comes again next time.
    QCOMPARE(TestData::mode(data), questionOpen ? 0755 : 0700);
    QVERIFY(!settings.Contains(QStringLiteral("DataAccess")));
}

// The data folder gone when the session ends: the program does not wait for anyone to read that
// the contact file cannot be written. It says so on standard error, keeps the contacts beside
// the settings for the next start, and ends.
void TestVelmoraXvfb::endedFromOutsideWhileTheWriteFails() {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("Data"));
    const QString person = data + QStringLiteral("/Person.txt");
    const QString velmora = qEnvironmentVariable("VELMORA_BIN_DIR") + QStringLiteral("/velmora");
    QVERIFY(QDir().mkpath(data));
    const QByteArray contacts = TestData::contactRecord({u"甲"_qs}) + TestData::contactRecord({u"乙"_qs});
    QVERIFY(TestData::writeFile(person, QByteArray(250, '\0') + contacts));
    ::chmod(QFile::encodeName(data).constData(), 0700);
    ::chmod(QFile::encodeName(person).constData(), 0600);
    const Settings settings(QStringLiteral("velmora"));
    QFile::remove(settings.fileName());
    QVERIFY(QDir(settings.configFolder() + QStringLiteral("/Recovery")).removeRecursively());
    QVERIFY(settings.SaveSetting(Settings::kStartUp, QStringLiteral("1")));

    QProcess program;
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(velmora, {QStringLiteral("--data"), data});
    QVERIFY(program.waitForStarted());
    auto stop = qScopeGuard([&] {
        if (program.state() != QProcess::NotRunning && !program.waitForFinished(100))
            program.kill();
    });
    QVERIFY(!waitFor([&program] { return trayIconWindow(program.processId()); }, 30000).isEmpty());
    // The icon shows before the load has written its last file (today's list): the folder goes
    // once nothing more is being written into it.
    QVERIFY(waitFor([&data] { return QDir(data).removeRecursively() ? QStringLiteral("gone") : QString(); }, 10000) ==
            QStringLiteral("gone"));

    QCOMPARE(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
    QVERIFY2(program.waitForFinished(30000), "still running: waiting for an answer nobody gives");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(errors.contains(QStringLiteral("无法写入文件：") + person), qPrintable(errors));
    const QDir recovery(settings.configFolder() + QStringLiteral("/Recovery"));
    const QStringList copies = recovery.entryList({QStringLiteral("*.copy")}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(TestData::readFile(recovery.filePath(copies.first())), contacts);
}

QTEST_MAIN(TestVelmoraXvfb)
#include "test_velmora_xvfb.moc"
