// Kills each stored-file operation with SIGKILL at each of its file system calls in turn (strace
// injects the signal as the call is entered, before it takes effect) and checks that every file
// is whole afterwards: byte for byte as before the operation or as after it, never a mix and
// never missing, and that the next start loads it.
#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <map>
#include <set>

namespace {

// The calls at which a crash can leave a file between two states.
const QStringList kKillCalls = {
    QStringLiteral("write"),  QStringLiteral("pwrite64"),  QStringLiteral("writev"),
    QStringLiteral("fsync"),  QStringLiteral("fdatasync"), QStringLiteral("ftruncate"),
    QStringLiteral("rename"), QStringLiteral("renameat"),  QStringLiteral("renameat2"),
    QStringLiteral("unlink"), QStringLiteral("unlinkat"),  QStringLiteral("linkat"),
};

// The operations tried, each from its own prepared folder.
const QStringList kOperations = {
    QStringLiteral("contact-add"),
    QStringLiteral("contact-add-first"),
    QStringLiteral("contact-modify"),
    QStringLiteral("contact-delete"),
    QStringLiteral("contact-import"),
    QStringLiteral("contact-exit"),
    QStringLiteral("reminder-add"),
    QStringLiteral("reminder-delete"),
    QStringLiteral("reminder-rewrite"),
    QStringLiteral("reminder-load"),
    QStringLiteral("history-append"),
    QStringLiteral("history-append-new"),
    QStringLiteral("history-modify"),
    QStringLiteral("history-delete"),
    QStringLiteral("history-delete-last"),
    QStringLiteral("today-list"),
    QStringLiteral("today-list-none"),
    QStringLiteral("calllog-append"),
    QStringLiteral("csv-export"),
    QStringLiteral("settings-pass"),
    QStringLiteral("settings-ip-first"),
    QStringLiteral("settings-ip"),
    QStringLiteral("contact-delete-last"),
    QStringLiteral("contact-delete-two"),
    QStringLiteral("session"),
    QStringLiteral("restore"),
};

using Snapshot = std::map<QString, QByteArray>; // path relative to the folder -> bytes

struct Run {
    bool finished = false; // ended by itself rather than by a signal
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The settings store and the key are compared by what they hold (the probe), not by bytes: each
// run seals and hashes with fresh random salt. A lock file is the settings store's own business.
bool comparedByProbe(const QString& relative) {
    return relative.startsWith(u"config/");
}

Snapshot snapshot(const QString& folder) {
    Snapshot files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        files[QDir(folder).relativeFilePath(path)] = file.readAll();
    }
    return files;
}

bool copyFolder(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    if (!QDir().mkpath(to))
        return false;
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + u'/' + QDir(from).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(target))
                return false;
        } else if (!QFile::copy(path, target)) {
            return false;
        }
    }
    return true;
}

QByteArray stateKey(const Snapshot& files, const QStringList& probe) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const auto& [path, bytes] : files) {
        if (comparedByProbe(path))
            continue;
        hash.addData(path.toUtf8());
        hash.addData(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
    }
    for (const QString& line : probe)
        hash.addData(line.toUtf8());
    return hash.result();
}

// The probe's lines about one file group ("settings", "key").
QStringList group(const QStringList& probe, const QString& prefix) {
    QStringList lines;
    for (const QString& line : probe)
        if (line.startsWith(prefix + u' '))
            lines << line;
    return lines;
}

// The files of `now` that are in no state of the operation (added to leftOver), and those torn:
// held by some state yet whole in none (a missing file counts as an empty one: every stored file
// reads it so). Each torn file is described in faults.
int tornFiles(const Snapshot& now, const std::vector<Snapshot>& states, const QString& where,
              QStringList& faults, QStringList& leftOver) {
    std::set<QString> paths;
    for (const auto& [path, bytes] : now)
        paths.insert(path);
    for (const Snapshot& state : states)
        for (const auto& entry : state)
            paths.insert(entry.first);
    int torn = 0;
    for (const QString& path : paths) {
        if (comparedByProbe(path))
            continue;
        const auto is = now.find(path);
        bool known = false;
        bool whole = false;
        for (const Snapshot& state : states) {
            const auto was = state.find(path);
            known = known || was != state.end();
            if (was == state.end() ? is == now.end() || is->second.isEmpty()
                                   : is != now.end() && is->second == was->second)
                whole = true;
        }
        if (!known) {
            leftOver << path;
            continue;
        }
        if (whole)
            continue;
        ++torn;
        faults << QStringLiteral("%1: %2 is %3 (before: %4 bytes, after: %5 bytes)")
                      .arg(where, path,
                           is == now.end()
                               ? QStringLiteral("missing")
                               : QStringLiteral("%1 bytes of no whole state").arg(is->second.size()))
                      .arg(states.front().count(path) ? states.front().at(path).size() : -1)
                      .arg(states.back().count(path) ? states.back().at(path).size() : -1);
    }
    return torn;
}

} // namespace

