#include "app/AppLook.h"
#include "app/DataDir.h"
#include "app/DataLock.h"
#include "app/Dialogs.h"
#include "app/FrmMain.h"
#include "desktop/SingleInstance.h"
#include "desktop/WindowGate.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    AppLook::apply(app);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Velmora 维摩通系统"));
    parser.addHelpOption();
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Use DIR as the data folder."),
                                        QStringLiteral("DIR"));
    parser.addOption(dataOption);
    TelephonyOptions::addTo(parser);
    parser.process(app);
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
    SingleInstance instance(data);
    instance.listen();

    WindowGate gate([&data, &app, &telephony]() -> QWidget* {
        auto* window = new FrmMain(data);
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
    if (!gate.start())
        return 1;
    return app.exec();
}
