#include "telephony/Telephony.h"

#include "app/Settings.h"
#include "common/TextUtil.h"
#include "telephony/CallList.h"
#include "telephony/FrmIP.h"
#include "telephony/FrmModem.h"
#include "telephony/IpPrefixSetting.h"
#include "telephony/PhoneControl.h"
#include "telephony/PhoneControlServer.h"
#include "telephony/SerialModemProvider.h"
#include "telephony/SimulatedProvider.h"
#include "telephony/TelephonyService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QListWidget>
#include <cstdio>

void TelephonyOptions::addTo(QCommandLineParser& parser) {
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("modem-port")},
                                        QStringLiteral("把此串口（或伪终端）当作语音Modem（可重复）"),
                                        QStringLiteral("PATH")));
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("phone")},
                                        QStringLiteral("电话线路：simulated（模拟线路）或 modem"),
                                        QStringLiteral("KIND")));
}

std::optional<TelephonyOptions> TelephonyOptions::from(const QCommandLineParser& parser, QString* error) {
    TelephonyOptions options;
    options.modemPorts = parser.values(QStringLiteral("modem-port"));
    options.phone = parser.value(QStringLiteral("phone"));
    if (!options.phone.isEmpty() && options.phone != u"simulated" && options.phone != u"modem") {
        if (error)
            *error = QStringLiteral("--phone 只能是 simulated 或 modem：%1").arg(options.phone);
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
    for (const QString& path : stored.split(u';', Qt::SkipEmptyParts))
        if (!path.trimmed().isEmpty())
            modem.explicitPorts.append(path.trimmed());
    const QString init = settings.GetSetting(TelephonyOptions::kInit, QString(), TelephonyOptions::kGroup);
    if (const auto valid = SerialModemProvider::validInitString(init))
        modem.initString = *valid;
    else if (!init.trimmed().isEmpty())
        std::fprintf(stderr, "velmora: %s\n",
                     QStringLiteral("设置 Telephony/Init 不是一条AT命令，未发送给Modem").toLocal8Bit().constData());
    return std::make_unique<SerialModemProvider>(modem);
}

} // namespace

Telephony::Telephony(const TelephonyOptions& options, LineManagerHost& host, QWidget* mainWindow)
    : mainWindow_(mainWindow) {
    QString kind = options.phone;
    if (kind.isEmpty())
        kind = Settings().GetSetting(TelephonyOptions::kProvider, QString(), TelephonyOptions::kGroup).trimmed();
    std::unique_ptr<TelephonyProvider> provider;
    if (kind == u"simulated") {
        auto simulated = std::make_unique<SimulatedProvider>();
        simulated_ = simulated.get();
        provider = std::move(simulated);
    } else {
        provider = modemProvider(options);
    }
    service_ = std::make_unique<TelephonyService>(std::move(provider));
    if (simulated_) {
        control_ = std::make_unique<PhoneControlServer>(*simulated_);
        if (!control_->listen(PhoneControl::socketPath()))
            std::fprintf(stderr, "velmora: %s\n",
                         QStringLiteral("模拟线路的控制接口无法建立（%1）：%2")
                             .arg(PhoneControl::socketPath(), control_->errorString())
                             .toLocal8Bit()
                             .constData());
    }
    lines_ = std::make_unique<LineManager>(*service_, host);
}

Telephony::Telephony(std::unique_ptr<TelephonyProvider> provider, LineManagerHost& host, QWidget* mainWindow)
    : mainWindow_(mainWindow) {
    simulated_ = dynamic_cast<SimulatedProvider*>(provider.get());
    service_ = std::make_unique<TelephonyService>(std::move(provider));
    lines_ = std::make_unique<LineManager>(*service_, host);
}

Telephony::~Telephony() {
    delete frmModem_.data();
    lines_.reset();
    control_.reset();
    service_.reset();
}

void Telephony::OpenCallLog(QListWidget* lstStatus, const QString& logFolder, const QDate& startDate) {
    callList_ = std::make_unique<CallList>(lstStatus, logFolder, startDate);
    callList_->OpenCallLog();
}

bool Telephony::StartLines() {
    lines_->ResetLines();
    if (!lines_->StartTelephony())
        return false;
    loadModemWindow();
    if (Settings().GetSetting(Settings::kSetModem, QStringLiteral("0")) == u"1")
        lines_->OpenLine();
    return true;
}

void Telephony::ReadIpPrefix() { ipPrefix_ = TextUtil::TrimBlanks(IpPrefixSetting::read(Settings()).value); }

void Telephony::CloseLines() {
    lines_->CloseLines();
    QCoreApplication::processEvents();
}

void Telephony::CloseFiles() {
    if (callList_)
        callList_->CloseCallLog();
}

void Telephony::AppendCallEntry(const QString& text) {
    if (callList_)
        callList_->AppendCallEntry(text);
}

FrmModem* Telephony::loadModemWindow() {
    if (!frmModem_)
        frmModem_ = new FrmModem(*lines_, mainWindow_);
    return frmModem_;
}

std::optional<int> Telephony::ChosenLine() { return loadModemWindow()->ChosenLine(); }

void Telephony::mnuModem_Click() {
    FrmModem* window = loadModemWindow();
    window->exec(); // closing deletes it: the next use loads and scans again
}

void Telephony::mnuIP_Click() {
    FrmIP window(mainWindow_);
    connect(&window, &FrmIP::prefixInForce, this, [this](const QString& prefix) { ipPrefix_ = prefix; });
    window.exec();
}
