/*
 * Puts telephony together for the main window. The options and settings select a provider, the
 * service takes ownership of it, and the line manager works on the service and reports to a host,
 * either the caller's or the built-in WindowHost that turns reports into signals. StartLines then
 * starts the service, loads the modem window and may open a line, and placeCall, dropCall and
 * cancelDial act on the manager's slots. Device problems come back from the service through queued
 * signals and are filtered before the user sees them. The call list exists only after OpenCallLog.
 */
#include "telephony/Telephony.h"

#include "core/Cp936.h"
#include "core/Settings.h"
#include "core/TextUtil.h"
#include "gui/Dialogs.h"
#include "telephony/CallList.h"
#include "telephony/CombinedProvider.h"
#include "telephony/FrmIP.h"
#include "telephony/FrmModem.h"
#include "telephony/IpPrefixSetting.h"
#include "telephony/NcidProvider.h"
#include "telephony/PhoneControl.h"
#include "telephony/PhoneControlServer.h"
#include "telephony/PhoneNumbers.h"
#include "telephony/SerialModemProvider.h"
#include "telephony/SimulatedProvider.h"
#include "telephony/TelephonyService.h"
#include "telephony/TelephonySettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QListWidget>
#include <QTimer>
#include <cstdio>

void TelephonyOptions::addTo(QCommandLineParser& parser) {
    parser.addOption(QCommandLineOption(
        QStringList{QStringLiteral("modem-port")},
        QStringLiteral("Use the serial port (or pseudo-terminal) PATH as a voice modem; repeatable."),
        QStringLiteral("PATH")));
    parser.addOption(QCommandLineOption(
        QStringList{QStringLiteral("phone")},
        QStringLiteral("Telephone line: simulated (driven by velmora-cli phone) or modem."),
        QStringLiteral("KIND")));
    parser.addOption(QCommandLineOption(
        QStringList{QStringLiteral("ncid")},
        QStringLiteral(
            "Caller ID from the NCID server HOST[:PORT] (port 3333 when not given), for this run."),
        QStringLiteral("HOST[:PORT]")));
}

// The first failed check ends the parse with nullopt, and error may be null when the caller wants
// no message. --phone and --ncid exclude each other because each selects the provider by itself.
std::optional<TelephonyOptions> TelephonyOptions::from(const QCommandLineParser& parser, QString* error) {
    TelephonyOptions options;
    options.modemPorts = parser.values(QStringLiteral("modem-port"));
    options.phone = parser.value(QStringLiteral("phone"));
    if (!options.phone.isEmpty() && options.phone != u"simulated" && options.phone != u"modem") {
        if (error)
            *error = QStringLiteral("--phone 只能是 simulated 或 modem：%1").arg(options.phone);
        return std::nullopt;
    }
    options.ncid = parser.value(QStringLiteral("ncid")).trimmed();
    // Asking isSet, and not whether the text is empty, means a blank value given with --ncid is
    // checked too instead of passing as an absent option.
    if (parser.isSet(QStringLiteral("ncid")) && !NcidProtocol::parseServerAddress(options.ncid)) {
        if (error)
            *error = QStringLiteral("--ncid 不是有效的NCID服务器地址（主机[:端口]）：%1").arg(options.ncid);
        return std::nullopt;
    }
    if (!options.ncid.isEmpty() && !options.phone.isEmpty()) {
        if (error)
            *error = QStringLiteral("--ncid 与 --phone 不能同时使用");
        return std::nullopt;
    }
    return options;
}

