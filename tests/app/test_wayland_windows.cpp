// The main window and the boxes it brings under a Wayland compositor (weston, with_weston.sh),
// where the compositor, not the program, places top-level windows and Qt draws their title bars.
#include "app/FrmMain.h"
#include "core/Settings.h"
#include "gui/AppLook.h"
#include "support/ScriptedDialogs.h"
#include "support/TestData.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

namespace {

QStringList g_messages;
QtMessageHandler g_previous = nullptr;

void record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    g_messages << message;
    g_previous(type, context, message);
}

// The whole screen as the compositor shows it, when VELMORA_SCREENSHOTS names a folder (weston
// started with its screenshot protocol: with_weston.sh does that when the variable is set).
void screenshot(const QString& name) {
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir dir(folder);
    for (const QString& old : dir.entryList({u"wayland-screenshot-*.png"_qs}))
        dir.remove(old);
    QProcess shooter;
    shooter.setWorkingDirectory(folder);
    shooter.start(u"weston-screenshooter"_qs, {});
    // The compositor answers once the program has drawn what it shows: events keep flowing.
    QTRY_VERIFY_WITH_TIMEOUT(shooter.state() == QProcess::NotRunning, 20000);
    const QStringList shots = dir.entryList({u"wayland-screenshot-*.png"_qs});
    QVERIFY2(!shots.isEmpty(), qPrintable(QString::fromLocal8Bit(shooter.readAllStandardError())));
    dir.remove(name + u".png"_qs);
    QVERIFY(dir.rename(shots.first(), name + u".png"_qs));
}

} // namespace

class TestWaylandWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (!QGuiApplication::platformName().startsWith(u"wayland"_qs))
            QSKIP("runs under a Wayland compositor (with_weston.sh)");
        TestData::resetUserHomes();
        AppLook::apply(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    }
    void init() { tmp_ = std::make_unique<QTemporaryDir>(); }
    void cleanup() { tmp_.reset(); }
    void mainWindowWarnsNothing();
    void reminderBoxBelongsToItsOwner();

private:
    DataDir data() const { return DataDir(tmp_->filePath(u"Data"_qs)); }
    std::unique_ptr<QTemporaryDir> tmp_;
};

// Qt's notification-area icon made without a notification area warned at every main window:
// "No such signal QPlatformNativeInterface::systemTrayWindowChanged(QScreen*)".
void TestWaylandWindows::mainWindowWarnsNothing() {
    ScriptedDialogs dialogs;
    QVERIFY(Settings().SaveSetting(Settings::kViewRemind, u"Y"_qs));
    g_messages.clear();
    g_previous = qInstallMessageHandler(record);
    {
        FrmMain w(data());
        const bool loaded = w.Form_Load();
        w.show();
        const bool exposed = QTest::qWaitForWindowExposed(&w);
        qInstallMessageHandler(g_previous);
        QVERIFY(loaded);
        QVERIFY(exposed);
    }
    QVERIFY2(g_messages.filter(u"QObject::connect"_qs).isEmpty(), qPrintable(g_messages.join(u'\n')));
}

// The "请查看“今日提醒”" box the main window brings when it is first shown: its whole title and its
// place are looked at on the screenshot (VELMORA_SCREENSHOTS).
void TestWaylandWindows::reminderBoxBelongsToItsOwner() {
    QVERIFY(Settings().SaveSetting(Settings::kViewRemind, u"N"_qs));
    QVERIFY(Settings().SaveSetting(Settings::kRemindDate, QString()));
    FrmMain w(data());
    QVERIFY(w.Form_Load());
    bool checked = false;
    QTimer watch;
    watch.setInterval(20);
    connect(&watch, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        watch.stop();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QCOMPARE(box->text(), u"请查看“今日提醒”"_qs);
        QCOMPARE(box->windowTitle(), u"Velmora"_qs);
        // A Wayland client cannot place a top-level window: the compositor places it, over its
        // owner where the compositor follows the owner it is told (the transient parent).
        QCOMPARE(box->windowHandle()->transientParent(), w.windowHandle());
        screenshot(u"wayland-reminder-box"_qs);
        checked = true;
        box->button(QMessageBox::Ok)->click();
    });
    watch.start();
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(checked, 30000);
}

QTEST_MAIN(TestWaylandWindows)
#include "test_wayland_windows.moc"
