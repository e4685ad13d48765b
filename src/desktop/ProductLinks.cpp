/*
 * Builds the links and texts that depend on the product's addresses. They get their addresses
 * through current(), so a living Replacement changes them all at once. An empty home page switches
 * page links to the installed files.
 */
#include "desktop/ProductLinks.h"

#include "BuildConfig.h"
#include "core/ProgramFolder.h"

#include <QDir>
#include <optional>

namespace ProductLinks {

namespace {

// Held inside a function, so it is created on first use; empty means the build's addresses apply.
std::optional<Addresses>& replaced() {
    static std::optional<Addresses> addresses;
    return addresses;
}

} // namespace

Addresses built() {
    return {QString::fromUtf8(BuildConfig::kHomePage), QString::fromUtf8(BuildConfig::kSupportEmail)};
}

Addresses current() {
    return replaced() ? *replaced() : built();
}

// Replacements can be nested: each remembers the one it covers and restores it at its end, so they
// must end in reverse order of creation.
Replacement::Replacement(const Addresses& addresses) {
    if (replaced()) {
        previous_ = *replaced();
        hadPrevious_ = true;
    }
    replaced() = addresses;
}

Replacement::~Replacement() {
    if (hadPrevious_)
        replaced() = previous_;
    else
        replaced().reset();
}

QString homePage() {
    // The added slash lets pageUrl simply append a page name; an empty address stays empty, which
    // callers test for.
    QString home = current().homePage.trimmed();
    if (!home.isEmpty() && !home.endsWith(u'/'))
        home += u'/';
    return home;
}

QString supportEmail() {
    return current().supportEmail.trimmed();
}

// With no support address this still yields a mailto link, only without a recipient, so test
// supportEmail() first.
QUrl supportMail() {
    return QUrl(QStringLiteral("mailto:") + supportEmail() + QStringLiteral("?subject=Help"),
                QUrl::TolerantMode);
}

QString pagesFolderFor(const QString& executableFolder) {
    // The path is resolved as text, without looking at the disk: /opt/app/bin gives
    // /opt/app/share/velmora.
    return QDir::cleanPath(executableFolder + QStringLiteral("/../share/velmora"));
}

QString pagesFolder() {
    return pagesFolderFor(ProgramFolder::running());
}

QUrl pageUrl(const QString& page) {
    const QString home = homePage();
    if (!home.isEmpty())
        return QUrl(home + page);
    return QUrl::fromLocalFile(pagesFolder() + u'/' + page);
}

QUrl homePageUrl() {
    const QString home = homePage();
    return home.isEmpty() ? pageUrl(QStringLiteral("index1.htm")) : QUrl(home);
}

QString homePageLinkText() {
    const QString home = homePage();
    return home.isEmpty() ? QStringLiteral("产品说明（本机网页）") : home;
}

QString mainWindowCaption() {
    const QString title = QStringLiteral("Velmora 维摩通系统");
    const QString home = homePage();
    return home.isEmpty() ? title : title + QString(44, u' ') + home;
}

QString versionLabel() {
    return QStringLiteral("免费版") + QString::number(BuildConfig::kVersionMajor) + u'.' +
           QString::number(BuildConfig::kVersionMinor);
}

} // namespace ProductLinks
