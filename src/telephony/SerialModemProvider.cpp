/*
 * Finds the serial ports that may hold a modem, keeps one ModemDevice for each and passes the
 * telephony calls on to them by index. start merges the explicit paths, the system's ports and the
 * saved device into one ordered list and creates the devices; probe then queues a check of the
 * first few. A device's index is its position in that list, so it holds only until the next start
 * or stop.
 */
#include "telephony/SerialModemProvider.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QTimer>
#include <algorithm>

using namespace Tapi;

namespace {

// Makes a link and the port it points to compare equal. canonicalFilePath is empty for a file that
// does not exist, so an unplugged port is compared by its absolute path.
QString samePathKey(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

SerialModemProvider::SerialModemProvider(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {}

SerialModemProvider::~SerialModemProvider() {
    stop();
}

QList<SerialModemProvider::PortEntry> SerialModemProvider::orderPorts(const QStringList& explicitPaths,
                                                                      const QList<PortEntry>& systemPorts) {
    // Explicit paths come first, in the order given. The first entry for a port wins, so a system
    // port that is also listed explicitly keeps the explicit path and goes without its USB text.
    QList<PortEntry> out;
    QStringList seen;
    for (const QString& path : explicitPaths) {
        if (path.isEmpty())
            continue;
        const QString key = samePathKey(path);
        if (seen.contains(key))
            continue;
        seen.append(key);
        out.append({path, QFileInfo(path).fileName()});
    }
    QList<PortEntry> system = systemPorts;
    // Names compare as plain text, so "ttyUSB10" comes before "ttyUSB2".
    std::stable_sort(system.begin(), system.end(),
                     [](const PortEntry& a, const PortEntry& b) { return a.name < b.name; });
    for (const PortEntry& port : system) {
        const QString key = samePathKey(port.path);
        if (seen.contains(key))
            continue;
        seen.append(key);
        out.append(port);
    }
    return out;
}

std::optional<QByteArray> SerialModemProvider::validInitString(const QString& text) {
    const QString t = text.trimmed();
    if (t.size() < 2 || t.size() > 60 || !t.startsWith(u"AT", Qt::CaseInsensitive))
        return std::nullopt;
    // Keeping to printable ASCII stops a carriage return inside the text from ending the command
    // early, and means toLatin1 below loses nothing.
    for (QChar c : t)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return std::nullopt;
    return t.toLatin1();
}

QString SerialModemProvider::stablePath(const QString& path, const QString& byIdFolder) {
    // Looks for an entry in the folder that resolves to the same port; when several do, the first
    // by name wins. The path comes back unchanged when the port does not exist or no entry leads
    // to it.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return path;
    const QDir folder(byIdFolder);
    for (const QString& name :
         folder.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        if (QFileInfo(folder.filePath(name)).canonicalFilePath() == target)
            return folder.filePath(name);
    return path;
}

QString SerialModemProvider::devicePath(int i) const {
    const ModemDevice* d = device(i);
    return d ? stablePath(d->path(), options_.byIdFolder) : QString();
}

int SerialModemProvider::deviceWithPath(const QString& path) const {
    if (path.isEmpty())
        return -1;
    // Compared by resolved path, so a saved link finds the device that was listed under its port
    // name. -1 means no match.
    const QString key = samePathKey(path);
    for (int i = 0; i < deviceCount(); ++i)
        if (samePathKey(devices_[static_cast<size_t>(i)]->path()) == key)
            return i;
    return -1;
}

bool SerialModemProvider::looksLikeModemPort(const QString& name, bool usb) {
    return usb || name.startsWith(u"ttyACM") || name.startsWith(u"ttyUSB") || name.startsWith(u"ttyS");
}

QString SerialModemProvider::usbInfo(const QString& description, const QString& manufacturer, quint16 vendor,
                                     quint16 product) {
    QStringList parts;
    if (!description.trimmed().isEmpty())
        parts << description.trimmed();
    if (!manufacturer.trimmed().isEmpty() && manufacturer.trimmed() != description.trimmed())
        parts << manufacturer.trimmed();
    // The ids are added in every case, so the result is never empty; start takes an empty text to
    // mean a port without USB ids. Vendor 0x572 and product 0x1 give "USB 0572:0001".
    parts << QStringLiteral("USB %1:%2")
                 .arg(vendor, 4, 16, QLatin1Char('0'))
                 .arg(product, 4, 16, QLatin1Char('0'));
    return parts.join(QStringLiteral(", "));
}

QList<QByteArray> SerialModemProvider::lineSetupFor(const QString& country) {
    QList<QByteArray> commands{"AT+GCI=" + country.toLatin1()};
    if (country == u"26")
        commands << "AT+VCDT=1";
    return commands;
}

ModemDevice* SerialModemProvider::device(int i) const {
    // The one range check for indexes from outside: the methods below turn a null device into
    // LINEERR_BADDEVICEID, empty capabilities or no action.
    if (i < 0 || i >= deviceCount())
        return nullptr;
    return devices_[static_cast<size_t>(i)].get();
}

qint32 SerialModemProvider::start(TelephonySink* sink) {
    sink_ = sink;
    devices_.clear();
    QList<PortEntry> system;
    if (options_.systemPorts)
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
            const bool usb = info.hasVendorIdentifier() && info.hasProductIdentifier();
            if (!looksLikeModemPort(info.portName(), usb))
                continue;
            system.append({info.systemLocation(), info.portName(),
                           usb ? usbInfo(info.description(), info.manufacturer(), info.vendorIdentifier(),
                                         info.productIdentifier())
                               : QString()});
        }
    QList<PortEntry> ports = orderPorts(options_.explicitPorts, system);
    const QString saved = options_.savedDevice;
    // Compared by key, so a saved link to a port already in the list does not add that port twice.
    if (!saved.isEmpty() &&
        std::none_of(ports.cbegin(), ports.cend(),
                     [key = samePathKey(saved)](const PortEntry& p) { return samePathKey(p.path) == key; })) {
        // Unplugged now: listed after the explicit paths, within the lines that can be opened.
        const qsizetype at = qMin<qsizetype>(options_.explicitPorts.size(), options_.probeLimit - 1);
        // With one explicit path and a limit of 4 the saved device goes to index 1; with five it
        // goes to index 3, the last one probed. The bounds cover a limit of 0, which makes at -1,
        // and explicit paths dropped as duplicates, which can leave the list shorter than at.
        ports.insert(qBound<qsizetype>(0, at, ports.size()), PortEntry{saved, QFileInfo(saved).fileName()});
    }
    for (int i = 0; i < ports.size(); ++i) {
        auto device = std::make_unique<ModemDevice>(i, ports[i].path, ports[i].name, options_.initString,
                                                    sink, options_.timing);
        device->setUsbInfo(ports[i].usb);
        device->setLineSetup(options_.lineSetup);
        device->setByIdFolder(options_.byIdFolder);
        // A ttyS port that the user listed is not marked, even though it has no USB text either.
        // The paths are compared as written, which works because orderPorts keeps an explicit path
        // unchanged.
        device->setBuiltInSerialLine(ports[i].usb.isEmpty() && ports[i].name.startsWith(u"ttyS") &&
                                     !options_.explicitPorts.contains(ports[i].path));
        connect(device.get(), &ModemDevice::capsChanged, this, [this] {
            if (sink_)
                sink_->capabilitiesChanged();
        });
        devices_.push_back(std::move(device));
    }
    return kSuccess;
}

void SerialModemProvider::probe() {
    // From the event loop: whoever asked never waits for a port.
    const int probes = qMin(options_.probeLimit, deviceCount());
    // The device is the timer's context, so a probe still queued when stop or start destroys the
    // device is dropped with it.
    for (int i = 0; i < probes; ++i)
        QTimer::singleShot(0, devices_[static_cast<size_t>(i)].get(), &ModemDevice::startProbe);
}

void SerialModemProvider::reprobe() {
    // Covers the same devices as probe, and clears their earlier results before new probes are
    // queued.
    const int probes = qMin(options_.probeLimit, deviceCount());
    for (int i = 0; i < probes; ++i)
        devices_[static_cast<size_t>(i)]->forgetProbe();
    probe();
}

void SerialModemProvider::stop() {
    // Lines are closed while the devices and the sink are still in place, so a capability change
    // raised by closing can still be reported. A second call finds an empty list, which lets the
    // destructor call stop again.
    for (auto& d : devices_)
        d->closeLine();
    devices_.clear();
    sink_ = nullptr;
}

DeviceCaps SerialModemProvider::deviceCaps(int i) const {
    const ModemDevice* d = device(i);
    return d ? d->caps() : DeviceCaps{};
}

qint32 SerialModemProvider::openLine(int i, quint32 mediaModes) {
    ModemDevice* d = device(i);
    return d ? d->openLine(mediaModes) : LINEERR_BADDEVICEID;
}

void SerialModemProvider::closeLine(int i) {
    if (ModemDevice* d = device(i))
        d->closeLine();
}

qint32 SerialModemProvider::makeCall(int i, HCall call, const QByteArray& address) {
    ModemDevice* d = device(i);
    return d ? d->makeCall(call, address) : LINEERR_BADDEVICEID;
}

void SerialModemProvider::dropCall(int i, HCall call) {
    if (ModemDevice* d = device(i))
        d->dropCall(call);
}
