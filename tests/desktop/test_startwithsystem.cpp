/*
 * Checks the switch that starts the program at login and the menu items connected with it. A
 * toggle changes two things that must agree: a number in the settings and a desktop entry in an
 * autostart folder. The tests put a value in place with storeStartUp(), toggle directly or through
 * a menu action, then read the setting and the entry back. The settings file is common to the
 * tests, so each one that depends on the value stores it first. The backup item is checked here
 * too: it shows a message and opens a folder.
 */
#include "core/Settings.h"
#include "desktop/DesktopCommands.h"
#include "desktop/StartWithSystem.h"
#include "support/ScriptedDialogs.h"
#include "support/TestData.h"

#include <QAction>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kAbsent = QStringLiteral("<absent>");

// Removes the whole settings file first, so no value from an earlier row or test remains; for
// kAbsent it stops there.
void storeStartUp(const QString& value) {
    Settings settings;
    QFile::remove(settings.fileName());
    if (value != kAbsent)
        QVERIFY(settings.SaveSetting(Settings::kStartUp, value));
}

// The entry's key=value lines as a map (one group only).
QMap<QString, QString> readEntry(const QString& path) {
    QMap<QString, QString> keys;
    const QString text = QString::fromUtf8(TestData::readFile(path));
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        // Splits at the first equals sign, so a value may contain more of them. Lines without one,
        // such as the group header, and lines with an empty key are skipped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            keys.insert(line.left(eq), line.mid(eq + 1));
    }
    return keys;
}

} // namespace

class TestStartWithSystem : public QObject {
    Q_OBJECT
private slots:
    void init();
    void toggle_data();
    void toggle();
    void twiceReturns_data();
    void twiceReturns();
    void entryContent();
    void execQuoting_data();
    void execQuoting();
    void entryNotWritable();
    void menuItems();
    void backupPointer_data();
    void backupPointer();
    void entryCarriesTheDataFolder_data();
    void entryCarriesTheDataFolder();

private:
    QTemporaryDir dir_;
    // The autostart subfolder is not made by these tests, so the first toggle also shows that the
    // missing folder is created on the way.
    QString entryPath() const { return dir_.filePath(QStringLiteral("autostart/velmora.desktop")); }
    StartWithSystem make() const {
        return StartWithSystem(Settings(), QStringLiteral("/opt/velmora"), entryPath());
    }
};

// QtTest calls this before each test function and each data row, so an entry found later was
// written by that row.
void TestStartWithSystem::init() {
    QFile::remove(entryPath());
    QVERIFY(dir_.isValid());
}

// The rows fit one rule: read the value as a whole number n, with 0 for what is absent or no
// number, and store |n - 1|; the item is ticked unless that is 0. So 2 gives 1 and stays ticked,
// while 1 gives 0.
void TestStartWithSystem::toggle_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("ticked");
    QTest::newRow("absent") << kAbsent << QStringLiteral("1") << true;
    QTest::newRow("0") << QStringLiteral("0") << QStringLiteral("1") << true;
    QTest::newRow("1") << QStringLiteral("1") << QStringLiteral("0") << false;
    QTest::newRow("2 toggles to 1") << QStringLiteral("2") << QStringLiteral("1") << true;
    QTest::newRow("x counts as 0") << QStringLiteral("x") << QStringLiteral("1") << true;
    QTest::newRow("1.5 reads as 2") << QStringLiteral("1.5") << QStringLiteral("1") << true;
    QTest::newRow("-1") << QStringLiteral("-1") << QStringLiteral("2") << true;
    // One less than the lowest 32-bit int is -2147483649; its absolute value 2147483649 is above
    // the int maximum of 2147483647, so the calculation needs a wider type.
    QTest::newRow("lowest int does not overflow")
        << QStringLiteral("-2147483648") << QStringLiteral("2147483649") << true;
}

