// On a real X server every window's title, as the window manager reads it (_NET_WM_NAME and
// the older WM_NAME), is exactly the window's caption: nothing appended.
#include "gui/AppLook.h"
#include "app/FrmMain.h"
#include "support/MainWindowControls.h"
#include "gui/QtDialogs.h"
#include "contacts/FrmSearch.h"
#include "desktop/FrmPass.h"
#include "desktop/ProductLinks.h"
#include "directory/FrmZipCode.h"
#include "mail/FrmMailto.h"
#include "support/ScriptedDialogs.h"
#include "support/TestData.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A text property of the window as xprop prints it.
QString property(QWidget* window, const char* name) {
    QProcess xprop;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    xprop.setProcessEnvironment(env);
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window->winId()), QString::fromLatin1(name)});
    if (!xprop.waitForFinished(20000))
        return QStringLiteral("(xprop did not answer)");
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    const qsizetype open = out.indexOf(QStringLiteral("= \""));
    if (open < 0 || !out.endsWith(u'"'))
        return QStringLiteral("(unreadable: %1)").arg(out);
    return out.mid(open + 3, out.size() - open - 4);
}

void compareTitles(QWidget* window, const QString& caption) {
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->windowTitle(), caption);
    QTRY_COMPARE(property(window, "_NET_WM_NAME"), caption);
    QCOMPARE(property(window, "WM_NAME"), caption);
}

// Checks the title of the modal window that `open` brings, then closes that window.
void modalTitle(const std::function<void()>& open, const QString& caption) {
    bool checked = false;
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        QVERIFY(modal);
        const auto close = qScopeGuard([modal] { modal->close(); });
        compareTitles(modal, caption);
        checked = true;
    });
    open();
    QVERIFY(checked);
}

} // namespace

class TestCaptionsXvfb : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        TestData::resetUserHomes();
        QCOMPARE(QGuiApplication::platformName(), u"xcb"_qs);
        AppLook::apply(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    }
    void windows_data();
    void windows();
    void dialogs();
};

void TestCaptionsXvfb::windows_data() {
    QTest::addColumn<QString>("homePage");
    QTest::addColumn<QString>("caption");
    // The longest caption the main window can have: with a web home page after the blanks.
    QTest::newRow("web home page") << u"http://www.example.com/velmora/"_qs
                                   << u"Velmora 维摩通系统"_qs + QString(44, u' ') +
                                          u"http://www.example.com/velmora/"_qs;
    QTest::newRow("none: no address") << QString() << u"Velmora 维摩通系统"_qs;
}

void TestCaptionsXvfb::windows() {
    QFETCH(QString, homePage);
    QFETCH(QString, caption);
    const ProductLinks::Replacement addresses({homePage, QString()});
    ScriptedDialogs answers; // the reminder prompt of the main window
    QTemporaryDir tmp;
    FrmMain main(DataDir(tmp.filePath(u"Data"_qs)));
    QVERIFY(main.Form_Load());
    main.show();
    compareTitles(&main, caption);
    // For looking at the title bar a window manager draws (run under one, with VELMORA_SCREENSHOTS).
    if (const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOTS"); !folder.isEmpty()) {
        // Once the window manager has framed the window (without one, the grab shows no title).
        [[maybe_unused]] const bool framed =
            QTest::qWaitFor([&] { return main.frameGeometry().top() < main.geometry().top(); }, 5000);
        QVERIFY(main.screen()->grabWindow(0).save(
            folder + u"/frmMain-caption-"_qs + (homePage.isEmpty() ? u"local"_qs : u"web"_qs) + u".png"_qs));
    }

    FrmPass pass;
    pass.show();
    compareTitles(&pass, u"Velmora 请输入密码"_qs);
    pass.hide();

    FrmSearch search(&main);
    search.show();
    compareTitles(&search, u"查找结果"_qs);
    search.hide();

    modalTitle([&] { FrmZipCode::showModal(&main); }, u"邮政编码及长途电话区号查询"_qs);
    modalTitle([&] { controls(main).mnuEmail->trigger(); }, u"群发邮件"_qs);
    main.close();
}

void TestCaptionsXvfb::dialogs() {
    QtDialogs qt;
    Dialogs& real = qt;
    modalTitle([&] { real.message(nullptr, u"请选择有效记录"_qs, Dialogs::Icon::Stop); }, u"Velmora"_qs);
    modalTitle([&] { real.message(nullptr, u"x"_qs, Dialogs::Icon::Information, u"历史纪录"_qs); },
               u"历史纪录"_qs);
    modalTitle([&] { real.input(nullptr, u"请输入更改内容"_qs, u"更改历史明细"_qs, u"a"_qs); },
               u"更改历史明细"_qs);
    modalTitle([&] { real.question(nullptr, u"确定吗？"_qs, u"群发邮件"_qs); }, u"群发邮件"_qs);
    modalTitle(
        [&] {
            real.openFile(nullptr, u"Please select a file"_qs, {{u"所有文件 (*.*)"_qs, u"*.*"_qs}},
                          QDir::tempPath());
        },
        u"Please select a file"_qs);
}

QTEST_MAIN(TestCaptionsXvfb)
#include "test_captions_xvfb.moc"
