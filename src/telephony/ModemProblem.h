#pragma once

#include <QSerialPort>
#include <QString>

// What went wrong with a modem, in the words the user reads (on screen and on standard error).
namespace ModemProblem {

enum class OpenFailure {
    Absent,     // no such port (unplugged, renamed)
    Permission, // the user may not read and write it
    Busy,       // another program holds it (lock file, exclusive mode)
    Other,
};

// Why opening path failed with error: the port's own state is looked at, since the serial
// library says "permission" both for a port the user may not open and for one that is held.
OpenFailure diagnoseOpen(const QString& path, QSerialPort::SerialPortError error);
// The group that owns the port ("dialout" on Debian); empty when unknown.
QString portGroup(const QString& path);

QString openFailedText(const QString& path, OpenFailure failure, const QString& systemText = QString());
QString notAnsweringText(const QString& path);
QString lostText(const QString& path);
// Another device is at the path where the modem was (it is sent no set-up command).
QString otherDeviceText(const QString& path);
// The modem works again after it was lost.
QString backText(const QString& path);
QString noCallerIdText(const QString& path);

enum class DialFailure {
    NotConnected, // port closed or modem gone
    NotReady,     // still initialising
    BadNumber,    // characters the modem cannot dial
    Refused,      // the modem answered ERROR
    NoResponse,   // no answer to the dial command in time
};
QString dialFailedText(const QString& path, DialFailure failure);

} // namespace ModemProblem
