// The call list is printed through a real CUPS scheduler started for this test, with printers
// whose output goes to files: what the user is told must match what the scheduler did.
#include "gui/PrintQueue.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cups/cups.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// A scheduler of its own on a Unix socket in a short folder under /tmp; stopped at the end.
class PrivateCups {
public:
    // The path of a Unix socket has a small fixed limit (108 bytes on Linux), which a long TMPDIR
    // could exceed; run/cups.sock under this folder stays far below it.
    PrivateCups() : dir_(QStringLiteral("/tmp/velmora-cups-XXXXXX")) {}
    ~PrivateCups() {
        // A polite end first, so that cupsd can stop its own children; after 10 seconds it is
        // killed. The last wait collects the process before the folder it works in is removed.
        if (cupsd_.state() != QProcess::NotRunning) {
            cupsd_.terminate();
            if (!cupsd_.waitForFinished(10000))
                cupsd_.kill();
            cupsd_.waitForFinished(5000);
        }
    }
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    // The reason it could not start, or the empty text.
    QString start() {
        if (!dir_.isValid())
            return QStringLiteral("no temporary folder");
        // Given a list of folders, findExecutable() searches them instead of PATH, where /usr/sbin
        // is often missing for ordinary users.
        const QString cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin")});
        if (cupsd.isEmpty())
            return QStringLiteral("cupsd is not installed");
        // "run" holds the socket and "out" the printers' output; the other four are named in
        // cups-files.conf below.
        for (const char* sub : {"spool", "cache", "state", "log", "run", "out"})
            QDir(dir_.path()).mkpath(QString::fromLatin1(sub));
        // cupsd refuses to run its jobs as root: as root the folders it writes belong to lp.
        QString user;
        if (::geteuid() == 0) {
            const passwd* lp = ::getpwnam("lp");
            const group* lpGroup = ::getgrnam("lp");
            if (!lp || !lpGroup)
                return QStringLiteral("no user lp to run the scheduler's jobs");
            for (const char* sub : {"spool", "cache", "state", "out"})
                if (::chown(QFile::encodeName(dir_.filePath(QString::fromLatin1(sub))).constData(), lp->pw_uid,
                            lpGroup->gr_gid) != 0)
                    return QStringLiteral("cannot hand the folders to lp");
            // Appended to cups-files.conf below; for an ordinary user it stays empty and sets
            // nothing.
            user = QStringLiteral("User lp\nGroup lp\n");
        }
        // The socket is the only address listened on, and operations are allowed without a login,
        // so lpadmin, cupsreject and the like run here without asking for a password.
        write(QStringLiteral("cupsd.conf"), QStringLiteral("Listen %1\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                                                          "DefaultAuthType None\n<Location />\n  Order allow,deny\n"
                                                          "  Allow all\n</Location>\n<Policy default>\n  <Limit All>\n"
                                                          "    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n")
                                                .arg(socket()));
        // FileDevice Yes is what lets addPrinter() use file: addresses; cupsd refuses such
        // printers otherwise.
        write(QStringLiteral("cups-files.conf"),
              QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                             "TempDir %1/spool\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                             "PageLog %1/log/page_log\nFileDevice Yes\nSandboxing Relaxed\n")
                      .arg(dir_.path()) +
                  user);
        cupsd_.setProcessChannelMode(QProcess::MergedChannels);
        // With -f cupsd stays in the foreground, so cupsd_ is the scheduler itself: its state
        // tells whether it still runs, and terminate() reaches it.
        cupsd_.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), dir_.filePath(QStringLiteral("cupsd.conf")),
                             QStringLiteral("-s"), dir_.filePath(QStringLiteral("cups-files.conf"))});
        if (!cupsd_.waitForStarted(10000))
            return QStringLiteral("cupsd did not start: ") + cupsd_.errorString();
        // The variable is inherited by the commands run() starts; cupsSetServer() does the same
        // for libcups calls in this process. Both must be set before the first lpstat, or it would
        // ask the machine's own scheduler.
        qputenv("CUPS_SERVER", QFile::encodeName(socket()));
        cupsSetServer(QFile::encodeName(socket()).constData());
        for (int i = 0; i < 100; ++i) { // at most 10 s
            // lpstat is started only once the socket exists. If cupsd exits early the loop ends at
            // once, and its output and log become the reason returned.
            if (QFileInfo::exists(socket()) && run({QStringLiteral("lpstat"), QStringLiteral("-r")}))
                return QString();
            if (cupsd_.state() == QProcess::NotRunning)
                break;
            QTest::qWait(100);
        }
        return QStringLiteral("cupsd did not answer: ") + QString::fromLocal8Bit(cupsd_.readAll()) +
               readLog(QStringLiteral("log/error_log"));
    }

    // True only when the command ended by itself within 20 seconds with exit code 0. A program
    // that cannot be started counts as failed too; the output goes to the test log.
    bool run(const QStringList& command) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(command.first(), command.mid(1));
        const bool ok = p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!ok)
            qWarning("%s: %s", qPrintable(command.join(u' ')), p.readAll().constData());
        return ok;
    }

    bool addPrinter(const QString& name) {
        // After -p, the option -E enables the printer and lets it accept jobs; before -p it would
        // ask for encryption. The raw model passes data on unfiltered. Printer "one" writes to
        // out/one in the temporary folder.
        return run({QStringLiteral("lpadmin"), QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                    QStringLiteral("file://") + dir_.filePath(QStringLiteral("out/") + name), QStringLiteral("-m"),
                    QStringLiteral("raw")});
    }

    // Titles of the jobs the scheduler took for that printer, finished or not.
    QStringList jobTitles(const QString& printer) const {
        cups_job_t* jobs = nullptr;
        // The 0 asks for the jobs of all users. On failure the count is -1, so the loop does not
        // run and the list is empty. The titles are copied before the jobs are freed.
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, printer.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
        QStringList titles;
        for (int i = 0; i < n; ++i)
            titles << QString::fromUtf8(jobs[i].title);
        cupsFreeJobs(n, jobs);
        return titles;
    }