namespace {

std::unique_ptr<TelephonyProvider> modemProvider(const TelephonyOptions& options) {
    const Settings settings;
    SerialModemProvider::Options modem;
    modem.explicitPorts = options.modemPorts;
    const QString stored = settings.GetSetting(TelephonyOptions::kPorts, QString(), TelephonyOptions::kGroup);
    // Blank pieces are dropped and the rest trimmed: "/dev/ttyS0; ;/dev/ttyUSB1" adds two paths,
    // after those of the command line.
    for (const QString& path : stored.split(u';', Qt::SkipEmptyParts))
        if (!path.trimmed().isEmpty())
            modem.explicitPorts.append(path.trimmed());
    modem.savedDevice = TelephonySettings::modemDevice(settings);
    modem.lineSetup = SerialModemProvider::lineSetupFor(TelephonySettings::country(settings));
    const QString init = settings.GetSetting(TelephonyOptions::kInit, QString(), TelephonyOptions::kGroup);
    // A command that fails the check is left out and reported on stderr, and the modems are still
    // set up. A blank setting is the normal case and is passed over silently.
    if (const auto valid = SerialModemProvider::validInitString(init))
        modem.initString = *valid;
    else if (!init.trimmed().isEmpty())
        std::fprintf(
            stderr, "velmora: %s\n",
            QStringLiteral("设置 Telephony/Init 不是一条AT命令，未发送给Modem").toLocal8Bit().constData());
    return std::make_unique<SerialModemProvider>(modem);
}

// The modems, after the line of the NCID server the settings name; a network line first keeps
// its place however many serial ports the computer lists.
std::unique_ptr<TelephonyProvider> modemsWithNetworkLine(std::unique_ptr<TelephonyProvider> modems) {
    const QString stored =
        Settings().GetSetting(TelephonyOptions::kNcidServer, QString(), TelephonyOptions::kGroup).trimmed();
    if (stored.isEmpty())
        return modems;
    const auto server = NcidProtocol::parseServerAddress(stored);
    // A bad address costs only the network line: the modems are returned alone and the program
    // starts as usual.
    if (!server) {
        std::fprintf(stderr, "velmora: %s\n",
                     QStringLiteral("设置 Telephony/NcidServer 不是有效的NCID服务器地址（主机[:端口]）：%1")
                         .arg(stored)
                         .toLocal8Bit()
                         .constData());
        return modems;
    }
    // The vector is filled with push_back because an initializer list would have to copy the
    // unique_ptrs, which cannot be copied.
    std::vector<std::unique_ptr<TelephonyProvider>> parts;
    parts.push_back(std::make_unique<NcidProvider>(*server));
    parts.push_back(std::move(modems));
    return std::make_unique<CombinedProvider>(std::move(parts));
}

} // namespace

// Stands between the line manager and Telephony when the caller brings no host. It holds a plain
// reference to its owner, so it must not outlive it. Call entries go straight to the call list;
// the other notices become Telephony's signals, and dialogs get the main window as parent.
class Telephony::WindowHost : public LineManagerHost {
public:
    WindowHost(Telephony& telephony, QWidget* window) : telephony_(telephony), window_(window) {}
    void IdentifyCaller(const IncomingCaller& caller) override { emit telephony_.identifyCaller(caller); }
    void AppendCallEntry(const QString& text) override { telephony_.AppendCallEntry(text); }
    void ResetDialButtons() override { emit telephony_.resetDialButtons(); }
    // The program itself decides how it ends.
    void EndProgramNow() override { emit telephony_.endProgramRequested(); }
    QWidget* dialogParent() override { return window_; }

private:
    Telephony& telephony_;
    QWidget* window_;
};

Telephony::Telephony(const TelephonyOptions& options, QWidget* mainWindow)
    : mainWindow_(mainWindow), ownHost_(std::make_unique<WindowHost>(*this, mainWindow)) {
    init(createProvider(options), *ownHost_);
}

Telephony::Telephony(std::unique_ptr<TelephonyProvider> provider, QWidget* mainWindow)
    : mainWindow_(mainWindow), ownHost_(std::make_unique<WindowHost>(*this, mainWindow)) {
    // The provider is examined before it is moved into init, since the pointer is empty
    // afterwards. This way a simulated line passed in by the caller is known to simulatedLine()
    // too, but it gets no control server.
    simulated_ = dynamic_cast<SimulatedProvider*>(provider.get());
    init(std::move(provider), *ownHost_);
}

Telephony::Telephony(const TelephonyOptions& options, LineManagerHost& host, QWidget* mainWindow)
    : mainWindow_(mainWindow) {
    init(createProvider(options), host);
}

Telephony::Telephony(std::unique_ptr<TelephonyProvider> provider, LineManagerHost& host, QWidget* mainWindow)
    : mainWindow_(mainWindow) {
    simulated_ = dynamic_cast<SimulatedProvider*>(provider.get());
    init(std::move(provider), host);
}

// Users go before what they use: the modem window was built on the line manager, the line manager
// on the service, and the control server on the simulated provider that the service owns. Deleting
// the window is harmless when it is already closed, as the QPointer is then null.
Telephony::~Telephony() {
    delete frmModem_.data();
    lines_.reset();
    control_.reset();
    service_.reset();
}

