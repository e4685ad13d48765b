#include "desktop/ProductLinks.h"

#include "BuildConfig.h"

namespace ProductLinks {

QString homePage() {
    return QString::fromUtf8(BuildConfig::kHomePage);
}

QString supportEmail() {
    return QString::fromUtf8(BuildConfig::kSupportEmail);
}

QUrl supportMail() {
    return QUrl(QStringLiteral("mailto:") + supportEmail() + QStringLiteral("?subject=Help"),
                QUrl::TolerantMode);
}

QString pageAddress(const QString& page) {
    QString home = homePage();
    if (!home.endsWith(u'/'))
        home += u'/';
    return home + page;
}

QString versionLabel() {
    return QStringLiteral("免费版") + QString::number(BuildConfig::kVersionMajor) + u'.' +
           QString::number(BuildConfig::kVersionMinor);
}

} // namespace ProductLinks
