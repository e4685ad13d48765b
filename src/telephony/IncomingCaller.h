#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

// The caller of an incoming call as the line reported it, cleaned for showing and logging.
struct IncomingCaller {
    int line = 0;   // the line slot (0 to 3)
    QString number; // "UNKNOWN" when the line gave none
    QString name;   // the name the network or the modem sent; empty when none
    QDateTime time; // when the line reported the caller
};
Q_DECLARE_METATYPE(IncomingCaller)
