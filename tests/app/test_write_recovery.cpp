// A write at the end of the program that fails (the data folder gone, the disk full) loses
// nothing: an end from outside tells nobody on screen and never waits for an answer, keeps what
// it could not write beside the settings, and the next start offers to put it back.
#include "app/FrmMain.h"
#include "core/RecoveryCopies.h"
#include "core/Settings.h"
#include "gui/ListView.h"
#include "gui/SignalShutdown.h"
#include "support/MainWindowControls.h"
#include "support/ScriptedDialogs.h"
#include "support/TestData.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class TestWriteRecovery : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        TestData::resetUserHomes();
        Settings().SaveSetting(Settings::kViewRemind, u"Y"_qs);
    }
    void failedWriteAtSignalEndIsOfferedAtTheNextStart_data();
    void failedWriteAtSignalEndIsOfferedAtTheNextStart();
};

void TestWriteRecovery::failedWriteAtSignalEndIsOfferedAtTheNextStart_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("putBack");
    QTest::addColumn<bool>("copyKept");
    QTest::newRow("恢复") << 0 << true << false;
    QTest::newRow("以后再说") << 1 << false << true;
    QTest::newRow("放弃保存的内容") << 2 << false << false;
    QTest::newRow("closed unanswered") << -1 << false << true;
}

void TestWriteRecovery::failedWriteAtSignalEndIsOfferedAtTheNextStart() {
    QFETCH(int, answer);
    QFETCH(bool, putBack);
    QFETCH(bool, copyKept);
    QTemporaryDir tmp;
    const DataDir data(tmp.filePath(u"Data"_qs));
    QVERIFY(QDir().mkpath(data.root()));
    const QByteArray contacts = TestData::contactRecord({u"甲"_qs}) + TestData::contactRecord({u"乙"_qs});
    // A record skipped at load makes the rewrite at the end due.
    QVERIFY(TestData::writeFile(data.personFile(), QByteArray(250, '\0') + contacts));
    // A private folder: no question about who may read it comes first.
    QVERIFY(QFile::setPermissions(data.root(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QFile::setPermissions(data.personFile(), QFile::ReadOwner | QFile::WriteOwner));
    const RecoveryCopies copies = RecoveryCopies::besideSettings();
    QVERIFY(QDir(copies.folder()).removeRecursively());

    ScriptedDialogs dialogs;
    {
        FrmMain w(data);
        QVERIFY(w.Form_Load());
        w.show();
        QVERIFY(QDir(data.root()).removeRecursively());
        // The shutdown runs from the program's main event loop.
        QEventLoop mainLoop;
        SignalShutdown shutdown([&] {
            w.close();
            mainLoop.quit();
        });
        QTimer::singleShot(0, &shutdown, &SignalShutdown::request);
        QTimer::singleShot(20000, &mainLoop, [&] { mainLoop.exit(1); }); // a safety net
        QCOMPARE(mainLoop.exec(), 0);
        // Nobody is asked: a box here would wait for an answer that never comes.
        QVERIFY(dialogs.messages.isEmpty());
        QVERIFY(dialogs.choices.isEmpty());
    }
    const QList<RecoveryCopies::Copy> kept = copies.copiesFor(data.root());
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().target, data.personFile());
    QCOMPARE(TestData::readFile(kept.first().path), contacts);
    QCOMPARE(copies.copiesFor(tmp.filePath(u"Other"_qs)).size(), 0);

    // The next start, before the book is read.
    dialogs.choiceAnswers.enqueue(answer);
    FrmMain next(data);
    QVERIFY(next.Form_Load());
    QCOMPARE(dialogs.choices.size(), 1);
    QVERIFY(dialogs.choices.first().text.contains(QDir::toNativeSeparators(data.personFile())));
    QVERIFY(dialogs.choices.first().text.contains(QDir::toNativeSeparators(kept.first().path)));
    QCOMPARE(dialogs.choices.first().buttons,
             (QStringList{u"恢复"_qs, u"以后再说"_qs, u"放弃保存的内容"_qs}));
    QVERIFY(dialogs.messages.isEmpty());
    QCOMPARE(TestData::readFile(data.personFile()), putBack ? contacts : QByteArray());
    QCOMPARE(controls(next).ListView1->rowCount(), putBack ? 2 : 0);
    QCOMPARE(copies.copiesFor(data.root()).size(), copyKept ? 1 : 0);
    QCOMPARE(QFileInfo::exists(kept.first().path), copyKept);
}

QTEST_MAIN(TestWriteRecovery)
#include "test_write_recovery.moc"
