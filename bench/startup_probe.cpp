// Starts a program on the X display and times it from outside, as a user waits for it:
//   startup_probe [--password TEXT --main CAPTION] FIRST_CAPTION -- PROGRAM ARGS...
// prints "first=<ms>" (launch to a top-level window whose title begins with FIRST_CAPTION being
// mapped) and, with --password, types the password into that window and prints "main=<ms>"
// (Enter key to the window titled MAIN mapped) and "rss_kb=<VmRSS>" read once it is up. The
// program is then ended with SIGTERM.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

std::string titleOf(Display* d, Window w) {
    const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

// Waits for a top-level window with a title beginning with prefix to be mapped; 0 on timeout.
Window waitForMapped(Display* d, const std::string& prefix, double deadline, double* at) {
    for (;;) {
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != MapNotify)
                continue;
            *at = nowMs();
            if (titleOf(d, e.xmap.window).rfind(prefix, 0) == 0)
                return e.xmap.window;
        }
        const double left = deadline - nowMs();
        if (left <= 0)
            return 0;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left) + 1);
    }
}

void press(Display* d, KeySym sym) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
}

long rssKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    std::string password, mainCaption, firstCaption;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--password") == 0 && i + 1 < argc)
            password = argv[++i];
        else if (std::strcmp(argv[i], "--main") == 0 && i + 1 < argc)
            mainCaption = argv[++i];
        else
            firstCaption = argv[i];
    }
    if (firstCaption.empty() || i + 1 >= argc || (!password.empty() && mainCaption.empty())) {
        std::fprintf(stderr, "usage: startup_probe [--password TEXT --main CAPTION] CAPTION -- PROGRAM ARGS...\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "startup_probe: no X display\n");
        return 1;
    }
    int ev = 0, err = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &ev, &err, &major, &minor)) {
        std::fprintf(stderr, "startup_probe: the X server has no XTEST\n");
        return 1;
    }
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);

    const double launched = nowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        close(ConnectionNumber(d));
        execvp(argv[i + 1], argv + i + 1);
        _exit(127);
    }
    int status = 1;
    double mapped = 0;
    const Window first = waitForMapped(d, firstCaption, launched + 180000, &mapped);
    if (first) {
        std::printf("first=%.1f\n", mapped - launched);
        status = 0;
        if (!password.empty()) {
            // The typed password is not timed: the clock starts with the Enter key.
            XSetInputFocus(d, first, RevertToPointerRoot, CurrentTime);
            usleep(300000);
            for (char c : password)
                press(d, static_cast<KeySym>(static_cast<unsigned char>(c)));
            XSync(d, False);
            usleep(300000);
            const double enter = nowMs();
            press(d, XK_Return);
            XFlush(d);
            if (waitForMapped(d, mainCaption, enter + 180000, &mapped)) {
                std::printf("main=%.1f\n", mapped - enter);
                usleep(500000); // the first paint and what follows it
                std::printf("rss_kb=%ld\n", rssKb(pid));
            } else {
                std::fprintf(stderr, "startup_probe: no window \"%s\"\n", mainCaption.c_str());
                status = 1;
            }
        }
    } else {
        std::fprintf(stderr, "startup_probe: no window \"%s\"\n", firstCaption.c_str());
    }
    std::fflush(stdout);
    kill(pid, SIGTERM);
    int exitStatus = 0;
    while (waitpid(pid, &exitStatus, 0) < 0 && errno == EINTR) {
    }
    XCloseDisplay(d);
    return status;
}
