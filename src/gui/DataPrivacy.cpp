/*
 * Finds entries of the data folder that group or others may use and, if the user agrees, closes
 * them. checkAtStart() runs the sequence: the stored answer is looked up first, then the quick
 * anyOpen() test, then the question; the full walk of openPaths() happens only inside
 * makePrivate(). The setting is what keeps the question from coming back.
 */
#include "gui/DataPrivacy.h"

#include "core/Settings.h"
#include "core/StoredFile.h"
#include "gui/Dialogs.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <ftw.h>
#include <sys/stat.h>

namespace {

bool openToOthers(const QString& path) {
    struct stat st {};
    // lstat looks at a link itself rather than its target, and links are skipped because their own
    // mode bits say nothing about access.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return false;
    // 077 covers the group's and others' bits: mode 0640 leaves 040 and counts as open, 0700
    // leaves 0.
    return (st.st_mode & 077) != 0;
}

} // namespace

DataPrivacy::DataPrivacy(QString root) : root_(std::move(root)) {}

QStringList DataPrivacy::openPaths() const {
    QStringList paths;
    if (openToOthers(root_))
        paths.append(root_);
    QDirIterator it(root_, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (openToOthers(path))
            paths.append(path);
    }
    return paths;
}

bool DataPrivacy::anyOpen() const {
    const auto openEntry = [](const char*, const struct stat* st, int kind, FTW*) {
        // For FTW_NS the stat data is undefined, so that test must come first. A nonzero result
        // ends the walk and becomes nftw's own result.
        return kind != FTW_NS && !S_ISLNK(st->st_mode) && (st->st_mode & 077) != 0 ? 1 : 0;
    };
    // Comparing with 1 makes a failed walk (-1) count as not open. FTW_PHYS keeps links from being
    // followed.
    return ::nftw(QFile::encodeName(root_).constData(), openEntry, 16, FTW_PHYS) == 1;
}

QStringList DataPrivacy::makePrivate() const {
    QStringList failed;
    for (const QString& path : openPaths())
        if (!StoredFile::makePrivate(path))
            failed.append(path);
    return failed;
}

QString DataPrivacy::questionText(const QString& root) {
    return QStringLiteral(
               "数据目录 %1 中的客户资料（电话、地址、历史记录和来电记录）可以被本机的其他用户读取。\n\n"
               "选择“只允许本用户访问”后，该目录及其中的文件只有您本人的帐户能够读写；"
               "选择“保持现状”则不作任何更改。此问题只询问一次。")
        .arg(QDir::toNativeSeparators(root));
}

QString DataPrivacy::failureText(const QStringList& paths) {
    QStringList shown;
    for (const QString& path : paths)
        shown.append(QDir::toNativeSeparators(path));
    return QStringLiteral("无法更改以下文件或目录的访问权限：\n%1").arg(shown.join(u'\n'));
}

QStringList DataPrivacy::answers() {
    return {QStringLiteral("只允许本用户访问"), QStringLiteral("保持现状")};
}

void DataPrivacy::checkAtStart(QWidget* parent, const Settings& settings,
                               std::optional<bool> knownOpen) const {
    // The stored answer is tested first, so the folder is not walked once the user has decided.
    if (settings.Contains(kSettingKey) || !(knownOpen ? *knownOpen : anyOpen()))
        return;
    Dialogs& dialogs = Dialogs::instance();
    const int answer = dialogs.choose(parent, questionText(root_), Dialogs::Icon::Information, answers());
    if (answer < 0)
        return; // closed without an answer: asked again at the next start
    if (answer != 0) {
        settings.SaveSetting(kSettingKey, kKeptOpen);
        return;
    }
    const QStringList failed = makePrivate();
    // The answer is stored even when some paths failed; those are reported below and not asked
    // about again.
    settings.SaveSetting(kSettingKey, kMadePrivate);
    if (!failed.isEmpty())
        dialogs.message(parent, failureText(failed), Dialogs::Icon::Stop);
}
