/*
 * Gives Qt's own texts a Chinese translator that belongs to the application. The translator's
 * object name marks it as installed, which is what a repeated call looks for.
 */
#include "core/ChineseTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

const QString kCatalogue = QStringLiteral("qtbase_zh_CN");

} // namespace

QString ChineseTranslations::catalogueFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

QString ChineseTranslations::install(QCoreApplication& app) {
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // One catalogue per application, however often this is called.
    if (app.findChild<QTranslator*>(kCatalogue, Qt::FindDirectChildrenOnly))
        return QString();
    auto* translator = new QTranslator(&app);
    translator->setObjectName(kCatalogue);
    if (!translator->load(kCatalogue, catalogueFolder()) ||
        !QCoreApplication::installTranslator(translator)) {
        // Leaves no named translator behind, so a later call tries again instead of taking the
        // catalogue for installed.
        delete translator;
        return QStringLiteral(
                   "找不到 Qt 的中文翻译 %1（Debian 软件包 qt6-translations-l10n），标准按钮将显示英文")
            .arg(catalogueFolder() + u'/' + kCatalogue + QStringLiteral(".qm"));
    }
    return QString();
}