void TestStartWithSystem::toggle() {
    QFETCH(QString, stored);
    QFETCH(QString, after);
    QFETCH(bool, ticked);
    storeStartUp(stored);
    const StartWithSystem::Result result = make().toggle();
    QCOMPARE(result.ticked, ticked);
    QVERIFY(!result.failedFile);
    QCOMPARE(Settings().GetSetting(Settings::kStartUp), after);
    const auto entry = readEntry(entryPath());
    // Switching off keeps the file and marks it: Hidden=true tells a desktop to treat the entry as
    // deleted, and the GNOME key says the same with the opposite sign.
    QCOMPARE(entry.value(QStringLiteral("Hidden")),
             ticked ? QStringLiteral("false") : QStringLiteral("true"));
    QCOMPARE(entry.value(QStringLiteral("X-GNOME-Autostart-enabled")),
             ticked ? QStringLiteral("true") : QStringLiteral("false"));
}

// Two toggles return only to 0 or 1: 0 goes to 1 and back, 1 to 0 and back. A value like 2 would
// go to 1 and then 0, and an absent one ends as a stored 0.
void TestStartWithSystem::twiceReturns_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("afterTwice");
    QTest::newRow("absent") << kAbsent << QStringLiteral("0");
    QTest::newRow("0") << QStringLiteral("0") << QStringLiteral("0");
    QTest::newRow("1") << QStringLiteral("1") << QStringLiteral("1");
}

void TestStartWithSystem::twiceReturns() {
    QFETCH(QString, stored);
    QFETCH(QString, afterTwice);
    storeStartUp(stored);
    const StartWithSystem sws = make();
    const bool firstTick = sws.toggle().ticked;
    const QByteArray firstEntry = TestData::readFile(entryPath());
    const bool secondTick = sws.toggle().ticked;
    QCOMPARE(secondTick, !firstTick);
    QCOMPARE(Settings().GetSetting(Settings::kStartUp), afterTwice);
    QVERIFY(Settings().Contains(Settings::kStartUp)); // present now, not absent
    // The entry stays, saying "not registered" when the value went back to 0.
    QVERIFY(QFile::exists(entryPath()));
    QVERIFY(TestData::readFile(entryPath()) != firstEntry);
    QCOMPARE(readEntry(entryPath()).value(QStringLiteral("Hidden")),
             afterTwice == QStringLiteral("1") ? QStringLiteral("false") : QStringLiteral("true"));
    // The third toggle starts from the same state as the first and must write the same bytes: the
    // entry depends on the state alone, not on what the file held before.
    sws.toggle();
    QCOMPARE(TestData::readFile(entryPath()), firstEntry);
}

