#pragma once

#include "telephony/ModemDevice.h"
#include "telephony/TelephonyProvider.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

// Voice modems on serial ports. The devices are the paths given explicitly (command line, then
// the setting Ports), followed by the serial ports the system lists, ordered by port name, so a
// device keeps its id from one start to the next. A device is probed in the background when
// someone asks (the modem window on screen) or when its line is opened; until its modem has
// answered, its capabilities say "voice" under the port's name.
class SerialModemProvider : public QObject, public TelephonyProvider {
    Q_OBJECT
public:
    struct Options {
        QStringList explicitPorts;
        bool systemPorts = true;
        QByteArray initString; // sent after the reset, before caller ID is switched on
        // The device the user chose, by its stable path: listed even while it is unplugged, so
        // its line can be opened and wait for it.
        QString savedDevice;
        // Sent before caller ID is switched on: the country command and caller-ID detection.
        QList<QByteArray> lineSetup;
        QString byIdFolder = QStringLiteral("/dev/serial/by-id");
        ModemDevice::Timing timing;
        int probeLimit = 4; // only the first devices can ever be chosen
    };

    struct PortEntry {
        QString path;
        QString name;
        QString usb{}; // USB description, manufacturer and vendor:product; empty for other ports
    };

    // Ports the system lists that may hold a modem: USB CDC-ACM (ttyACM*), USB serial adapters
    // (ttyUSB*, or any port with a USB vendor) and built-in serial lines (ttyS*, which are asked
    // only briefly). Nothing else is ever talked to.
    static bool looksLikeModemPort(const QString& name, bool usb);
    // "Conexant USB Modem, Conexant, 0572:1340" from what the system knows of a USB port.
    static QString usbInfo(const QString& description, const QString& manufacturer, quint16 vendor,
                           quint16 product);

    explicit SerialModemProvider(Options options, QObject* parent = nullptr);
    ~SerialModemProvider() override;

    // Explicit paths first (each once), then the system's ports by name, leaving out any that
    // is one of the explicit paths.
    static QList<PortEntry> orderPorts(const QStringList& explicitPaths, const QList<PortEntry>& systemPorts);
    // The user's init string when it is one command line of printable ASCII starting with
    // "AT"; nullopt otherwise (it is then not sent).
    static std::optional<QByteArray> validInitString(const QString& text);
    // The line set-up for a T.35 country code: its AT+GCI command, and for China the caller-ID
    // detection that also catches the number sent before the first ring (AT+VCDT=1, "always
    // on", on the chip sets that have it).
    static QList<QByteArray> lineSetupFor(const QString& country);

    ModemDevice* device(int i) const;

    // The /dev/serial/by-id link in byIdFolder that leads to path, else path itself: a USB modem
    // keeps that name when it is plugged in elsewhere or another port sorts before it.
    static QString stablePath(const QString& path, const QString& byIdFolder);

    qint32 start(TelephonySink* sink) override;
    void stop() override;
    int deviceCount() const override { return static_cast<int>(devices_.size()); }
    DeviceCaps deviceCaps(int device) const override;
    void probe() override;
    void reprobe() override;
    qint32 openLine(int device, quint32 mediaModes) override;
    void closeLine(int device) override;
    qint32 makeCall(int device, Tapi::HCall call, const QByteArray& address) override;
    void dropCall(int device, Tapi::HCall call) override;
    QString devicePath(int device) const override;
    int deviceWithPath(const QString& path) const override;

private:
    Options options_;
    TelephonySink* sink_ = nullptr;
    std::vector<std::unique_ptr<ModemDevice>> devices_;
};
