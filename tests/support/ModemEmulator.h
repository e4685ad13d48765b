#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QString>

class QSocketNotifier;

// A Hayes-compatible voice modem on a pseudo-terminal, answering as real modems of several chip
// sets do. The program opens linkPath, a symbolic link to the terminal's slave side, so the
// modem can be unplugged and plugged in again under the same path.
class ModemEmulator : public QObject {
    Q_OBJECT
public:
    struct Dialect {
        QByteArray ati3; // identification; empty answers ERROR
        QByteArray ati0;
        QByteArray gmm;
        QByteArray fclass;          // answer to AT+FCLASS=?; empty answers ERROR
        QByteArray cls;             // answer to AT#CLS=?
        QByteArray callerIdCommand; // the caller-ID command this chip set knows; others are ERROR
        bool callerIdType = false;  // knows AT+VCDT (caller-ID detection type)
    };
    static Dialect usRobotics();  // AT+VCID=1, classes 0,1,1.0,2,8
    static Dialect rockwell();    // AT#CID=1 (AT+VCID=1 is ERROR), AT#CLS=?
    static Dialect lucent();      // only AT*ID1, after three refusals
    static Dialect dataOnly();    // no voice class, AT+VCID=1
    static Dialect noCallerId();  // voice, but every caller-ID command is ERROR
    static Dialect siliconLabs(); // ISOmodem: AT+VCID=1 and AT+VCDT

    ModemEmulator(QString linkPath, Dialect dialect);
    ~ModemEmulator() override;

    const QString& linkPath() const { return linkPath_; }
    // Command lines received, in order (without the CR).
    const QList<QByteArray>& commands() const { return commands_; }
    void clearCommands() { commands_.clear(); }
    // Whether the modem answers at all.
    void setSilent(bool silent) { silent_ = silent; }
    // What ATDT answers next (OK when nothing is queued).
    QQueue<QByteArray> dialAnswers;
    bool offHook() const { return offHook_; }

    // Sends an unsolicited line the way a modem does: CR LF, the line, CR LF.
    void sendLine(const QByteArray& line);
    // Written as the program reads: the terminal holds only a few kilobytes.
    void sendRaw(const QByteArray& bytes);
    qsizetype pendingOutput() const { return out_.size(); }

    // The terminal's own device (what linkPath points to).
    QString terminalPath() const;
    // The terminal held in exclusive mode (TIOCEXCL), as a program that owns the port holds it.
    void holdExclusively(bool on);

    // Unplugging removes linkPath, as the system removes an unplugged modem's device.
    void unplug();
    void plugIn();
    bool pluggedIn() const { return master_ >= 0; }

signals:
    void commandReceived(const QByteArray& command);

private:
    void openTerminal();
    void closeTerminal();
    void onReadable();
    void flush();
    void onCommand(const QByteArray& command);
    void reply(const QByteArray& text);
    void answerOrError(const QByteArray& text);

    QString linkPath_;
    Dialect dialect_;
    int master_ = -1;
    int slave_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
    QByteArray out_;
    QByteArray pending_;
    QList<QByteArray> commands_;
    bool echo_ = true;
    bool silent_ = false;
    bool offHook_ = false;
    bool dialling_ = false;
};
