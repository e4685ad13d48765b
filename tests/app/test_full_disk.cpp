// A full disk and a read-only data folder: every write that cannot be made is reported with a
// message naming its file, nothing already stored is lost or shortened, and the program goes on;
// once the disk takes writes again the changes kept in memory reach it.
//
// The data folder lies on a small tmpfs of its own (mounting needs root, as in CI).
#include "app/FrmMain.h"
#include "support/MainWindowControls.h"
#include "gui/ListView.h"
#include "core/Settings.h"
#include "core/Cp936.h"
#include "flatstore/ContactBook.h"
#include "contacts/ContactCommands.h"
#include "contacts/ContactView.h"
#include "contacts/RecordPanel.h"
#include "history/HistoryCommands.h"
#include "reminders/ReminderCommands.h"
#include "reminders/ReminderRecord.h"
#include "support/ScriptedDialogs.h"
#include "support/TestData.h"

#include <QAction>
#include <QDirIterator>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

bool run(const QStringList& command) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(command.first(), command.mid(1));
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QMap<QString, QByteArray> filesBelow(const QString& root) {
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, TestData::readFile(path));
    }
    return files;
}

QString contactName(int i) {
    return QStringLiteral("客户%1").arg(i);
}

} // namespace

class TestFullDisk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void writesFailWithoutLosingData();

private:
    struct Action {
        QString name;
        std::function<void()> run;
        QString file;       // the file a failure names
        bool failsWhenFull; // a write in place needs no new space and succeeds on a full disk
    };
    QList<Action> actions();
    void tryAll(const QString& phase, bool full);
    int rowOf(const QString& name) const;

    QTemporaryDir tmp_;
    QString mount_;
    QString root_;
    bool mounted_ = false;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<FrmMain> w_;
    int added_ = 0;
};

void TestFullDisk::initTestCase() {
    TestData::resetUserHomes();
    Settings().SaveSetting(Settings::kViewRemind, u"Y"_qs);
    // The automatic snapshots go to another disk: this test is about the data folder's own.
    Settings().SaveSetting(u"Folder"_qs, tmp_.filePath(u"Backups"_qs), u"Backup"_qs);
    mount_ = tmp_.filePath(u"disk"_qs);
    QVERIFY(QDir().mkpath(mount_));
    if (!run({u"mount"_qs, u"-t"_qs, u"tmpfs"_qs, u"-o"_qs, u"size=512k,mode=0700"_qs, u"tmpfs"_qs, mount_}))
        QSKIP("cannot mount a tmpfs here (it needs root): the full-disk and read-only cases did not run");
    mounted_ = true;
}

void TestFullDisk::cleanupTestCase() {
    w_.reset();
    dialogs_.reset();
    if (mounted_)
        run({u"umount"_qs, u"-l"_qs, mount_});
}

int TestFullDisk::rowOf(const QString& name) const {
    for (int i = 1; i <= controls(w_).ListView1->rowCount(); ++i)
        if (controls(w_).ListView1->rowText(i) == name)
            return i;
    return 0;
}

QList<TestFullDisk::Action> TestFullDisk::actions() {
    const DataDir data(root_);
    const QString history = data.history() + u"/客户1"_qs;
    return {
        {u"add"_qs,
         [this] {
             controls(w_).mnuAdd->trigger();
             controls(w_).panel->box(kName)->setText(QStringLiteral("新客户%1").arg(++added_));
             controls(w_).panel->cmdSave->click();
         },
         data.personFile(), true},
        {u"modify"_qs,
         [this] {
             w_->contacts().view().showListRow(rowOf(contactName(1)));
             controls(w_).mnuModify->trigger();
             controls(w_).panel->box(kCompany)->setText(QStringLiteral("公司%1").arg(++added_));
             controls(w_).panel->cmdSave->click();
         },
         data.personFile(), false},
        {u"delete"_qs,
         [this] {
             controls(w_).ListView1->clearSelection();
             controls(w_).ListView1->setRowSelected(rowOf(contactName(2 + added_++)), true);
             controls(w_).mnuDelete->trigger();
         },
         data.personFile(), true},
        {u"import"_qs,
         [this] {
             const QString csv = tmp_.filePath(u"in.csv"_qs);
             QVERIFY(
                 TestData::writeFile(csv, Cp936::encode(QStringLiteral("h\r\n导入%1\r\n").arg(++added_))));
             dialogs_->fileAnswers.enqueue(csv);
             controls(w_).mnuImport->trigger();
         },
         data.personFile(), true},
        {u"reminder"_qs,
         [this] {
             w_->contacts().view().showListRow(rowOf(contactName(1)));
             w_->reminders().AddReminder(u"3"_qs, u"4"_qs, u"提醒"_qs);
         },
         data.reminderFile(), true},
        {u"history"_qs, [this] { w_->history().AppendHistory(contactName(1), u"26年01月02日-来访"_qs); },
         history, true},
    };
}

