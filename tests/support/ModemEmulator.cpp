/*
 * Plays a modem on the master side of a pseudo-terminal, while the program under test opens the
 * slave side through a symbolic link. Incoming bytes wake onReadable(), which gathers them up to a
 * CR and passes each line to onCommand(); that chooses an answer from the dialect, the queued dial
 * answers and the current state. Answers are added to out_, and flush() writes as much as the
 * terminal accepts, leaving the rest to the write notifier. Both notifiers depend on a running Qt
 * event loop.
 */
#include "ModemEmulator.h"

#include <QFile>
#include <QSocketNotifier>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// The values follow the field order of Dialect: ati3, ati0, gmm, fclass, cls, callerIdCommand,
// callerIdType. An empty text makes the matching query answer ERROR.
ModemEmulator::Dialect ModemEmulator::usRobotics() {
    return {"U.S. Robotics 56K Voice EXT", "5601", "USR5637", "0,1,1.0,2,8", "", "AT+VCID=1"};
}

ModemEmulator::Dialect ModemEmulator::rockwell() {
    return {"", "56000", "", "", "0,1,2,8", "AT#CID=1"};
}

ModemEmulator::Dialect ModemEmulator::lucent() {
    return {"LT V.92 Data+Fax Modem", "", "", "0,1,8", "", "AT*ID1"};
}

ModemEmulator::Dialect ModemEmulator::dataOnly() {
    return {"Generic 56K Data Modem", "", "", "0,1,2", "", "AT+VCID=1"};
}

// The empty caller-ID command equals none of those onCommand() compares it with, so each of them
// is refused.
ModemEmulator::Dialect ModemEmulator::noCallerId() {
    return {"Voice Modem Without Caller ID", "", "", "0,1,8", "", ""};
}

ModemEmulator::Dialect ModemEmulator::siliconLabs() {
    return {"ISOmodem Si2493", "", "", "0,1,8", "", "AT+VCID=1", true};
}

// Empty while the modem is unplugged, because the link is gone then.
QString ModemEmulator::terminalPath() const {
    return QFile::symLinkTarget(linkPath_);
}

void ModemEmulator::holdExclusively(bool on) {
    // In exclusive mode further opens of the terminal fail for unprivileged processes, even though
    // this descriptor stays open.
    if (slave_ >= 0)
        ::ioctl(slave_, on ? TIOCEXCL : TIOCNXCL);
}

ModemEmulator::ModemEmulator(QString linkPath, Dialect dialect)
    : linkPath_(std::move(linkPath)), dialect_(std::move(dialect)) {
    openTerminal();
}

ModemEmulator::~ModemEmulator() {
    closeTerminal();
    QFile::remove(linkPath_);
}

void ModemEmulator::openTerminal() {
    termios raw{};
    // Raw mode keeps the terminal from echoing, holding back partial lines or turning CR into LF;
    // onReadable() needs the CR to find the end of a command.
    cfmakeraw(&raw);
    char name[256] = {};
    if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
        // With both descriptors at -1, pluggedIn() is false and sendRaw() does nothing.
        master_ = slave_ = -1;
        return;
    }
    // The emulator keeps the slave side open too, so the master never sees a hang-up when the
    // program closes its port.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // QFile::link does not replace an existing name, so a leftover link has to go first.
    QFile::remove(linkPath_);
    QFile::link(QString::fromLocal8Bit(name), linkPath_);
    notifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ModemEmulator::onReadable);
    writeNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Write, this);
    // A terminal with free space is always writable, so the notifier would fire without pause.
    // flush() enables it only while output is waiting.
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_, &QSocketNotifier::activated, this, &ModemEmulator::flush);
    // A modem plugged in again starts with echo on and the line on hook, whereas silent_ and the
    // command log carry over.
    echo_ = true;
    offHook_ = false;
    pending_.clear();
}

void ModemEmulator::closeTerminal() {
    // The notifiers watch master_, so they go before the descriptor is closed.
    delete notifier_;
    notifier_ = nullptr;
    delete writeNotifier_;
    writeNotifier_ = nullptr;
    out_.clear();
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
    master_ = slave_ = -1;
}

void ModemEmulator::unplug() {
    // The port's name goes with the modem, as a real one's does. Left behind, it would lead the
    // program's attempts to reopen it to whatever terminal the system hands out next under the
    // same number: another emulator, in this test or in one running beside it.
    QFile::remove(linkPath_);
    closeTerminal();
}

