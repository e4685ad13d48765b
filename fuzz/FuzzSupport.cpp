/*
 * Shared support for the fuzz targets: one way to fail, one Qt application and one scratch folder
 * per process. A failed check prints its condition and place, then aborts. The application and the
 * folder are set up on first use and kept for later inputs, so files written for one input are
 * still there for the next unless removed or overwritten.
 */
#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace FuzzSupport {

void fail(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", condition, file, line);
    std::abort();
}

void ensureApplication() {
    if (QCoreApplication::instance())
        return;
    // Static, because QCoreApplication keeps a reference to argc and reads argv after the
    // constructor returns.
    static int argc = 1;
    static char name[] = "velmora-fuzz";
    static char* argv[] = {name, nullptr};
    // Never destroyed: it must outlive every object of the run.
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    Q_UNUSED(app);
}

const QString& scratchFolder() {
    static const std::unique_ptr<QTemporaryDir> dir = [] {
        const QFileInfo shm(QStringLiteral("/dev/shm"));
        const QString base = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
        auto d = std::make_unique<QTemporaryDir>(base + QStringLiteral("/velmora-fuzz-XXXXXX"));
        if (!d->isValid())
            fail("scratch folder created", __FILE__, __LINE__);
        return d;
    }();
    static const QString path = dir->path();
    return path;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A short write fails too, so no check runs against half a file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fail("scratch file written", __FILE__, __LINE__);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

} // namespace FuzzSupport
