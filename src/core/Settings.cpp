#include "core/Settings.h"

#include "core/StoredFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace {

QSettings openStore(const QString& appName) {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, appName, appName);
}

QString groupKey(const QString& group, const QString& key) {
    return group + u'/' + key;
}

} // namespace

Settings::Settings() : appName_(executableBaseName()) {}

Settings::Settings(QString appName) : appName_(std::move(appName)) {}

QString Settings::executableBaseName() {
    if (QCoreApplication::instance()) {
        const QString base = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
        if (!base.isEmpty())
            return base;
    }
    return QStringLiteral("velmora");
}

QString Settings::GetSetting(const QString& key, const QString& defaultText, const QString& group) const {
    QSettings store = openStore(appName_);
    store.sync(); // another window or process may have written since
    const QVariant value = store.value(groupKey(group, key));
    if (!value.isValid())
        return defaultText;
    return value.toString();
}

bool Settings::Contains(const QString& key, const QString& group) const {
    QSettings store = openStore(appName_);
    store.sync();
    return store.contains(groupKey(group, key));
}

bool Settings::SaveSetting(const QString& key, const QString& text, const QString& group) const {
    QSettings store = openStore(appName_);
    // A value the user's file already holds is not written again: every start records the
    // day's reminder state, and rewriting and syncing the whole file for it slows the start.
    store.setFallbacksEnabled(false);
    if (const QVariant stored = store.value(groupKey(group, key)); stored.isValid() && stored.toString() == text)
        return true;
    StoredFile::makeFolder(QFileInfo(store.fileName()).absolutePath()); // created private
    store.setValue(groupKey(group, key), text);
    store.sync();
    // QSettings writes the file with the umask's permissions; it holds the sealed password.
    return store.status() == QSettings::NoError && StoredFile::makePrivate(store.fileName());
}

QString Settings::fileName() const {
    return openStore(appName_).fileName();
}

QString Settings::configFolder() const {
    return QFileInfo(fileName()).absolutePath();
}
