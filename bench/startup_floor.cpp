// The floors of the whole-process start benchmark, bare Qt without any of Velmora's code:
//   startup_floor             the least a Qt Widgets program does before its first window is on
//                             the screen (a label, whose font is loaded only when it is painted)
//   startup_floor --controls  a window with the password window's controls (three masked text
//                             boxes, Chinese labels, three buttons, in the same font list), which
//                             must load its fonts before it maps
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

namespace {

QRect twips(int left, int top, int width, int height) {
    const auto px = [](int t) { return (t + 7) / 15; };
    return QRect(px(left), px(top), px(width), px(height));
}

void addPasswordControls(QWidget* window) {
    QFont font = window->font();
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC"),
                      QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSize(9);
    window->setFont(font);
    window->setFixedSize(312, 122);
    QLineEdit* first = nullptr;
    for (const int top : {300, 645, 1005}) {
        auto* box = new QLineEdit(window);
        box->setGeometry(twips(1320, top, 2175, 270));
        box->setEchoMode(QLineEdit::Password);
        box->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
        if (!first)
            first = box;
        else
            box->hide();
    }
    (new QLabel(QStringLiteral("（初始密码为 580972）"), window))->setGeometry(twips(1380, 105, 2115, 180));
    for (const int top : {360, 720, 1065}) {
        auto* label = new QLabel(QStringLiteral("新密码"), window);
        label->setGeometry(twips(585, top, 645, 255));
        label->hide();
    }
    int left = 585;
    for (const char* text : {"修改密码", "取消", "确认"}) {
        (new QPushButton(QString::fromUtf8(text), window))->setGeometry(twips(left, 1440, 1215, 330));
        left += 1215;
    }
    first->setFocus();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool controls = argc > 1 && std::strcmp(argv[1], "--controls") == 0;
    QLabel labelWindow(QStringLiteral("Qt"));
    QWidget controlsWindow;
    QWidget& window = controls ? controlsWindow : labelWindow;
    window.setWindowTitle(QStringLiteral("startup floor"));
    if (controls)
        addPasswordControls(&window);
    else
        window.resize(300, 150);
    window.show();
    return app.exec();
}
