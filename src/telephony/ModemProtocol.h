#pragma once

#include "telephony/TelephonyProvider.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// What a Hayes-compatible voice modem says, and what may be said to it. Everything here is
// window- and port-independent, so the serial provider's parsing is tested on its own.
namespace ModemProtocol {

// Longest caller-ID text (number or name) that is passed on; longer ones are cut.
inline constexpr int kMaxCallerText = 32;
// Longest line accepted from a modem (a raw caller-ID message of 255 bytes in hex fits).
inline constexpr int kMaxLineLength = 600;
// Longest dial string passed to a modem.
inline constexpr int kMaxDialLength = 60;

enum class Result {
    None, // not a final result code
    Ok,
    Connect,
    Error,
    Busy,
    NoCarrier,
    NoDialtone,
    NoAnswer,
};

// The final result code a response line stands for (verbose form).
Result resultCode(const QByteArray& line);
bool isRing(const QByteArray& line);

// One formatted caller-ID line: "NMBR = 5551234", "NAME=ZHANG", "MESG = 04..." ...
struct CallerIdField {
    enum class Key { Date, Time, Number, DialableNumber, Name, Message };
    Key key;
    QByteArray value; // without blanks around it
};
std::optional<CallerIdField> callerIdField(const QByteArray& line);

// Caller ID sent as DTMF tones (China, Brazil, Taiwan, parts of Europe), as the modem passes
// the digits on: "A01062345678C" with its start ("A", or "D") and end ("C", "D" or "#") codes,
// or the digits alone after the modem's "CIDM" marker (Silicon Labs ISOmodem). The special
// information codes "B00" (unavailable) and "B10" (withheld) become "O" and "P". nullopt when
// the line is not such a report; startCodeRequired: the line came without the marker.
std::optional<CallerIdField> dtmfCallerIdField(const QByteArray& line, bool startCodeRequired);
// The marker a modem sends before caller-ID data it has detected.
bool isCallerIdMark(const QByteArray& line);

// A raw caller-ID message in hexadecimal (single or multiple data message format, with its
// checksum); nullopt when it is malformed or its checksum does not add up.
std::optional<CallerId> decodeCallerIdMessage(const QByteArray& hex);

// Collects the caller-ID lines of one call.
class CallerIdAssembler {
public:
    void add(const CallerIdField& field);
    // True once the number, or the reason it is withheld, is known.
    bool numberKnown() const { return numberKnown_; }
    bool isEmpty() const { return !numberKnown_ && !(id_.flags & Tapi::LINECALLPARTYID_NAME); }
    CallerId result() const;
    void clear() { *this = CallerIdAssembler(); }

private:
    void merge(const CallerId& other);
    CallerId id_;
    bool numberKnown_ = false;
};

// Caller-ID text is outside input: removes control and formatting characters (CR, LF, NUL,
// ESC, bidirectional overrides, line separators) and cuts it to kMaxCallerText characters.
QString cleanCallerText(const QString& text);

// Media modes from the modem's answers to AT+FCLASS=? (or AT#CLS=?): class 8 is voice
// (interactive and automated), the fax classes add G3 fax, and every modem carries data.
quint32 mediaModesFromClasses(const QStringList& answers);

// A line name from identification answers: the first line that says something, cleaned.
QString identification(const QStringList& answers);

// The dial string as a modem takes it: digits, "*", "#", "A"-"D", pauses "," and the dial
// modifiers "W", "@", "!", "P", "T"; blanks are dropped. nullopt when anything else is in it,
// so nothing can end the dial command and start another one.
std::optional<QByteArray> dialableAddress(const QByteArray& address);

// A command as it may appear in a log: the number of a dial command is never shown.
QByteArray maskedCommand(const QByteArray& command);

} // namespace ModemProtocol
