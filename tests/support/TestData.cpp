/*
 * Builds stored records and encoded text for tests through Cp936 and the widths in kContactFields,
 * and reads back files, permission bits and the umask so that tests can check what was stored.
 */
#include "support/TestData.h"

#include "core/Cp936.h"
#include "store/ContactRecord.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace TestData {

QByteArray contactRecord(const QStringList& fields) {
    QByteArray record;
    // Missing texts become blank fields and surplus ones are dropped, so the layout does not
    // depend on the list's length.
    for (int k = 0; k < kContactFieldCount; ++k)
        record.append(Cp936::fixedField(k < fields.size() ? fields[k] : QString(), kContactFields[k].width));
    return record;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray gbk(const QString& text) {
    return Cp936::encode(text);
}

void resetUserHomes() {
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const QString home = qEnvironmentVariable(var);
        if (home.isEmpty() || !home.contains(u"test-home"))
            continue; // never wipe a real user's folders
        QDir(home).removeRecursively();
        QDir().mkpath(home);
    }
}

int mode(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The mask drops the file type and the setuid, setgid and sticky bits.
    return static_cast<int>(st.st_mode & 0777);
}

int umask() {
    // The mask can only be read by setting another, so 0 goes in briefly and the old one is put
    // back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<int>(mask);
}

} // namespace TestData