class TestCrash : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void killAtEveryWrite_data();
    void killAtEveryWrite();
    void cleanupTestCase();

private:
    Run runDriver(const QStringList& args, const QStringList& stracePrefix = {});
    QStringList probe(const QString& folder);

    QString strace_;
    QString driver_;
    std::map<QString, QString> passwords_; // stored hash -> which password it holds
    int killPoints_ = 0;
    int distinctStates_ = 0;
    int torn_ = 0;
    int leftOverAtKill_ = 0; // files of no state right after a kill
    int leftOver_ = 0;       // the same in the data folder after the next start
    int leftOverBesideExport_ = 0;
};

Run TestCrash::runDriver(const QStringList& args, const QStringList& stracePrefix) {
    QProcess process;
    // LeakSanitizer needs ptrace for itself, which strace holds: a sanitizer build checks leaks
    // in the other tests.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       asan + (asan.isEmpty() ? QString() : QStringLiteral(":")) +
                           QStringLiteral("detect_leaks=0"));
    process.setProcessEnvironment(environment);
    if (stracePrefix.isEmpty())
        process.start(driver_, args);
    else
        process.start(strace_, stracePrefix + QStringList{QStringLiteral("--"), driver_} + args);
    Run run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.finished = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QStringList TestCrash::probe(const QString& folder) {
    const Run run = runDriver({QStringLiteral("probe"), folder});
    QStringList lines = QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts);
    if (!run.finished || run.exitCode != 0)
        lines << QStringLiteral("error probe ended with %1: %2")
                     .arg(run.exitCode)
                     .arg(QString::fromUtf8(run.err));
    for (QString& line : lines) {
        static const QString passKey = QStringLiteral("settings Config/Pass=");
        if (!line.startsWith(passKey))
            continue;
        const QString stored = line.mid(passKey.size());
        auto known = passwords_.find(stored);
        if (known == passwords_.end()) {
            const Run which = runDriver({QStringLiteral("password"), folder});
            known = passwords_.emplace(stored, QString::fromUtf8(which.out)).first;
        }
        line = QStringLiteral("settings password=") + known->second;
    }
    return lines;
}

void TestCrash::initTestCase() {
    strace_ = QStandardPaths::findExecutable(QStringLiteral("strace"));
    QVERIFY2(!strace_.isEmpty(), "strace is missing: scripts/setup.sh installs it");
    driver_ = qEnvironmentVariable("VELMORA_BIN_DIR") + QStringLiteral("/crash_driver");
    QVERIFY2(QFileInfo(driver_).isExecutable(), qPrintable(driver_));
    // Some containers forbid tracing; nothing here could then be tried.
    QProcess check;
    check.start(strace_, {QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("true")});
    QVERIFY(check.waitForFinished(30000));
    if (check.exitCode() != 0 && check.readAllStandardError().contains("Operation not permitted"))
        QSKIP("this machine does not allow tracing processes (ptrace), so no call can be interrupted");
    QCOMPARE(check.exitCode(), 0);
}

void TestCrash::killAtEveryWrite_data() {
    QTest::addColumn<QString>("operation");
    for (const QString& op : kOperations)
        QTest::newRow(qPrintable(op)) << op;
}

