/*
 * Checks what openWithDesktop() returns, which URL it passes on and what it tells the user, for
 * four kinds of target and both answers of the desktop. The data function crosses kinds with
 * answers; the test turns a kind into a URL and the name expected in the message. ScriptedDialogs
 * stands in for the desktop: it gives the scripted answer and records URLs and messages.
 */
#include "gui/DesktopOpen.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestDesktopOpen : public QObject {
    Q_OBJECT
private slots:
    void noProgramIsSaid_data();
    void noProgramIsSaid();
};

void TestDesktopOpen::noProgramIsSaid_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("desktopOpens");
    QTest::addColumn<QString>("hint"); // in the message besides the name
    // Two answers times four kinds give eight rows; the tail keeps their names apart, as in "file,
    // opened" and "file, no program".
    for (const bool opens : {true, false}) {
        const char* tail = opens ? ", opened" : ", no program";
        QTest::newRow(qPrintable(u"file"_qs + QString::fromLatin1(tail)))
            << u"file"_qs << opens << u"该文件"_qs;
        QTest::newRow(qPrintable(u"folder"_qs + QString::fromLatin1(tail)))
            << u"folder"_qs << opens << u"文件夹"_qs;
        QTest::newRow(qPrintable(u"web page"_qs + QString::fromLatin1(tail)))
            << u"web"_qs << opens << u"网页浏览器"_qs;
        QTest::newRow(qPrintable(u"mail address"_qs + QString::fromLatin1(tail)))
            << u"mail"_qs << opens << u"邮件程序"_qs;
    }
}

// A file, folder or address the desktop has no program for is named in a message, so the user
// is not left waiting for a window that never comes; when it opens, nothing is said.
void TestDesktopOpen::noProgramIsSaid() {
    QFETCH(QString, kind);
    QFETCH(bool, desktopOpens);
    QFETCH(QString, hint);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(u"今日提醒.txt"_qs);
    // Created empty, so the URL points at a file that exists.
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const QUrl url = kind == u"file"     ? QUrl::fromLocalFile(file)
                     : kind == u"folder" ? QUrl::fromLocalFile(dir.path())
                     : kind == u"web"    ? QUrl(u"http://www.example.com/velmora/"_qs)
                                         : QUrl(u"mailto:support@example.com"_qs);
    // Local paths are expected in native form without the file: scheme, addresses as the whole URL
    // with "mailto:" or "http:".
    const QString named = kind == u"file"     ? QDir::toNativeSeparators(file)
                          : kind == u"folder" ? QDir::toNativeSeparators(dir.path())
                                              : url.toString();
    ScriptedDialogs dialogs;
    dialogs.desktopOpens = desktopOpens;
    QCOMPARE(openWithDesktop(nullptr, url), desktopOpens);
    // The URL goes out once and unchanged, also when nothing opens it.
    QCOMPARE(dialogs.openedUrls, QList<QUrl>{url});
    if (desktopOpens) {
        QVERIFY(dialogs.messages.isEmpty());
        return;
    }
    QCOMPARE(dialogs.messages.size(), 1);
    const QString text = dialogs.messages[0].text;
    QVERIFY2(text.contains(named) && text.contains(hint), qPrintable(text));
    QCOMPARE(dialogs.messages[0].icon, Dialogs::Icon::Stop);
}

QTEST_MAIN(TestDesktopOpen)
#include "test_desktop_open.moc"
