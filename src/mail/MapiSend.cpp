/*
 * One-shot send: reads the settings afresh, opens a session, sends one message and leaves closing
 * to the session's destructor.
 */
#include "mail/MapiSend.h"

#include "core/Settings.h"
#include "mail/MailSession.h"

int MapiSend(const QString& subject, const QString& body, const QString& address,
             const QStringList& attachments) {
    MailSession session(MailSettings::load(Settings()));
    const int code = session.open();
    if (code != Mapi::SUCCESS_SUCCESS)
        return code;
    return session.send(subject, body, address, attachments);
}
