#include "app/DataDir.h"
#include "app/DataLock.h"
#include "app/Dialogs.h"
#include "app/FrmMain.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora"));
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSize(9);
    QApplication::setFont(font);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Velmora 维摩通系统"));
    parser.addHelpOption();
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Use DIR as the data folder."),
                                        QStringLiteral("DIR"));
    parser.addOption(dataOption);
    parser.process(app);

    const DataDir data = DataDir::resolve(parser.value(dataOption));
    DataLock lock(data);
    if (!lock.acquire()) {
        Dialogs::instance().message(nullptr, lock.refusal(), Dialogs::Icon::Stop);
        return 1;
    }

    FrmMain main(data);
    if (!main.Form_Load())
        return 1;
    main.show();
    return app.exec();
}
