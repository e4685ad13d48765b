/*
 * Switches starting at login on or off by keeping a setting and an autostart entry in step. toggle
 * works out the next value, saves it and has writeEntry produce the desktop file from
 * entryContent. Switching off rewrites the entry as hidden and does not delete it. Failures come
 * back as the path of the file that could not be written.
 */
#include "desktop/StartWithSystem.h"

#include "core/SettingValue.h"
#include "core/StoredFile.h"
#include "core/TextUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

StartWithSystem::StartWithSystem(Settings settings, QString executableFolder, QString autostartFile)
    : settings_(std::move(settings)), executableFolder_(std::move(executableFolder)),
      autostartFile_(autostartFile.isEmpty() ? defaultAutostartFile() : std::move(autostartFile)) {}

// 0 and 1 swap, while larger values step down by one: 2 becomes 1 and 3 becomes 2, which toggle
// still shows as ticked. A negative value turns positive, -1 giving 2.
qint64 StartWithSystem::toggledValue(qint64 startUp) {
    return startUp > 1 ? startUp - 1 : 1 - startUp;
}

QString StartWithSystem::defaultAutostartFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/velmora.desktop");
}

QString StartWithSystem::executable() const {
    // The entry names "velmora" in the program's folder whatever the running file is called.
    const QString folder =
        executableFolder_.isEmpty() ? QCoreApplication::applicationDirPath() : executableFolder_;
    return QDir::cleanPath(folder + QStringLiteral("/velmora"));
}

// Escapes in two layers, and the order matters because a reader undoes them in reverse: first the
// Exec quoting, then the string escaping of the whole file. A dollar sign leaves the first pass
// with one backslash before it and the second with two; a single backslash in a path ends up as
// four.
QString StartWithSystem::quoteExecArgument(const QString& argument) {
    QString quoted;
    quoted.reserve(argument.size() + 8);
    quoted += u'"';
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        // A percent sign is doubled, not backslashed, so a folder named 50% is written as 50%%.
        if (c == u'%')
            quoted += u'%'; // field codes start with %
        quoted += c;
    }
    quoted += u'"';
    // The value as a whole is a desktop-entry string, which escapes backslashes and control
    // characters once more.
    QString value;
    value.reserve(quoted.size() + 8);
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case u'\\':
            value += QStringLiteral("\\\\");
            break;
        case u'\n':
            value += QStringLiteral("\\n");
            break;
        case u'\t':
            value += QStringLiteral("\\t");
            break;
        case u'\r':
            value += QStringLiteral("\\r");
            break;
        default:
            value += c;
        }
    }
    return value;
}

QByteArray StartWithSystem::entryContent(const QString& executable, bool registered,
                                         const QString& dataFolder) {
    // Hidden=true makes desktops treat the entry as absent, and it also masks a system-wide
    // autostart entry of the same file name. The GNOME key always says the opposite of Hidden.
    const QString hidden = registered ? QStringLiteral("false") : QStringLiteral("true");
    const QString enabled = registered ? QStringLiteral("true") : QStringLiteral("false");
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=Velmora\n");
    text += QStringLiteral("Name[zh_CN]=Velmora 维摩通系统\n");
    text += QStringLiteral("Comment=Customer book with caller display\n");
    text += QStringLiteral("Comment[zh_CN]=客戶通讯录与来电显示\n");
    text += QStringLiteral("Exec=") + quoteExecArgument(executable);
    // Option and folder are separate arguments, so only the folder is quoted. With no folder the
    // option is left out altogether.
    if (!dataFolder.isEmpty())
        text += QStringLiteral(" --data ") + quoteExecArgument(dataFolder);
    text += u'\n';
    text += QStringLiteral("Icon=velmora\n");
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("Hidden=") + hidden + u'\n';
    text += QStringLiteral("X-GNOME-Autostart-enabled=") + enabled + u'\n';
    // The program puts its icon into the notification area at once: give the panel time to
    // come up, and tell LXQt to wait for it.
    text += QStringLiteral("X-GNOME-Autostart-Delay=2\n");
    text += QStringLiteral("X-LXQt-Need-Tray=true\n");
    return text.toUtf8();
}

// Returns the entry's path on failure and nothing on success. mkpath also succeeds when the folder
// already exists, so the first use and later ones take the same way.
std::optional<QString> StartWithSystem::writeEntry(bool registered) const {
    const QString folder = QFileInfo(autostartFile_).absolutePath();
    if (!QDir().mkpath(folder))
        return autostartFile_;
    if (!StoredFile::replace(autostartFile_, entryContent(executable(), registered, dataFolder_),
                             StoredFile::Access::Umask))
        return autostartFile_;
    return std::nullopt;
}

StartWithSystem::Result StartWithSystem::toggle() const {
    Result result;
    result.value = toggledValue(ConfigSettings::startUp.get(settings_));
    result.ticked = result.value != 0;
    // The entry is written even when saving the setting fails, so both steps are tried on each
    // toggle.
    if (!ConfigSettings::startUp.set(result.value, settings_))
        result.failedFile = settings_.fileName();
    // If both writes fail, the settings file is the one reported.
    if (const auto failed = writeEntry(result.ticked); failed && !result.failedFile)
        result.failedFile = failed;
    return result;
}
