#include "BuildConfig.h"
#include "desktop/FrmAbout.h"
#include "desktop/FrmIntroduction.h"
#include "desktop/FrmPass.h"
#include "desktop/LinkLabel.h"
#include "support/ScriptedDialogs.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Screenshots for looking at the windows: written when VELMORA_SCREENSHOTS names a folder.
void screenshot(QWidget* window, const QString& name) {
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOTS");
    if (!folder.isEmpty())
        QVERIFY(window->grab().save(folder + u'/' + name + QStringLiteral(".png")));
}

bool hasRed(const QImage& image, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                return true;
        }
    return false;
}

} // namespace

class TestInfoWindows : public QObject {
    Q_OBJECT
private slots:
    void about();
    void aboutLinks();
    void aboutKeys_data();
    void aboutKeys();
    void introductionLines();
    void introductionLink();
    void passwordScreenshot();
};

void TestInfoWindows::about() {
    FrmAbout about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    screenshot(&about, QStringLiteral("frmAbout"));
    QCOMPARE(about.objectName(), QStringLiteral("frmAbout"));
    QCOMPARE(about.windowTitle(), QStringLiteral("About Velmora"));
    QCOMPARE(about.lblTitle->text(), QStringLiteral("Velmora 维摩通系统"));
    QCOMPARE(about.lblVersion->text(), QStringLiteral("免费版2.7")); // no separator before the number
    QCOMPARE(about.lblHomePage->text(), QString::fromUtf8(BuildConfig::kHomePage));
    QCOMPARE(about.lblEmail->text(), QString::fromUtf8(BuildConfig::kSupportEmail));
    QCOMPARE(about.linEtched->frameShadow(), QFrame::Sunken);
    QVERIFY(!about.lblDisclaimer->text().isEmpty());
    QVERIFY(!about.lblCopyright->text().isEmpty());
    QCOMPARE(about.cmdOK->text(), QStringLiteral("OK"));
    QVERIFY(about.cmdOK->isDefault());
    QVERIFY(!(about.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(about.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(about.minimumSize(), about.maximumSize()); // fixed frame
    // Title, version block and legal text top to bottom; the icon beside the block.
    QVERIFY(about.lblTitle->geometry().bottom() < about.lblVersion->geometry().top());
    QVERIFY(about.picIcon->geometry().right() < about.lblVersion->geometry().left());
    QVERIFY(about.fraLinks->geometry().bottom() < about.linEtched->geometry().top());
    QVERIFY(about.linEtched->geometry().bottom() < about.lblDisclaimer->geometry().top());
    // Every text fits its place.
    for (QLabel* label :
         {about.lblTitle, about.lblVersion, about.lblAuthor, static_cast<QLabel*>(about.lblHomePage),
          static_cast<QLabel*>(about.lblEmail), about.lblCopyright})
        QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->objectName()));
}

void TestInfoWindows::aboutLinks() {
    ScriptedDialogs dialogs;
    FrmAbout about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    // The hand over the links, the usual pointer over the frame around them and over the notice.
    QCOMPARE(about.lblHomePage->cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(about.lblEmail->cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(about.fraLinks->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(about.lblDisclaimer->cursor().shape(), Qt::ArrowCursor);
    const QColor colour = about.lblHomePage->palette().color(QPalette::WindowText);
    QCOMPARE(colour, QColor(0, 0, 128));

    QTest::mouseClick(about.lblHomePage, Qt::LeftButton);
    QTest::mouseClick(about.lblEmail, Qt::LeftButton);
    QCOMPARE(dialogs.openedUrls,
             (QList<QUrl>{QUrl(QString::fromUtf8(BuildConfig::kHomePage)),
                          QUrl(QStringLiteral("mailto:") + QString::fromUtf8(BuildConfig::kSupportEmail) +
                               QStringLiteral("?subject=Help"))}));
    QCOMPARE(dialogs.openedUrls.at(1).toString(),
             QStringLiteral("mailto:%1?subject=Help").arg(QString::fromUtf8(BuildConfig::kSupportEmail)));
    QVERIFY(about.isVisible()); // the links leave the window open
    QCOMPARE(about.lblHomePage->palette().color(QPalette::WindowText), colour);
}

void TestInfoWindows::aboutKeys_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Esc") << int(Qt::Key_Escape);
}

void TestInfoWindows::aboutKeys() {
    QFETCH(int, key);
    ScriptedDialogs dialogs;
    FrmAbout about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QTest::keyClick(&about, Qt::Key(key));
    QVERIFY(!about.isVisible());
    QVERIFY(dialogs.openedUrls.isEmpty());
}

void TestInfoWindows::introductionLines() {
    FrmIntroduction intro;
    intro.show();
    QVERIFY(QTest::qWaitForWindowExposed(&intro));
    screenshot(&intro, QStringLiteral("frmIntroduction"));
    QCOMPARE(intro.objectName(), QStringLiteral("frmIntroduction"));
    QCOMPARE(intro.windowTitle(), QStringLiteral("Velmora功能简介"));
    QVERIFY(!(intro.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(intro.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(intro.lblIntro->text().endsWith(QStringLiteral("软件功能如下：")));
    QVERIFY(intro.lblIntro->text().contains(QStringLiteral("500")));

    const QStringList lines = intro.Picture1->lines();
    QCOMPARE(lines.size(), 9);
    QVERIFY(lines.at(0).startsWith(QStringLiteral("版本2.5新增功能：")));
    for (int i = 1; i <= 8; ++i)
        QVERIFY2(lines.at(i).startsWith(QString::number(i) + QStringLiteral("、")), qPrintable(lines.at(i)));
    QVERIFY(
        lines.at(2).endsWith(QStringLiteral("安装在电脑里") + QString(15, u' ') + QStringLiteral("）。")));

    // The first line is red, the others are not.
    const QImage image = intro.Picture1->grab().toImage();
    const int lineHeight = QFontMetrics(intro.Picture1->font()).height();
    QVERIFY(hasRed(
        image, QRect(0, 0, image.width(), FeatureBox::kMargin + intro.Picture1->frameWidth() + lineHeight)));
    QVERIFY(!hasRed(image, QRect(0, intro.Picture1->blankRun().bottom() + 2, image.width(),
                                 image.height() - int(intro.Picture1->blankRun().bottom()) - 3)));
}

void TestInfoWindows::introductionLink() {
    ScriptedDialogs dialogs;
    FrmIntroduction intro;
    intro.show();
    QVERIFY(QTest::qWaitForWindowExposed(&intro));
    LinkLabel* link = intro.lblModem;
    QCOMPARE(link->text(), QStringLiteral("查看推荐Modem"));
    QVERIFY(link->font().underline());
    QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QCOMPARE(link->cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(intro.Picture1->cursor().shape(), Qt::ArrowCursor);
    // The link lies over the blanks left for it, on the same line.
    const QRectF run = intro.Picture1->blankRun();
    QVERIFY(run.width() > 0);
    QVERIFY(qAbs(link->geometry().left() - run.left()) <= 1);
    QVERIFY(qAbs(link->geometry().width() - run.width()) <= 2);
    QVERIFY(link->geometry().center().y() >= run.top() && link->geometry().center().y() <= run.bottom());
    QVERIFY(intro.Picture1->rect().contains(link->geometry()));

    QTest::mouseClick(link, Qt::LeftButton);
    const QString page = QString::fromUtf8(BuildConfig::kHomePage) + QStringLiteral("modem.htm");
    QCOMPARE(dialogs.messageTexts(),
             QStringList{QStringLiteral("准备连接到 ") + page +
                         QStringLiteral(", 如果您的电脑未曾与互联网连接, 您将看不到推荐Modem的网页")});
    QCOMPARE(dialogs.messages.first().icon, Dialogs::Icon::Information);
    QCOMPARE(dialogs.messages.first().title, QStringLiteral("Velmora"));
    QCOMPARE(dialogs.openedUrls, QList<QUrl>{QUrl(page)});
}

void TestInfoWindows::passwordScreenshot() {
    FrmPass pass;
    pass.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pass));
    screenshot(&pass, QStringLiteral("frmPass"));
    pass.Command1_Click();
    screenshot(&pass, QStringLiteral("frmPass-changing"));
    // Every caption fits its control.
    for (QLabel* label : {pass.Label1, pass.Label2, pass.Label3, pass.Label4})
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                 qPrintable(label->objectName()));
}

QTEST_MAIN(TestInfoWindows)
#include "test_infowindows.moc"