void TestFullDisk::tryAll(const QString& phase, bool full) {
    for (const Action& action : actions()) {
        const QString what = phase + u' ' + action.name;
        const QMap<QString, QByteArray> before = filesBelow(root_);
        const qsizetype messagesBefore = dialogs_->messages.size();
        action.run();
        QVERIFY2(w_->isVisible(), qPrintable(what));
        const QList<ScriptedDialogs::Message> said = dialogs_->messages.mid(messagesBefore);
        const QMap<QString, QByteArray> after = filesBelow(root_);
        if (full && !action.failsWhenFull) {
            QVERIFY2(said.isEmpty(), qPrintable(what));
            QCOMPARE(after.value(action.file).size(), before.value(action.file).size());
            continue;
        }
        // Reported, naming the file; and every stored file exactly as it was.
        bool named = false;
        for (const ScriptedDialogs::Message& m : said)
            named = named ||
                    (m.icon == Dialogs::Icon::Stop && m.text.contains(QDir::toNativeSeparators(action.file)));
        QVERIFY2(named,
                 qPrintable(what + u": "_qs + dialogs_->messageTexts().mid(messagesBefore).join(u" | "_qs)));
        QCOMPARE(after.keys(), before.keys());
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY2(after.value(it.key()) == it.value(), qPrintable(what + u": "_qs + it.key()));
    }
}

void TestFullDisk::writesFailWithoutLosingData() {
    root_ = mount_ + u"/Data"_qs;
    const DataDir data(root_);
    // Sizes chosen so that one more record or line needs a new page of the tmpfs: 32 contacts
    // (8000 bytes), 68 reminders (4080 bytes), a history file of exactly one page.
    QByteArray contacts, reminders, history;
    for (int i = 1; i <= 32; ++i)
        contacts += TestData::contactRecord({contactName(i)});
    for (int i = 0; i < 68; ++i)
        reminders +=
            ReminderRecord::make(contactName(1), u"1月2日"_qs, QStringLiteral("第%1条").arg(i)).toBytes();
    for (int i = 0; i < 64; ++i)
        history += QByteArray(62, 'x') + "\r\n";
    QVERIFY(QDir().mkpath(data.history()));
    QVERIFY(TestData::writeFile(data.personFile(), contacts));
    QVERIFY(TestData::writeFile(data.reminderFile(), reminders));
    QVERIFY(TestData::writeFile(data.history() + u"/客户1"_qs, history));
    // The day's call log stays open while the program runs, which would keep the folder from
    // being made read-only; it lives outside.
    QVERIFY(QDir().mkpath(tmp_.filePath(u"logs"_qs)));
    QVERIFY(QFile::link(tmp_.filePath(u"logs"_qs), data.logFiles()));

    dialogs_ = std::make_unique<ScriptedDialogs>();
    w_ = std::make_unique<FrmMain>(data);
    QVERIFY(w_->Form_Load());
    w_->show();
    QCOMPARE(dialogs_->messageTexts(), QStringList());

    // Fill the disk.
    {
        QFile filler(mount_ + u"/filler"_qs);
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
    }
    tryAll(u"full"_qs, true);

    QVERIFY(run({u"mount"_qs, u"-o"_qs, u"remount,ro"_qs, mount_}));
    tryAll(u"read-only"_qs, false);
    QVERIFY(run({u"mount"_qs, u"-o"_qs, u"remount,rw"_qs, mount_}));
    QVERIFY(QFile::remove(mount_ + u"/filler"_qs));

    // The program went on, and nothing the user did was dropped: the exit writes what the disk
    // refused, and the next start shows it.
    const QStringList shown = [this] {
        QStringList names;
        for (int i = 1; i <= controls(w_).ListView1->rowCount(); ++i)
            names << controls(w_).ListView1->rowText(i);
        return names;
    }();
    const qsizetype messagesBefore = dialogs_->messages.size();
    w_->close();
    QCOMPARE(dialogs_->messageTexts().mid(messagesBefore), QStringList());
    w_.reset();
    FrmMain again(data);
    QVERIFY(again.Form_Load());
    QStringList loaded;
    for (int i = 1; i <= controls(again).ListView1->rowCount(); ++i)
        loaded << controls(again).ListView1->rowText(i);
    QCOMPARE(loaded, shown);
    again.close();
}

QTEST_MAIN(TestFullDisk)
#include "test_full_disk.moc"
