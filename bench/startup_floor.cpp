// The floor of the whole-process start benchmark: the least a Qt Widgets program does before its
// first window is on the screen.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Qt"));
    window.setWindowTitle(QStringLiteral("startup floor"));
    window.resize(300, 150);
    window.show();
    return app.exec();
}
