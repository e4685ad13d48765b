#include "app/EarlyReads.h"
#include "app/FrmMain.h"
#include "book/ServerBookSetting.h"
#include "core/Settings.h"
#include "backup/DataArchive.h"
#include "core/ChineseTranslations.h"
#include "core/DataDir.h"
#include "core/DataLock.h"
#include "desktop/SingleInstance.h"
#include "desktop/WindowGate.h"
#include "gui/AppLook.h"
#include "gui/Dialogs.h"
#include "gui/SignalShutdown.h"

#include "BuildConfig.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSessionManager>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

const QCommandLineOption& bookOption() {
    static const QCommandLineOption option(
        QStringLiteral("book"),
        QStringLiteral("Work on the shared book on a PostgreSQL server at URL (postgresql://USER@HOST/DB) this run."),
        QStringLiteral("URL"));
    return option;
}

void addOptions(QCommandLineParser& parser, const QCommandLineOption& dataOption) {
    parser.setApplicationDescription(QStringLiteral("Velmora 维摩通系统"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(dataOption);
    parser.addOption(bookOption());
    TelephonyOptions::addTo(parser);
}

// A wrong option, --help and --version must work without a screen: the options are read once
// before the application object, which aborts the process when it finds no display. Returns the
// exit status when the program must end here.
std::optional<int> checkOptionsBeforeTheScreen(int argc, char* argv[], const QCommandLineOption& dataOption) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    addOptions(parser, dataOption);
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "velmora: %s\n%s", parser.errorText().toLocal8Bit().constData(),
                     "Try 'velmora --help' for the options.\n");
        return 2;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")) ||
        parser.isSet(QStringLiteral("version"))) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::nullopt;
    }
    QString optionError;
    if (!TelephonyOptions::from(parser, &optionError)) {
        std::fprintf(stderr, "velmora: %s\n", optionError.toLocal8Bit().constData());
        return 2;
    }
    if (parser.isSet(bookOption())) {
        const ServerAddressParsed book = ServerAddress::parse(parser.value(bookOption()));
        if (!book.address) {
            std::fprintf(stderr, "velmora: %s\n", book.error.toLocal8Bit().constData());
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "velmora: %s\n",
                     QStringLiteral("找不到图形桌面（DISPLAY 和 WAYLAND_DISPLAY 都没有设置），无法显示窗口。")
                         .toLocal8Bit()
                         .constData());
        return 1;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char* argv[]) {
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Use DIR as the data folder."),
                                        QStringLiteral("DIR"));
    if (const std::optional<int> status = checkOptionsBeforeTheScreen(argc, argv, dataOption))
        return *status;
    QApplication app(argc, argv);
    AppLook::apply(app);
    QApplication::setApplicationVersion(QString::fromLatin1(BuildConfig::kVersion));

    QCommandLineParser parser;
    addOptions(parser, dataOption);
    parser.process(app);
    // After the options, so that --help stays in one language.
    if (const QString missing = ChineseTranslations::install(app); !missing.isEmpty())
        std::fprintf(stderr, "velmora: %s\n", missing.toLocal8Bit().constData());
    QString optionError;
    const auto telephony = TelephonyOptions::from(parser, &optionError);
    if (!telephony) {
        std::fprintf(stderr, "velmora: %s\n", optionError.toLocal8Bit().constData());
        return 2;
    }

    DataDir data = DataDir::resolve(parser.value(dataOption));
    // The shared book named for this run, otherwise the one the settings hold for every run.
    if (parser.isSet(bookOption())) {
        data.setServerBook(parser.value(bookOption()));
    } else {
        const ServerBookSetting::ReadResult saved = ServerBookSetting::read(Settings());
        if (!saved.error.isEmpty()) {
            Dialogs::instance().message(nullptr, saved.error, Dialogs::Icon::Stop);
            return 1;
        }
        if (saved.address)
            data.setServerBook(saved.address->url(true));
    }
    DataLock lock(data);
    if (!lock.acquire()) {
        // The copy that owns the folder comes back to the user instead; this one ends.
        if (SingleInstance::handOver(data))
            return 0;
        Dialogs::instance().message(nullptr, lock.refusal(), Dialogs::Icon::Stop);
        return 1;
    }
    DataArchive::removeLeftovers(data); // what a write or a restore cut short left behind
    SingleInstance instance(data);
    instance.listen();
    std::optional<EarlyReads> earlyReads = EarlyReads::start(data);

    WindowGate gate([&data, &app, &telephony, &earlyReads]() -> QWidget* {
        auto* window = new FrmMain(data);
        if (earlyReads) { // the first main window only: a later one reads for itself
            window->setEarlyReads(std::move(*earlyReads));
            earlyReads.reset();
        }
        // Telephony cannot start: the program ends at once. Nothing has been changed yet that
        // would need saving: the day's log holds what it has (each entry is flushed), and the
        // contact file is left as it is.
        QObject::connect(window, &FrmMain::endProgramRequested, window, [] { std::exit(EXIT_FAILURE); });
        window->setTelephonyOptions(*telephony);
        if (!window->Form_Load()) {
            delete window;
            return nullptr;
        }
        // From now on only the main window ends the program: a message box closed while it is
        // hidden in the notification area must not.
        QApplication::setQuitOnLastWindowClosed(false);
        window->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(window, &QObject::destroyed, &app, &QCoreApplication::quit);
        return window;
    });
    QObject::connect(&gate, &WindowGate::mainWindowFailed, &app, [] { QCoreApplication::exit(1); });
    QObject::connect(&instance, &SingleInstance::activationRequested, &gate, &WindowGate::handOver);

    // The end of the desktop session, or a signal, ends the program as closing its main window
    // does: lines and call log closed, contacts written.
    const auto closeMainWindow = [&gate] {
        if (QWidget* window = gate.mainWindow())
            window->close();
    };
    SignalShutdown shutdown([&closeMainWindow] {
        closeMainWindow();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->close();
        QCoreApplication::quit();
    });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &shutdown,
                     [&shutdown](QSessionManager&) { shutdown.request(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, closeMainWindow);
    if (!gate.start())
        return 1;
    return app.exec();
}
