/*
 * Tries to open an address through Dialogs and, on failure, shows a message chosen by the kind of
 * address: mail, other non-local address, folder or file.
 */
#include "gui/DesktopOpen.h"

#include "gui/Dialogs.h"

#include <QDir>
#include <QFileInfo>

QString noProgramMessage(const QUrl& url) {
    // Tested before isLocalFile() because a mail address is not local either and would get the web
    // browser text.
    if (url.scheme() == u"mailto")
        return QStringLiteral("系统中没有可以写邮件的程序，无法打开：%1\n"
                              "请安装邮件程序后再试，或用已有的邮件程序写信给 %2。")
            .arg(url.toString(), url.path());
    if (!url.isLocalFile())
        return QStringLiteral("系统中没有可以打开 %1 的程序。\n"
                              "请安装网页浏览器或相应的程序后再试，或将该地址复制到已有的程序中打开。")
            .arg(url.toString());
    const QString path = QDir::toNativeSeparators(url.toLocalFile());
    // A path that does not exist is not a directory, so it gets the file message below.
    if (QFileInfo(url.toLocalFile()).isDir())
        return QStringLiteral("系统中没有可以打开文件夹的程序，无法打开：%1\n"
                              "请安装文件管理器后再试，或自行打开该文件夹。")
            .arg(path);
    return QStringLiteral("系统中没有可以打开该文件的程序，无法打开：%1\n"
                          "请安装文本编辑器或相应的程序后再试，或自行打开该文件。")
        .arg(path);
}

bool openWithDesktop(QWidget* parent, const QUrl& url) {
    if (Dialogs::instance().openUrl(url))
        return true;
    Dialogs::instance().message(parent, noProgramMessage(url), Dialogs::Icon::Stop);
    return false;
}