void ModemEmulator::plugIn() {
    closeTerminal();
    openTerminal();
}

void ModemEmulator::sendRaw(const QByteArray& bytes) {
    // Output sent while unplugged is dropped, not kept for the next plugIn().
    if (master_ < 0)
        return;
    out_ += bytes;
    flush();
}

void ModemEmulator::flush() {
    while (master_ >= 0 && !out_.isEmpty()) {
        const ssize_t n = ::write(master_, out_.constData(), static_cast<size_t>(out_.size()));
        // The master does not block, so a full terminal ends the loop here and the remaining bytes
        // stay in out_.
        if (n <= 0)
            break;
        out_.remove(0, n);
    }
    if (writeNotifier_)
        writeNotifier_->setEnabled(!out_.isEmpty());
}

void ModemEmulator::sendLine(const QByteArray& line) {
    sendRaw("\r\n" + line + "\r\n");
}

void ModemEmulator::reply(const QByteArray& text) {
    // Silence covers answers to commands only; a line sent through sendLine() still goes out.
    if (!silent_)
        sendLine(text);
}

void ModemEmulator::answerOrError(const QByteArray& text) {
    if (text.isEmpty()) {
        reply("ERROR");
        return;
    }
    reply(text);
    reply("OK");
}

void ModemEmulator::onReadable() {
    char buffer[512];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0)
        return;
    // One read may hold part of a command or several. If "AT" and "Z" + CR arrive separately,
    // pending_ joins them to ATZ.
    for (ssize_t i = 0; i < n; ++i) {
        const char c = buffer[i];
        if (c == '\r') {
            const QByteArray command = pending_;
            pending_.clear();
            // The echo goes out before the command takes effect, so ATE0V1Q0 is still echoed
            // itself and the commands after it are not.
            if (echo_ && !silent_)
                sendRaw(command + '\r');
            onCommand(command);
        } else if (c != '\n') {
            pending_.append(c);
        }
    }
}

void ModemEmulator::onCommand(const QByteArray& raw) {
    const QByteArray command = raw.trimmed().toUpper();
    if (command.isEmpty()) {
        // A bare CR stops a dial in progress, which then answers.
        if (dialling_) {
            dialling_ = false;
            reply("NO CARRIER");
        }
        return;
    }
    // Logged and signalled with its original letter case, even when the modem is silent; only the
    // comparisons below use upper case.
    commands_.append(raw.trimmed());
    emit commandReceived(raw.trimmed());
    if (command == "AT") {
        reply("OK");
    } else if (command == "ATZ") {
        echo_ = true;
        offHook_ = false;
        reply("OK");
    } else if (command == "ATE0V1Q0") {
        echo_ = false;
        reply("OK");
    } else if (command == "ATI3") {
        answerOrError(dialect_.ati3);
    } else if (command == "ATI0") {
        answerOrError(dialect_.ati0);
    } else if (command == "AT+GMM") {
        answerOrError(dialect_.gmm);
    } else if (command == "AT+FCLASS=?") {
        answerOrError(dialect_.fclass);
    } else if (command == "AT#CLS=?") {
        answerOrError(dialect_.cls);
    } else if (command == "AT+VCID=1" || command == "AT#CID=1" || command == "AT%CCID=1" ||
               command == "AT*ID1" || command == "AT#CC1") {
        reply(command == dialect_.callerIdCommand ? "OK" : "ERROR");
    } else if (command.startsWith("ATDT")) {
        offHook_ = true;
        // With nothing queued the dial answers OK. A queued empty answer keeps the modem dialling
        // without a reply until a bare CR brings NO CARRIER. Any other text, such as BUSY, is sent
        // and puts the line back on hook.
        const QByteArray answer = dialAnswers.isEmpty() ? QByteArray("OK") : dialAnswers.dequeue();
        if (!answer.isEmpty() && answer != "OK")
            offHook_ = false;
        if (answer.isEmpty()) // the modem keeps dialling
            dialling_ = true;
        else
            reply(answer);
    } else if (command == "ATH0" || command == "ATH") {
        offHook_ = false;
        reply("OK");
    } else if (command.startsWith("AT+VCDT=")) {
        reply(dialect_.callerIdType ? "OK" : "ERROR");
    } else if (command.startsWith("AT+GCI=")) {
        reply("OK");
    } else {
        reply("ERROR");
    }
}
