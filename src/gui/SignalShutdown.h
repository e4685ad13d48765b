#pragma once

#include "gui/GuiLayer.h"

#include <QObject>
#include <functional>

class QSocketNotifier;

// An end of the program asked from outside — SIGTERM (the desktop session ending, `kill`),
// SIGHUP, SIGINT, or the session manager's end of session — runs the same shutdown as closing
// the main window, so nothing the user did is lost.
//
// A signal handler may do next to nothing safely: it writes one byte into a pipe whose other end
// the event loop watches, and the shutdown runs from there. A modal window open at that moment
// (a message box, an input box, the password window, the mail window) is closed first, and the
// shutdown waits until the code that opened it has returned to the main event loop.
class SignalShutdown : public QObject {
    Q_OBJECT
public:
    // One per process: it owns the handlers of the three signals.
    explicit SignalShutdown(std::function<void()> shutdown, QObject* parent = nullptr);
    ~SignalShutdown() override;

    bool installed() const { return notifier_ != nullptr; }
    bool requested() const { return requested_; }
    // Starts the shutdown, as a signal does.
    void request();
    // Whether an end asked from outside is under way: nobody is there to answer a question, so
    // windows keep what they would ask about (a written mail, a failed write) and end.
    static bool underway();

private:
    void signalArrived();
    void step();

    std::function<void()> shutdown_;
    QSocketNotifier* notifier_ = nullptr;
    bool requested_ = false;
    bool done_ = false;
};
