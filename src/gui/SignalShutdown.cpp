#include "gui/SignalShutdown.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array kSignals = {SIGTERM, SIGHUP, SIGINT};
// The pipe: the handler writes into [0], the event loop reads [1].
int pipeEnds[2] = {-1, -1};
// The one instance, whose request tells windows that an end from outside is under way.
const SignalShutdown* theInstance = nullptr;

void onSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(pipeEnds[0], &byte, 1);
    errno = saved;
}

void setHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : kSignals)
        ::sigaction(sig, &action, nullptr);
}

// How long to wait before looking again whether the modal windows are gone.
constexpr int kRetryMs = 50;

} // namespace

SignalShutdown::SignalShutdown(std::function<void()> shutdown, QObject* parent)
    : QObject(parent), shutdown_(std::move(shutdown)) {
    theInstance = this;
    if (pipeEnds[0] >= 0 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeEnds) != 0)
        return;
    notifier_ = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalShutdown::signalArrived);
    setHandler(onSignal);
}

SignalShutdown::~SignalShutdown() {
    if (theInstance == this)
        theInstance = nullptr;
    if (!notifier_)
        return;
    setHandler(SIG_DFL);
    delete notifier_;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void SignalShutdown::signalArrived() {
    char bytes[16];
    while (::read(pipeEnds[1], bytes, sizeof bytes) > 0) {
    }
    request();
}

void SignalShutdown::request() {
    if (requested_)
        return;
    requested_ = true;
    step();
}

bool SignalShutdown::underway() {
    return theInstance && theInstance->requested_;
}

void SignalShutdown::step() {
    if (done_)
        return;
    // Each modal window runs its own event loop inside the code that opened it; closing it lets
    // that code return. It may open another one on its way out, which the next step closes.
    bool closedOne = false;
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        if (QApplication::activeModalWidget() == modal)
            modal->hide(); // it refused to close: it must not hold the end up
        closedOne = true;
        if (QApplication::activeModalWidget() == modal)
            break;
    }
    // The shutdown runs only from the main event loop, never from inside a handler that is still
    // waiting for a window or letting pending events run.
    if (closedOne || QThread::currentThread()->loopLevel() != 1) {
        QTimer::singleShot(kRetryMs, this, &SignalShutdown::step);
        return;
    }
    done_ = true;
    shutdown_();
}
