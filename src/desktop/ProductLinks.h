#pragma once

#include <QString>
#include <QUrl>

// Addresses and labels fixed when the program is built (BuildConfig).
namespace ProductLinks {

QString homePage();
QString supportEmail();
// "mailto:" + support address + "?subject=Help".
QUrl supportMail();
// A page on the product home page ("modem.htm").
QString pageAddress(const QString& page);
// "免费版" + major + "." + minor.
QString versionLabel();

} // namespace ProductLinks
