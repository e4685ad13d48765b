#pragma once

#include <QString>
#include <QStringList>

// Result codes of Simple MAPI, which the group mail window shows to the user.
namespace Mapi {
enum Result : int {
    SUCCESS_SUCCESS = 0,
    MAPI_USER_ABORT = 1,
    MAPI_E_FAILURE = 2,
    MAPI_E_LOGON_FAILURE = 3,
    MAPI_E_INSUFFICIENT_MEMORY = 5,
    MAPI_E_ATTACHMENT_NOT_FOUND = 11,
    MAPI_E_UNKNOWN_RECIPIENT = 14,
    MAPI_E_TEXT_TOO_LARGE = 18,
    MAPI_E_NETWORK_FAILURE = 23,
    MAPI_E_INVALID_RECIPS = 25,
    MAPI_E_NOT_SUPPORTED = 26,
};
} // namespace Mapi

// Hands one mail to the mail system named by the settings (group Mail): one recipient, the
// subject, the body and the attachments by path, with a read receipt asked for. Returns 0 when
// the mail was handed over, a Simple MAPI error code otherwise. Shows nothing.
// For many mails in a row, MailSession keeps one connection open.
int MapiSend(const QString& subject, const QString& body, const QString& address,
             const QStringList& attachments);
