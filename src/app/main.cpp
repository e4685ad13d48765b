#include "app/EarlyReads.h"
#include "app/FrmMain.h"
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
#include <cstring>
#include <optional>

namespace {

// "velmora --help" and "velmora --version" only print, so they must work without a screen too.
bool onlyPrints(int argc, char* argv[]) {
    if (argc != 2)
        return false;
    for (const char* option : {"--help", "-h", "--help-all", "--version", "-v"})
        if (std::strcmp(argv[1], option) == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    if (onlyPrints(argc, argv))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppLook::apply(app);
    QApplication::setApplicationVersion(QString::fromLatin1(BuildConfig::kVersion));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Velmora 维摩通系统"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Use DIR as the data folder."),
                                        QStringLiteral("DIR"));
    parser.addOption(dataOption);
    TelephonyOptions::addTo(parser);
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

    const DataDir data = DataDir::resolve(parser.value(dataOption));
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