void TestCrash::killAtEveryWrite() {
    QFETCH(QString, operation);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString before = base.filePath(QStringLiteral("before"));
    const Run prepared = runDriver({QStringLiteral("prepare"), operation, before});
    QVERIFY2(prepared.finished && prepared.exitCode == 0, prepared.err.constData());
    const Run stepCount = runDriver({QStringLiteral("steps"), operation, before});
    const int steps = QString::fromUtf8(stepCount.out).toInt();
    QVERIFY2(steps > 0, stepCount.err.constData());

    // Undisturbed runs: the state after each step (the first: before any), and the calls the
    // whole operation makes.
    std::vector<Snapshot> states{snapshot(before)};
    std::vector<QStringList> probes;
    const QString traceFile = base.filePath(QStringLiteral("trace"));
    for (int step = 0; step <= steps; ++step) {
        const QString done = base.filePath(QStringLiteral("after-%1").arg(step));
        QVERIFY(copyFolder(before, done));
        if (step > 0) {
            const QStringList strace =
                step < steps
                    ? QStringList()
                    : QStringList{QStringLiteral("-qq"), QStringLiteral("-o"), traceFile,
                                  QStringLiteral("-e"), QStringLiteral("trace=") + kKillCalls.join(u',')};
            const Run clean =
                runDriver({QStringLiteral("run"), operation, QString::number(step), done}, strace);
            QVERIFY2(clean.finished && clean.exitCode == 0, clean.err.constData());
            states.push_back(snapshot(done));
        }
        probes.push_back(probe(done));
        QVERIFY2(!probes.back().join(u'\n').contains(u"error"), qPrintable(probes.back().join(u'\n')));
    }
    QVERIFY2(states.front() != states.back() || probes.front() != probes.back(),
             "the operation changed nothing");

    std::map<QString, int> calls; // name -> how many times the run made it
    QFile trace(traceFile);
    QVERIFY(trace.open(QIODevice::ReadOnly));
    static const QRegularExpression callName(QStringLiteral("^([a-z0-9_]+)\\("));
    for (const QByteArray& line : trace.readAll().split('\n')) {
        const QRegularExpressionMatch m = callName.match(QString::fromUtf8(line));
        if (m.hasMatch())
            ++calls[m.captured(1)];
    }

    int points = 0;
    int torn = 0;
    std::set<QByteArray> distinct;
    QStringList faults;
    for (const auto& [call, count] : calls) {
        for (int n = 1; n <= count; ++n) {
            const QString killed = base.filePath(QStringLiteral("killed"));
            QVERIFY(QDir(killed).removeRecursively());
            QVERIFY(copyFolder(before, killed));
            const Run run =
                runDriver({QStringLiteral("run"), operation, QString::number(steps), killed},
                          {QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                           QStringLiteral("-e"), QStringLiteral("trace=") + call, QStringLiteral("-e"),
                           QStringLiteral("inject=%1:signal=KILL:when=%2").arg(call).arg(n)});
            ++points;
            const QString where = QStringLiteral("%1 killed at %2 #%3").arg(operation, call).arg(n);
            // The same calls in the same order each time: a run that ends by itself missed its
            // kill point, and the count would claim a state that was never tried.
            QVERIFY2(!run.finished, qPrintable(where + QStringLiteral(": not killed")));

            const Snapshot now = snapshot(killed);
            // Every file whole as the kill left it; files of no state are temporary files of an
            // interrupted write, which the next start (the probe) removes.
            QStringList atKill;
            torn += tornFiles(now, states, where, faults, atKill);
            leftOverAtKill_ += int(atKill.size());
            const QStringList nowProbe = probe(killed);
            // The probe starts as the program does, which clears the data folder of what an
            // interrupted write left. A temporary file beside an export is in a folder the
            // program does not know at its start: the next export of that file removes it.
            QStringList leftOver;
            torn += tornFiles(snapshot(killed), states, where + QStringLiteral(", then started"), faults,
                              leftOver);
            const QStringList inData = leftOver.filter(QRegularExpression(QStringLiteral("^Data[/.]")));
            if (!inData.isEmpty())
                faults << QStringLiteral("%1: left in the data folder after the next start: %2")
                              .arg(where, inData.join(u", "));
            leftOver_ += int(inData.size());
            leftOverBesideExport_ += int(leftOver.size() - inData.size());
            for (const QString& file : {QStringLiteral("settings"), QStringLiteral("key")}) {
                const QStringList lines = group(nowProbe, file);
                if (std::none_of(probes.begin(), probes.end(),
                                 [&](const QStringList& p) { return group(p, file) == lines; })) {
                    ++torn;
                    faults << QStringLiteral("%1: the %2 hold neither state: %3")
                                  .arg(where, file, lines.join(u"; "));
                }
            }
            for (const QString& line : group(nowProbe, QStringLiteral("error"))) {
                ++torn;
                faults << QStringLiteral("%1: the next start cannot load it: %2").arg(where, line);
            }
            distinct.insert(stateKey(now, nowProbe));
        }
    }
    QStringList counts;
    for (const auto& [call, count] : calls)
        counts << QStringLiteral("%1 %2").arg(call).arg(count);
    qInfo("%s: %d kill points (%s), %d distinct states, %d torn", qPrintable(operation), points,
          qPrintable(counts.join(u", ")), int(distinct.size()), torn);
    killPoints_ += points;
    distinctStates_ += int(distinct.size());
    torn_ += torn;
    QVERIFY2(points > 0, "the operation made no call to interrupt");
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

void TestCrash::cleanupTestCase() {
    qInfo("kill points tried: %d; distinct states after a kill: %d; torn files: %d; left-over temporary "
          "files: %d after the kills, %d after a next start (and %d beside an export, removed by its next "
          "export)",
          killPoints_, distinctStates_, torn_, leftOverAtKill_, leftOver_, leftOverBesideExport_);
}

QTEST_GUILESS_MAIN(TestCrash)
#include "test_crash.moc"