// The NCID server of the command line wins, then --phone, then the setting Provider. Any kind
// other than "simulated" leads to the modems, so an empty or misspelt setting does as well.
// Besides returning the provider, this sets forcedLine_, simulated_ and control_, so it has to run
// before StartLines reads forcedLine_.
std::unique_ptr<TelephonyProvider> Telephony::createProvider(const TelephonyOptions& options) {
    if (const auto server = NcidProtocol::parseServerAddress(options.ncid)) {
        forcedLine_ = 0;
        return std::make_unique<NcidProvider>(*server);
    }
    QString kind = options.phone;
    if (kind.isEmpty())
        kind =
            Settings().GetSetting(TelephonyOptions::kProvider, QString(), TelephonyOptions::kGroup).trimmed();
    if (kind != u"simulated")
        return modemsWithNetworkLine(modemProvider(options));
    auto simulated = std::make_unique<SimulatedProvider>();
    // The plain pointer and the control server's reference stay valid after the return, because
    // only the ownership moves and not the object.
    simulated_ = simulated.get();
    control_ = std::make_unique<PhoneControlServer>(*simulated_);
    QString problem;
    const QString path = PhoneControl::socketPath(&problem);
    if (path.isEmpty())
        problem = QStringLiteral("模拟线路的控制接口无法建立：%1").arg(problem);
    else if (!control_->listen(path))
        problem = QStringLiteral("模拟线路的控制接口无法建立（%1）：%2").arg(path, control_->errorString());
    // A control socket that cannot be set up is reported but not fatal: the simulated line is
    // still returned and can be driven from within the program.
    if (!problem.isEmpty())
        std::fprintf(stderr, "velmora: %s\n", problem.toLocal8Bit().constData());
    return simulated;
}

// Every constructor ends here. The service comes first because the line manager keeps using it,
// and the provider belongs to the service from then on.
void Telephony::init(std::unique_ptr<TelephonyProvider> provider, LineManagerHost& host) {
    service_ = std::make_unique<TelephonyService>(std::move(provider));
    lines_ = std::make_unique<LineManager>(*service_, host);
    connect(lines_.get(), &LineManager::lineIdle, this, &Telephony::lineIdle);
    // Queued: a problem found while the main window loads is said once the window is up, and
    // never from inside the modem's own port handling.
    connect(service_.get(), &TelephonyService::deviceProblemChanged, this, &Telephony::deviceProblemChanged,
            Qt::QueuedConnection);
    connect(
        service_.get(), &TelephonyService::deviceWorksAgain, this,
        [this](int device, const QString& text) {
            // What was said about the device is forgotten first, so the same fault is announced
            // again if it returns after this recovery.
            said_.remove(device);
            sayModemProblem(text, true);
        },
        Qt::QueuedConnection);
    connect(
        service_.get(), &TelephonyService::callProblem, this,
        [this](int, const QString& text) { sayModemProblem(text); }, Qt::QueuedConnection);
}

QString Telephony::problemTitle() {
    return QStringLiteral("Velmora Modem");
}

void Telephony::deviceProblemChanged(int device, const QString& text) {
    if (text.isEmpty()) { // it works
        said_.remove(device);
        return;
    }
    // All texts since the device last worked are kept, not just the latest: with problems A, B, A
    // the third is silent, even though the one before it was different.
    QStringList& said = said_[device];
    if (said.contains(text))
        return;
    said.append(text);
    sayModemProblem(text);
}

// An open modem window takes the message first, then the notifier if the main window is out of
// sight, and otherwise a message box. Out of sight without a notifier still ends in a box, so the
// text is not lost.
void Telephony::sayModemProblem(const QString& text, bool works) {
    if (frmModem_ && frmModem_->isVisible()) {
        // The window shows what is wrong now; a modem that works again shows nothing there.
        if (!works)
            frmModem_->showProblem(text);
        return;
    }
    // Having no main window at all counts as out of sight, as do a hidden and a minimized one.
    const bool outOfSight = !mainWindow_ || !mainWindow_->isVisible() || mainWindow_->isMinimized();
    if (outOfSight && notifier_) {
        notifier_(problemTitle(), text);
        return;
    }
    // A box waits for the user while events go on: the same text never opens a second box over
    // the first.
    if (showing_.contains(text))
        return;
    // The text is noted before the box opens and removed after it closes, so the same problem can
    // be shown again later. A different text can still open its own box meanwhile.
    showing_.append(text);
    const QPointer<Telephony> self(this); // the program may end while the box is open
    Dialogs::instance().message(mainWindow_, text, works ? Dialogs::Icon::Information : Dialogs::Icon::Stop);
    if (self)
        showing_.removeOne(text);
}

void Telephony::useCallListMenu(QMenu* menu, QAction* dialBack, QAction* print, QAction* oldRecords) {
    if (callList_)
        callList_->useMenu(menu, dialBack, print, oldRecords);
}

