#pragma once

#include "telephony/LineManager.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class CallList;
class CallLogStore;
class FrmModem;
class PhoneControlServer;
class QAction;
class QCommandLineParser;
class QListWidget;
class QMenu;
class SimulatedProvider;
class TelephonyProvider;
class TelephonyService;

// How telephony is set up for this run: from the command line, falling back to the settings
// of group Telephony (Ports: serial port paths separated by ";", Provider: "modem" or
// "simulated", Init: an extra modem init command such as AT+VCDT=6, NcidServer: an NCID
// server's HOST[:PORT], whose line then comes first in the device list).
struct TelephonyOptions {
    static inline const QString kGroup = QStringLiteral("Telephony");
    static inline const QString kPorts = QStringLiteral("Ports");
    static inline const QString kProvider = QStringLiteral("Provider");
    static inline const QString kInit = QStringLiteral("Init");
    static inline const QString kNcidServer = QStringLiteral("NcidServer");

    QStringList modemPorts; // --modem-port PATH, repeatable
    QString phone;          // --phone simulated|modem; empty: the setting Provider decides
    QString ncid;           // --ncid HOST[:PORT]: only that server's line, opened at start

    // Adds --modem-port, --phone and --ncid.
    static void addTo(QCommandLineParser& parser);
    // The options given; nullopt with a message for the user when --phone names no provider or
    // --ncid no server.
    static std::optional<TelephonyOptions> from(const QCommandLineParser& parser, QString* error);
};

// Everything telephony the main window holds: the telephony service and its provider, the line
// manager with its four slots, the call list and the day's call log, the modem window (loaded
// hidden at start, loaded again whenever needed after it was closed) and the IP prefix in force.
// The main window forwards its load and shutdown steps, its lstStatus and its two settings menu
// items to it.
class Telephony : public QObject {
    Q_OBJECT
public:
    // For the main window: the call-list entries go to the call list, and caller identification,
    // the dial-button reset and the request to end the program when the telephony service cannot
    // start come out as the signals below.
    Telephony(const TelephonyOptions& options, QWidget* mainWindow);
    // The same over a provider of the caller's.
    Telephony(std::unique_ptr<TelephonyProvider> provider, QWidget* mainWindow);
    // With a host of the caller's own.
    Telephony(const TelephonyOptions& options, LineManagerHost& host, QWidget* mainWindow = nullptr);
    Telephony(std::unique_ptr<TelephonyProvider> provider, LineManagerHost& host,
              QWidget* mainWindow = nullptr);
    ~Telephony() override;

    // At the main window's load: the day's call log replayed into lstStatus and kept open; lstStatus gets its
    // pop-up menu, whose "以往记录" opens logFolder.
    void OpenCallLog(QListWidget* lstStatus, CallLogStore& log, const QString& logFolder);
    // At the main window's load: slots cleared, the service started (false: it could not start, the user has
    // been told and the host asked to end the program), the modem window loaded hidden, and the
    // chosen line opened when SetModem is "1".
    bool StartLines();
    // At the main window's load: the IP prefix in force from the setting IP.
    void ReadIpPrefix();
    // Shutdown step: every open line closed and the service shut down, then pending events run.
    void CloseLines();
    // Shutdown: the call log closed.
    void CloseFiles();
    // The main window's pop-up menu "CallList" and its items, in place of the call list's own.
    void useCallListMenu(QMenu* menu, QAction* dialBack, QAction* print, QAction* oldRecords);

    // "L-..." and "B-..." entries (LineManagerHost::AppendCallEntry forwards here).
    void AppendCallEntry(const QString& text);

    // The line the dial buttons use: the line manager's chosen line.
    std::optional<int> ChosenLine() const;
    const QString& ipPrefix() const { return ipPrefix_; }

    // Line n (0 to 3) is a slot of the line manager. Drops the line's call at once; true when
    // there was one, whose end lineIdle(line) then tells.
    bool dropCall(int line);
    // Cancels the call being dialled on the line: the line's call is dropped
    // LineManager::kDropInterval ms later (lineIdle(line) once it has ended).
    void cancelDial(int line);
    // Places a call with the dial string on the line; false when the line is not open or its
    // device places no calls. An empty dial string places nothing. *placed tells whether the
    // service took the call (its end is then reported as the line's idle call).
    bool placeCall(int line, const QString& dialString, bool* placed = nullptr);

    // Menu "M&odem设置" and "&IP电话拨号".
    void mnuModem_Click();
    void mnuIP_Click();

    LineManager& lines() { return *lines_; }
    TelephonyService& service() { return *service_; }
    CallList* callList() const { return callList_.get(); }
    FrmModem* frmModem() const;
    // Where a modem problem is said while the main window is out of sight (the tray's balloon);
    // without one, or with the window in sight, it is said in a message box.
    using Notifier = std::function<void(const QString& title, const QString& text)>;
    void setNotifier(Notifier notifier) { notifier_ = std::move(notifier); }
    static QString problemTitle();

    // The simulated line when it is the provider, else nullptr.
    SimulatedProvider* simulatedLine() const { return simulated_; }

signals:
    // An incoming caller: caller identification shows the caller in the record panel.
    void identifyCaller(const IncomingCaller& caller);
    // Every idle call: all four dial buttons enabled and captioned "拨 号".
    void resetDialButtons();
    // The line's call has ended (after resetDialButtons) and the line is free for a new one.
    void lineIdle(int line);
    // The telephony service cannot start (the user has been told): the program is to end at
    // once, without its shutdown steps. Nothing has been changed yet that would need saving.
    void endProgramRequested();

private:
    class WindowHost;
    void init(std::unique_ptr<TelephonyProvider> provider, LineManagerHost& host);
    std::unique_ptr<TelephonyProvider> createProvider(const TelephonyOptions& options);
    FrmModem* loadModemWindow();
    // A modem problem, said once on screen: in the modem window when it is open, else in a
    // message box over the main window, or in the tray's balloon while the window is hidden.
    void sayModemProblem(const QString& text, bool works = false);
    // A device's problem is said once for as long as it lasts: the same text again, before the
    // device has worked in between, is not said again (a modem that comes and goes at its port
    // gives the same loss many times).
    void deviceProblemChanged(int device, const QString& text);

    QWidget* mainWindow_;
    std::unique_ptr<WindowHost> ownHost_;
    std::unique_ptr<TelephonyService> service_;
    std::unique_ptr<PhoneControlServer> control_;
    std::unique_ptr<LineManager> lines_;
    std::unique_ptr<CallList> callList_;
    QPointer<FrmModem> frmModem_;
    SimulatedProvider* simulated_ = nullptr;
    std::optional<int> forcedLine_; // opened at start whatever the settings say (--ncid)
    QString ipPrefix_;
    Notifier notifier_;
    QHash<int, QStringList> said_; // per device, the problems said since it last worked
    QStringList showing_;          // the texts of the message boxes open now
};
