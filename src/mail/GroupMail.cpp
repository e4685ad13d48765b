/*
 * Builds the closing text and the recipient list of a group mail from its arguments alone;
 * FrmMailto calls both functions once per send.
 */
#include "mail/GroupMail.h"

#include "core/TextUtil.h"

namespace GroupMail {

QString Footer(const QString& homePage) {
    const QString crlf = QStringLiteral("\r\n");
    // Without a home page there is no address to put in brackets.
    const QString software = homePage.isEmpty() ? QStringLiteral("免责声明: 此邮件由 Velmora维摩通软件")
                                                : QStringLiteral("免责声明: 此邮件由 Velmora维摩通软件( ") +
                                                      homePage + QStringLiteral(" )");
    return crlf.repeated(5) + QString(64, u'-') + crlf + software +
           QStringLiteral("所发送,邮件发送者曾保证在遵守法律和尊重邮件接收者的前提下使用此工具软件,"
                          "因此Velmora作者特此声明: 邮件内容与本软件无关。") +
           crlf;
}

QStringList Recipients(const QStringList& emailCells) {
    QStringList out;
    for (const QString& cell : emailCells) {
        // Only the end is trimmed, and nothing beyond the "@" is checked here: "abc" is dropped,
        // while "a@" goes through and is left for the send to judge.
        const QString address = TextUtil::TrimTrailing(cell);
        if (!address.isEmpty() && address.contains(u'@'))
            out << address;
    }
    return out;
}

} // namespace GroupMail