void Telephony::OpenCallLog(QListWidget* lstStatus, CallLogStore& log, const QString& logFolder) {
    callList_ = std::make_unique<CallList>(lstStatus, log, logFolder);
    callList_->OpenCallLog();
}

namespace {

constexpr int kNumberModuleDelayMs = 3000;

} // namespace

// The slots are cleared before the service starts, and a line is opened only after the start has
// succeeded. On failure nothing further is loaded.
bool Telephony::StartLines() {
    lines_->ResetLines();
    if (!lines_->StartTelephony())
        return false;
    loadModemWindow();
    // A line forced by --ncid is opened whatever SetModem says; without one, the setting must be
    // exactly "1".
    if (forcedLine_)
        lines_->OpenLine(*forcedLine_);
    else if (Settings().GetSetting(Settings::kSetModem, QStringLiteral("0")) == u"1")
        lines_->OpenLine();
    // With a line open, the number module (some 50 ms) is loaded a little after the start, while
    // the line is quiet: the first caller does not wait for it, and the start does not either.
    bool lineOpen = false;
    for (int i = 0; i < LineManager::kSlotCount; ++i)
        lineOpen = lineOpen || lines_->slot(i).hLine != 0;
    // The result is not used: the call is made for the loading it causes. With this as the timer's
    // context, the call is dropped if the object is destroyed within the 3000 ms.
    if (lineOpen)
        QTimer::singleShot(kNumberModuleDelayMs, this, [] { PhoneNumbers::facts(QString()); });
    return true;
}

void Telephony::ReadIpPrefix() {
    ipPrefix_ = TextUtil::TrimBlanks(IpPrefixSetting::read(Settings()).value);
}

void Telephony::CloseLines() {
    lines_->CloseLines();
    // Notices still queued from the closing, such as those connected as queued in init, are
    // delivered here while the objects they concern still exist.
    QCoreApplication::processEvents();
}

void Telephony::CloseFiles() {
    if (callList_)
        callList_->CloseCallLog();
}

void Telephony::AppendCallEntry(const QString& text) {
    // Entries that arrive before OpenCallLog has created the list are dropped.
    if (callList_)
        callList_->AppendCallEntry(text);
}

// The QPointer becomes null when the window is deleted, so the same call either returns the living
// window or builds a fresh one. The line manager must exist by then.
FrmModem* Telephony::loadModemWindow() {
    if (!frmModem_)
        frmModem_ = new FrmModem(*lines_, mainWindow_);
    return frmModem_;
}

FrmModem* Telephony::frmModem() const {
    return frmModem_.data();
}

std::optional<int> Telephony::ChosenLine() const {
    return lines_->chosenLine();
}

bool Telephony::dropCall(int line) {
    return lines_->DropCall(line);
}

void Telephony::cancelDial(int line) {
    // The index is checked before slot() is reached. Only the slot's timer is started here, and
    // the drop follows when it runs out.
    if (line >= 0 && line < LineManager::kSlotCount)
        lines_->slot(line).timDropCall->start();
}

// The return value says whether the line can place calls, and *placed whether this call was taken.
// A call the service refuses therefore gives true with *placed false, and so does an empty dial
// string, which makes it usable as a test of the line.
bool Telephony::placeCall(int line, const QString& dialString, bool* placed) {
    if (placed)
        *placed = false;
    if (line < 0 || line >= LineManager::kSlotCount || lines_->slot(line).hLine == 0 ||
        !lines_->placesCalls(line))
        return false;
    if (dialString.isEmpty())
        return true;
    LineManager::LineSlot& s = lines_->slot(line);
    // The service gets the address of the slot's own hCall, so the call's handle is kept with the
    // line that placed it. The dial string goes out as CP936 bytes.
    const qint32 result = service_->makeCall(s.hLine, &s.hCall, Cp936::encode(dialString));
    if (placed)
        *placed = result == Tapi::kSuccess;
    return true;
}

void Telephony::mnuModem_Click() {
    FrmModem* window = loadModemWindow();
    window->exec(); // closing deletes it: the next use loads and scans again
}

void Telephony::mnuIP_Click() {
    FrmIP window(mainWindow_);
    // The prefix in force changes as soon as the window reports it, without reading the settings
    // again. The connection ends with the window, which lives only for this call.
    connect(&window, &FrmIP::prefixInForce, this, [this](const QString& prefix) { ipPrefix_ = prefix; });
    window.exec();
}