void TestStartWithSystem::entryContent() {
    storeStartUp(QStringLiteral("0"));
    QVERIFY(!make().toggle().failedFile);
    const QString text = QString::fromUtf8(TestData::readFile(entryPath()));
    QVERIFY(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    const auto entry = readEntry(entryPath());
    QCOMPARE(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    QCOMPARE(entry.value(QStringLiteral("Name")), QStringLiteral("Velmora"));
    // The program's folder and the fixed name "velmora".
    QCOMPARE(entry.value(QStringLiteral("Exec")), QStringLiteral("\"/opt/velmora/velmora\""));
    QCOMPARE(entry.value(QStringLiteral("Hidden")), QStringLiteral("false"));
    QCOMPARE(entry.value(QStringLiteral("X-LXQt-Need-Tray")), QStringLiteral("true"));
    // toInt() gives 0 for a missing or unreadable value, so this also fails when the key is
    // absent.
    QVERIFY(entry.value(QStringLiteral("X-GNOME-Autostart-Delay")).toInt() > 0);
    QCOMPARE(entry.value(QStringLiteral("Terminal")), QStringLiteral("false"));
}

// Two escapings follow each other: quoting puts a backslash before a dollar sign, backquote,
// double quote or backslash, then the desktop entry's string rules double each backslash. A dollar
// sign therefore reaches the file behind two backslashes, and a single backslash becomes four. The
// C++ literals double them once more. A percent sign is doubled because a single one begins a
// field code.
void TestStartWithSystem::execQuoting_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << QStringLiteral("/usr/bin/velmora") << QStringLiteral("\"/usr/bin/velmora\"");
    QTest::newRow("blank and Chinese") << QStringLiteral("/home/张三/我的 程序/velmora")
                                       << QStringLiteral("\"/home/张三/我的 程序/velmora\"");
    QTest::newRow("dollar and backquote")
        << QStringLiteral("/a$b`c/velmora") << QStringLiteral("\"/a\\\\$b\\\\`c/velmora\"");
    QTest::newRow("double quote") << QStringLiteral("/a\"b/velmora")
                                  << QStringLiteral("\"/a\\\\\"b/velmora\"");
    QTest::newRow("backslash") << QStringLiteral("/a\\b/velmora")
                               << QStringLiteral("\"/a\\\\\\\\b/velmora\"");
    QTest::newRow("percent") << QStringLiteral("/100%/velmora") << QStringLiteral("\"/100%%/velmora\"");
    QTest::newRow("newline") << QStringLiteral("/a\nb/velmora") << QStringLiteral("\"/a\\nb/velmora\"");
}

void TestStartWithSystem::execQuoting() {
    QFETCH(QString, path);
    QFETCH(QString, exec);
    QCOMPARE(StartWithSystem::quoteExecArgument(path), exec);
    // One line per key whatever the path holds.
    const QString content = QString::fromUtf8(StartWithSystem::entryContent(path, true));
    QCOMPARE(content.count(QStringLiteral("\nExec=")), 1);
    QVERIFY(content.contains(QStringLiteral("\nExec=") + exec + u'\n'));
}

void TestStartWithSystem::entryNotWritable() {
    storeStartUp(QStringLiteral("0"));
    // A file where the autostart folder should be.
    QTemporaryDir blocked;
    // A plain file of that name keeps the folder from being created, even for a user whom file
    // permissions do not stop.
    QVERIFY(TestData::writeFile(blocked.filePath(QStringLiteral("autostart")), "x"));
    const StartWithSystem sws(Settings(), QStringLiteral("/opt/velmora"),
                              blocked.filePath(QStringLiteral("autostart/velmora.desktop")));
    const StartWithSystem::Result result = sws.toggle();
    QCOMPARE(result.failedFile.value_or(QString()),
             blocked.filePath(QStringLiteral("autostart/velmora.desktop")));
    QCOMPARE(Settings().GetSetting(Settings::kStartUp), QStringLiteral("1")); // changes all the same
    QVERIFY(result.ticked);
}

void TestStartWithSystem::menuItems() {
    storeStartUp(QStringLiteral("2"));
    ScriptedDialogs dialogs;
    QTemporaryDir data;
    const DataDir dataDir(data.filePath(QStringLiteral("Data")));
    QWidget window;
    QAction startUp(QStringLiteral("随系统启动"));
    startUp.setCheckable(true);
    startUp.setChecked(true);
    QAction about, introduction, backup;
    for (QAction* a : {&startUp, &about, &introduction, &backup})
        a->setEnabled(false);
    new DesktopCommands(&window, dataDir, &startUp, &about, &introduction, &backup, make());
    for (QAction* a : {&startUp, &about, &introduction, &backup})
        QVERIFY(a->isEnabled());

    // trigger() first flips a checkable action by itself, here from ticked to clear. The handler
    // must then set the mark from the toggle's result, or it would be wrong for 2.
    startUp.trigger(); // "2" toggles to 1: the mark stays
    QVERIFY(startUp.isChecked());
    QCOMPARE(Settings().GetSetting(Settings::kStartUp), QStringLiteral("1"));
    startUp.trigger();
    QVERIFY(!startUp.isChecked());
    QCOMPARE(Settings().GetSetting(Settings::kStartUp), QStringLiteral("0"));
    QVERIFY(dialogs.messages.isEmpty());
}

void TestStartWithSystem::backupPointer_data() {
    QTest::addColumn<QString>("dataFolder");
    QTest::addColumn<QString>("opened");
    // As the Windows program: the executable's folder, where the user sees Data.
    const QString exeFolder = DataDir::executableFolder();
    QTest::newRow("Data beside the executable") << exeFolder + QStringLiteral("/Data") << exeFolder;
    // Installed: the executable's folder holds no data, so the data folder itself.
    const QString userData = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/velmora/Data");
    QTest::newRow("installed, user data folder") << userData << userData;
    // The rows are built before the test makes its temporary folder, so a placeholder marks where
    // its path goes.
    QTest::newRow("--data") << QStringLiteral("<tmp>/客户资料") << QStringLiteral("<tmp>/客户资料");
}

void TestStartWithSystem::backupPointer() {
    QFETCH(QString, dataFolder);
    QFETCH(QString, opened);
    QTemporaryDir tmp;
    dataFolder.replace(QStringLiteral("<tmp>"), tmp.path());
    opened.replace(QStringLiteral("<tmp>"), tmp.path());
    ScriptedDialogs dialogs;
    QWidget window;
    QAction backup;
    new DesktopCommands(&window, DataDir(dataFolder), nullptr, nullptr, nullptr, &backup, make());
    // A folder that does not exist lists as empty, so the comparison at the end also works for the
    // --data row, whose folder this test does not make.
    const QStringList before = QDir(opened).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);

    // The message, then the folder; nothing copied.
    backup.trigger();
    QCOMPARE(dialogs.messageTexts(),
             QStringList{QStringLiteral(
                 "Velmora 的所有数据存放在 Data 目录里面，如果您要备份数据，可以将此目录备份")});
    QCOMPARE(dialogs.messages.first().icon, Dialogs::Icon::Information);
    QCOMPARE(dialogs.messages.first().title, QStringLiteral("Velmora"));
    QCOMPARE(dialogs.openedUrls, QList<QUrl>{QUrl::fromLocalFile(opened)});
    QCOMPARE(QDir(opened).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
}

void TestStartWithSystem::entryCarriesTheDataFolder_data() {
    QTest::addColumn<QString>("folder"); // inside a temporary folder
    QTest::addColumn<QString>("quoted"); // the folder's Exec form after that folder's path
    QTest::newRow("plain") << QStringLiteral("Data") << QStringLiteral("/Data\"");
    QTest::newRow("blank and Chinese") << QStringLiteral("我的 资料") << QStringLiteral("/我的 资料\"");
    QTest::newRow("reserved characters")
        << QStringLiteral("a$b\"c%d") << QStringLiteral("/a\\\\$b\\\\\"c%%d\"");
}

// A user of --data gets the same book at login: the entry names the folder the program was
// started with, quoted as desktop entries require.
void TestStartWithSystem::entryCarriesTheDataFolder() {
    QFETCH(QString, folder);
    QFETCH(QString, quoted);
    storeStartUp(QStringLiteral("0"));
    ScriptedDialogs dialogs;
    QTemporaryDir data;
    // resolve() marks the folder as chosen by the user; further down the same path goes straight
    // to DataDir, and the entry is then expected without --data.
    const DataDir chosen = DataDir::resolve(data.filePath(folder));
    QVERIFY(chosen.chosenOnCommandLine());
    QWidget window;
    QAction startUp(QStringLiteral("随系统启动"));
    startUp.setCheckable(true);
    new DesktopCommands(&window, chosen, &startUp, nullptr, nullptr, nullptr, make());
    startUp.trigger();
    QVERIFY(startUp.isChecked());
    // The temporary folder's path goes in as it is, which holds as long as it has no reserved
    // characters itself. The column then adds the quoted rest and the closing quotation mark.
    QCOMPARE(readEntry(entryPath()).value(QStringLiteral("Exec")),
             QStringLiteral("\"/opt/velmora/velmora\" --data \"") + data.path() + quoted);
    QVERIFY(dialogs.messages.isEmpty());

    // Started without --data: the entry names no folder, so the default one is used.
    QAction plainStartUp(QStringLiteral("随系统启动"));
    plainStartUp.setCheckable(true);
    new DesktopCommands(&window, DataDir(data.filePath(folder)), &plainStartUp, nullptr, nullptr, nullptr,
                        make());
    plainStartUp.trigger(); // 1 becomes 0
    // The first trigger switched off the 1 left by the earlier action; this one stores 1 again and
    // writes the entry anew, which must no longer hold the --data part from before.
    plainStartUp.trigger();
    QVERIFY(plainStartUp.isChecked());
    QCOMPARE(readEntry(entryPath()).value(QStringLiteral("Exec")),
             QStringLiteral("\"/opt/velmora/velmora\""));
}

QTEST_MAIN(TestStartWithSystem)
#include "test_startwithsystem.moc"
