#pragma once

#include <QString>
#include <QUrl>

// The addresses the program names (its web home page and support address) and the two pages it
// links to, "index1.htm" and "modem.htm". The addresses are fixed when the program is built and
// may be empty: a program without a web home page opens the copies of the pages installed with
// it, and one without a support address offers none.
namespace ProductLinks {

struct Addresses {
    QString homePage;     // web address ending in "/"; empty: none
    QString supportEmail; // empty: none
};

// The build's addresses (VELMORA_HOME_PAGE, VELMORA_SUPPORT_EMAIL).
Addresses built();
// The addresses in force: the build's, unless a Replacement is alive.
Addresses current();

// Puts other addresses in force for its lifetime, so that one build shows both cases in tests.
class Replacement {
public:
    explicit Replacement(const Addresses& addresses);
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

private:
    Addresses previous_;
    bool hadPrevious_ = false;
};

QString homePage();     // empty when no web home page is set
QString supportEmail(); // empty when no support address is set
// "mailto:" + support address + "?subject=Help".
QUrl supportMail();

// The folder of the pages installed with the program that lies in executableFolder:
// ../share/velmora from it, in the build tree as in the package.
QString pagesFolderFor(const QString& executableFolder);
// The same for the running program.
QString pagesFolder();
// A page ("index1.htm", "modem.htm") on the web home page when one is set, else the installed
// copy as a file URL.
QUrl pageUrl(const QString& page);
// The About window's home page link: the web home page, else the installed "index1.htm".
QUrl homePageUrl();
// The link's text: the web address, else words saying that the page lies on this computer.
QString homePageLinkText();

// "Velmora 维摩通系统", then, when a web home page is set, 44 blanks and its address.
QString mainWindowCaption();
// "免费版" + major + "." + minor.
QString versionLabel();

} // namespace ProductLinks