private:
    QString socket() const { return dir_.filePath(QStringLiteral("run/cups.sock")); }
    void write(const QString& name, const QString& text) {
        QFile f(dir_.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    QString readLog(const QString& name) const {
        QFile f(dir_.filePath(name));
        // The last 2000 bytes, where the reason for a failed start is to be found; empty if there
        // is no log.
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll().right(2000)) : QString();
    }

    // Declared before cupsd_ and so destroyed after it: the folder outlives the process that uses
    // it.
    QTemporaryDir dir_;
    QProcess cupsd_;
};

const QString kJob = QStringLiteral("Velmora 来电与去电列表");
const QStringList kLines{QStringLiteral("L-13800138000 9:00:01"), QStringLiteral("B-0105551234 9:10:00")};

} // namespace

// One scheduler serves all rows, so printers, the default and queued jobs carry over from row to
// row.
class TestPrintQueue : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void whatTheUserIsTold_data();
    void whatTheUserIsTold();

private:
    std::unique_ptr<PrivateCups> cups_;
};

void TestPrintQueue::initTestCase() {
    cups_ = std::make_unique<PrivateCups>();
    if (const QString problem = cups_->start(); !problem.isEmpty()) {
        // Skipping in initTestCase() skips the whole test, so no row meets the null pointer left
        // here.
        cups_.reset();
        QSKIP(qPrintable(QStringLiteral("no CUPS scheduler for this test: ") + problem));
    }
}

// Each row changes the scheduler's printers, then prints once. The rows run in order.
void TestPrintQueue::whatTheUserIsTold_data() {
    // "add NAME" goes to addPrinter(); anything else is run as a command line, split at the
    // spaces.
    QTest::addColumn<QStringList>("setup"); // commands run before printing
    QTest::addColumn<bool>("queued");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("jobOn"); // the printer that must hold a job of that name afterwards
    // Must stay first: no later row removes a printer.
    QTest::newRow("no printer at all") << QStringList{} << false << u"没有可用的打印机"_qs << QString();
    QTest::newRow("one printer, no default: it is used")
        << QStringList{u"add one"_qs} << true << QString() << u"one"_qs;
    // Printer "one" is still there from the row before, so now there is a choice and no default to
    // settle it.
    QTest::newRow("two printers, no default")
        << QStringList{u"add two"_qs} << false << u"没有设置默认打印机：请在系统的打印机设置中选一台作为默认打印机，再打印。"_qs
        << QString();
    QTest::newRow("the default printer") << QStringList{u"lpadmin -d two"_qs} << true << QString() << u"two"_qs;
    QTest::newRow("the default printer refuses jobs")
        << QStringList{u"cupsreject two"_qs} << false << u"打印机“two”拒绝接收打印任务，列表没有打印。"_qs << QString();
    // cupsaccept undoes the row before; without it the job would be refused instead of waiting.
    QTest::newRow("the default printer is stopped: the job waits")
        << QStringList{u"cupsaccept two"_qs, u"cupsdisable two"_qs} << true
        << u"列表已交给打印机“two”，但这台打印机已暂停：恢复打印机后才会打印。"_qs << u"two"_qs;
}

void TestPrintQueue::whatTheUserIsTold() {
    QFETCH(QStringList, setup);
    QFETCH(bool, queued);
    QFETCH(QString, told);
    QFETCH(QString, jobOn);
    for (const QString& command : setup) {
        const QStringList words = command.split(u' ');
        if (words.first() == u"add")
            QVERIFY(cups_->addPrinter(words.at(1)));
        else
            QVERIFY(cups_->run(words));
    }
    // Jobs of earlier rows stay listed, so only the difference counts: "two" already holds one job
    // of this name from the row "the default printer", and the last row takes it from 1 to 2.
    const qsizetype jobsBefore = jobOn.isEmpty() ? 0 : cups_->jobTitles(jobOn).count(kJob);
    const PrintQueue::Outcome outcome = PrintQueue::printLines(kLines, kJob);
    QCOMPARE(outcome.text, told);
    QCOMPARE(outcome.queued, queued);
    if (!jobOn.isEmpty()) {
        QCOMPARE(cups_->jobTitles(jobOn).count(kJob), jobsBefore + 1);
    }
}

QTEST_MAIN(TestPrintQueue)
#include "test_print_queue.moc"
