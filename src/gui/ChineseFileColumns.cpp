/*
 * Replaces the displayed size, type, date and header texts of a file list with Chinese ones while
 * the source model keeps its data. data() maps each index to the source model, reads the raw value
 * there and formats it through the static helpers. Whatever it does not translate goes on to the
 * identity proxy.
 */
#include "gui/ChineseFileColumns.h"

#include "core/TextUtil.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLocale>

namespace {

const QLocale& chinese() {
    static const QLocale locale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    return locale;
}

} // namespace

QString ChineseFileColumns::typeText(bool folder, const QString& fileName) {
    if (folder)
        return QStringLiteral("文件夹");
    // Only the part after the last dot counts: "a.tar.gz" gives "GZ 文件".
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.isEmpty())
        return QStringLiteral("文件");
    return suffix.toUpper() + QStringLiteral(" 文件");
}

QString ChineseFileColumns::dateText(const QDateTime& time) {
    return time.isValid() ? chinese().toString(time, QLocale::ShortFormat) : QString();
}

QVariant ChineseFileColumns::data(const QModelIndex& index, int role) const {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    // Icons, alignment and other roles pass through, as does everything when the source is not a
    // QFileSystemModel, since the calls below need one.
    if (!files || role != Qt::DisplayRole || !index.isValid() || index.column() == Name)
        return QIdentityProxyModel::data(index, role);
    // The file model accepts only its own indexes, so the proxy's index must be mapped before any
    // question about the file.
    const QModelIndex source = mapToSource(index);
    const bool folder = files->isDir(source);
    switch (index.column()) {
    case Size:
        return folder ? QString() : TextUtil::sizeText(files->size(source));
    case Type:
        return typeText(folder, files->fileName(source.siblingAtColumn(Name)));
    case Modified:
        return dateText(files->lastModified(source));
    default:
        return QIdentityProxyModel::data(index, role);
    }
}

QVariant ChineseFileColumns::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QIdentityProxyModel::headerData(section, orientation, role);
    switch (section) {
    case Name:
        return QStringLiteral("名称");
    case Size:
        return QStringLiteral("大小");
    case Type:
        return QStringLiteral("类型");
    case Modified:
        return QStringLiteral("修改日期");
    default:
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
}
