/*
 * Shows the about, introduction and password windows and checks their texts, layout, colours,
 * cursors and links. Tests that depend on the product's addresses are table-driven: a row gives a
 * home page and a support address, a ProductLinks::Replacement puts them in place, and then the
 * window is built. ScriptedDialogs records the messages and URLs that clicks lead to, and these
 * are compared with the row. The pages behind the links are checked as files too, so
 * VELMORA_SOURCE_DIR must be set.
 */
#include "desktop/FrmAbout.h"
#include "desktop/FrmIntroduction.h"
#include "desktop/FrmPass.h"
#include "desktop/LinkLabel.h"
#include "desktop/ProductLinks.h"
#include "support/ScriptedDialogs.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Screenshots for looking at the windows: written when VELMORA_SCREENSHOTS names a folder.
void screenshot(QWidget* window, const QString& name) {
    // An unset variable reads as an empty string, so a normal run writes nothing. When saving
    // fails, QVERIFY marks the test as failed but returns from this helper alone; the calling test
    // runs on.
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOTS");
    if (!folder.isEmpty())
        QVERIFY(window->grab().save(folder + u'/' + name + QStringLiteral(".png")));
}

// Scans the area row by row and stops at the first red pixel. QRect's bottom() and right() are the
// last row and column inside it, hence <= in both loops; an empty area gives false. The area has
// to lie within the image, as pixelColor needs a valid position.
bool hasRed(const QImage& image, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                return true;
        }
    return false;
}

// Ends in a slash because the rows append page names to it directly.
const QString kWebHome = QStringLiteral("http://www.example.com/velmora/");
const QString kSupport = QStringLiteral("support@example.com");

// The two ways a build can be set up: with a web home page and a support address, or without.
void addressColumns() {
    // Data goes into a row in the order the columns were added, so a caller runs this before
    // adding its own columns and begins each row with the home page, then the support address.
    QTest::addColumn<QString>("homePage");
    QTest::addColumn<QString>("supportEmail");
}

// The copy of a page installed with the program, as the program opens it.
QUrl installedPage(const QString& page) {
    // cleanPath folds the step up: a program in /usr/bin gives /usr/share/velmora/index1.htm. Left
    // as /usr/bin/../share, the URL would not equal a folded one, since QUrl compares the path as
    // written.
    return QUrl::fromLocalFile(QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                               QStringLiteral("/../share/velmora/") + page));
}

} // namespace

class TestInfoWindows : public QObject {
    Q_OBJECT
private slots:
    void about();
    void aboutLinks_data();
    void aboutLinks();
    void captionAndPages_data();
    void captionAndPages();
    void installedPages();
    void aboutKeys_data();
    void aboutKeys();
    void introductionLines();
    void introductionLink_data();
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
    // No Replacement is in place here, so the expected texts come from ProductLinks itself and
    // hold for whatever addresses the build has.
    QCOMPARE(about.lblHomePage->text(), ProductLinks::homePageLinkText());
    QCOMPARE(about.lblEmail->text(), ProductLinks::supportEmail());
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
    // geometry() counts from the parent's corner, so these comparisons mean something among
    // children of one parent.
    QVERIFY(about.picIcon->geometry().right() < about.lblVersion->geometry().left());
    QVERIFY(about.fraLinks->geometry().bottom() < about.linEtched->geometry().top());
    QVERIFY(about.linEtched->geometry().bottom() < about.lblDisclaimer->geometry().top());
    // Every text fits its place.
    for (QLabel* label :
         {about.lblTitle, about.lblVersion, about.lblAuthor, static_cast<QLabel*>(about.lblHomePage),
          static_cast<QLabel*>(about.lblEmail), about.lblCopyright})
        QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->objectName()));
}

void TestInfoWindows::aboutLinks_data() {
    addressColumns();
    QTest::addColumn<QString>("linkText");
    QTest::addColumn<QList<QUrl>>("opened"); // by a click on each link shown
    QTest::newRow("web home page and support address")
        << kWebHome << kSupport << kWebHome
        << QList<QUrl>{QUrl(kWebHome), QUrl(QStringLiteral("mailto:support@example.com?subject=Help"))};
    // No address anywhere: the home page link opens the page installed with the program, and
    // there is no support link.
    QTest::newRow("neither set") << QString() << QString() << QStringLiteral("产品说明（本机网页）")
                                 << QList<QUrl>{installedPage(QStringLiteral("index1.htm"))};
}

void TestInfoWindows::aboutLinks() {
    QFETCH(QString, homePage);
    QFETCH(QString, supportEmail);
    QFETCH(QString, linkText);
    QFETCH(QList<QUrl>, opened);
    // Declared before the window so that the addresses are in place while it is built and until it
    // is gone: locals are destroyed in reverse order.
    const ProductLinks::Replacement addresses({homePage, supportEmail});
    ScriptedDialogs dialogs;
    FrmAbout about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    screenshot(&about, QStringLiteral("frmAbout-") + (homePage.isEmpty() ? u"local"_qs : u"web"_qs));
    QCOMPARE(about.lblHomePage->text(), linkText);
    QVERIFY(about.lblHomePage->isVisible());
    QCOMPARE(about.lblEmail->isVisible(), !supportEmail.isEmpty());
    QVERIFY(about.lblHomePage->sizeHint().width() <= about.lblHomePage->width());
    // The hand over the links, the usual pointer over the frame around them and over the notice.
    QCOMPARE(about.lblHomePage->cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(about.lblEmail->cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(about.fraLinks->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(about.lblDisclaimer->cursor().shape(), Qt::ArrowCursor);
    // Kept for the end of the test, where the link must have the same colour after its click as
    // before.
    const QColor colour = about.lblHomePage->palette().color(QPalette::WindowText);
    QCOMPARE(colour, QColor(0, 0, 128));

    QTest::mouseClick(about.lblHomePage, Qt::LeftButton);
    if (about.lblEmail->isVisible())
        QTest::mouseClick(about.lblEmail, Qt::LeftButton);
    else
        about.lblEmail_Click(); // a hidden link offers nothing, whoever calls it
    // Order counts: the home page was clicked first. Without a support address the list holds one
    // URL, which also proves that lblEmail_Click opened nothing.
    QCOMPARE(dialogs.openedUrls, opened);
    // at(1) is within the list because the QCOMPARE above has already returned on a difference.
    // The text is compared as well, to pin the exact spelling of address and subject.
    if (!supportEmail.isEmpty())
        QCOMPARE(dialogs.openedUrls.at(1).toString(),
                 QStringLiteral("mailto:%1?subject=Help").arg(supportEmail));
    // Matters in the row without addresses: the page opened from disk has to exist, not just be
    // named correctly.
    for (const QUrl& url : dialogs.openedUrls)
        if (url.isLocalFile())
            QVERIFY2(QFileInfo::exists(url.toLocalFile()), qPrintable(url.toLocalFile()));
    QVERIFY(about.isVisible()); // the links leave the window open
    QCOMPARE(about.lblHomePage->palette().color(QPalette::WindowText), colour);
}

void TestInfoWindows::captionAndPages_data() {
    addressColumns();
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QUrl>("index");
    QTest::addColumn<QUrl>("modem");
    QTest::newRow("web home page and support address")
        << kWebHome << kSupport << u"Velmora 维摩通系统"_qs + QString(44, u' ') + kWebHome
        << QUrl(kWebHome + u"index1.htm"_qs) << QUrl(kWebHome + u"modem.htm"_qs);
    // A home page written without its final "/" still leads to pages under it.
    QTest::newRow("home page without final slash")
        << u"https://velmora.example.org/cn"_qs << QString()
        << u"Velmora 维摩通系统"_qs + QString(44, u' ') + u"https://velmora.example.org/cn/"_qs
        << QUrl(u"https://velmora.example.org/cn/index1.htm"_qs)
        << QUrl(u"https://velmora.example.org/cn/modem.htm"_qs);
    QTest::newRow("neither set") << QString() << QString() << u"Velmora 维摩通系统"_qs
                                 << installedPage(u"index1.htm"_qs) << installedPage(u"modem.htm"_qs);
}

void TestInfoWindows::captionAndPages() {
    QFETCH(QString, homePage);
    QFETCH(QString, supportEmail);
    QFETCH(QString, caption);
    QFETCH(QUrl, index);
    QFETCH(QUrl, modem);
    const ProductLinks::Replacement addresses({homePage, supportEmail});
    QCOMPARE(ProductLinks::mainWindowCaption(), caption);
    QCOMPARE(ProductLinks::pageUrl(u"index1.htm"_qs), index);
    QCOMPARE(ProductLinks::pageUrl(u"modem.htm"_qs), modem);
}

// The pages lie beside the program in the build tree as they do in the package, and they are
// the ones in the source tree: UTF-8 that says so, readable without the network.
void TestInfoWindows::installedPages() {
    QCOMPARE(ProductLinks::pagesFolderFor(u"/usr/bin"_qs), u"/usr/share/velmora"_qs);
    for (const QString& page : {u"index1.htm"_qs, u"modem.htm"_qs}) {
        QFile installed(installedPage(page).toLocalFile());
        QVERIFY2(installed.open(QIODevice::ReadOnly), qPrintable(installed.fileName()));
        // Should VELMORA_SOURCE_DIR be unset, the path starts at /packaging/pages/ and open()
        // fails with that name in the report.
        QFile source(qEnvironmentVariable("VELMORA_SOURCE_DIR") + u"/packaging/pages/"_qs + page);
        QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(source.fileName()));
        // Read once and kept: readAll leaves the file at its end, so a second call would return
        // nothing for the decoding below.
        const QByteArray bytes = installed.readAll();
        QCOMPARE(bytes, source.readAll());
        // A fresh decoder for each page, as it carries its error state along. The call yields an
        // object that decodes when it is turned into a QString, so hasError() is asked after text
        // exists.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(bytes);
        QVERIFY2(!utf8.hasError(), qPrintable(page));
        QVERIFY(text.contains(u"<meta charset=\"utf-8\">"_qs));
        QVERIFY(text.contains(u"<html lang=\"zh-CN\">"_qs));
        // Nothing is fetched from elsewhere: no scripts, style sheets or pictures from the web.
        for (const QString& fetched : {u"<script"_qs, u"<img"_qs, u"<link"_qs, u"src=\"http"_qs})
            QVERIFY2(!text.contains(fetched), qPrintable(page + u": "_qs + fetched));
    }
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
    // The key goes to the window itself, not to cmdOK: both keys have to close it from there, and
    // neither may set off a link.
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

    const QStringList lines = intro.featureBox->lines();
    QCOMPARE(lines.size(), 9);
    QVERIFY(lines.at(0).startsWith(QStringLiteral("版本2.5新增功能：")));
    for (int i = 1; i <= 8; ++i)
        QVERIFY2(lines.at(i).startsWith(QString::number(i) + QStringLiteral("、")), qPrintable(lines.at(i)));
    // The 15 blanks before the closing bracket make the gap that the link label covers;
    // introductionLink checks that the two match.
    QVERIFY(
        lines.at(2).endsWith(QStringLiteral("安装在电脑里") + QString(15, u' ') + QStringLiteral("）。")));

    // The first line is red, the others are not.
    const QImage image = intro.featureBox->grab().toImage();
    const int lineHeight = QFontMetrics(intro.featureBox->font()).height();
    QVERIFY(hasRed(
        image, QRect(0, 0, image.width(), FeatureBox::kMargin + intro.featureBox->frameWidth() + lineHeight)));
    // Starts two rows below the blank run. With an image 200 high and the run ending at 60.5, the
    // area begins at row 62 and is 200 - 60 - 3 = 137 high, so it ends at row 198, still inside
    // the image.
    QVERIFY(!hasRed(image, QRect(0, intro.featureBox->blankRun().bottom() + 2, image.width(),
                                 image.height() - int(intro.featureBox->blankRun().bottom()) - 3)));
}

void TestInfoWindows::introductionLink_data() {
    addressColumns();
    QTest::addColumn<QUrl>("page");
    QTest::addColumn<QStringList>("messages"); // shown before the page opens
    const QUrl web(kWebHome + u"modem.htm"_qs);
    QTest::newRow("web home page and support address")
        << kWebHome << kSupport << web
        << QStringList{u"准备连接到 "_qs + web.toString() +
                       u", 如果您的电脑未曾与互联网连接, 您将看不到推荐Modem的网页"_qs};
    // The page installed with the program needs no connection: no warning about one.
    QTest::newRow("neither set") << QString() << QString() << installedPage(u"modem.htm"_qs) << QStringList{};
}

void TestInfoWindows::introductionLink() {
    QFETCH(QString, homePage);
    QFETCH(QString, supportEmail);
    QFETCH(QUrl, page);
    QFETCH(QStringList, messages);
    const ProductLinks::Replacement addresses({homePage, supportEmail});
    ScriptedDialogs dialogs;
    FrmIntroduction intro;
    intro.show();
    QVERIFY(QTest::qWaitForWindowExposed(&intro));
    LinkLabel* link = intro.lblModem;
    QCOMPARE(link->text(), QStringLiteral("查看推荐Modem"));
    QVERIFY(link->font().underline());
    QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QCOMPARE(link->cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(intro.featureBox->cursor().shape(), Qt::ArrowCursor);
    // The link lies over the blanks left for it, on the same line.
    const QRectF run = intro.featureBox->blankRun();
    // An empty run would let the tolerances below pass for a label of next to no width.
    QVERIFY(run.width() > 0);
    // The run is measured in fractions of a pixel and the label sits on whole ones. A run at
    // 100.4, 90.6 wide, under a label at 100, 91 wide, is off by 0.4 both times and passes.
    QVERIFY(qAbs(link->geometry().left() - run.left()) <= 1);
    QVERIFY(qAbs(link->geometry().width() - run.width()) <= 2);
    QVERIFY(link->geometry().center().y() >= run.top() && link->geometry().center().y() <= run.bottom());
    QVERIFY(intro.featureBox->rect().contains(link->geometry()));

    QTest::mouseClick(link, Qt::LeftButton);
    // The web row expects one warning, the local row none; in the latter the loop below has
    // nothing to check.
    QCOMPARE(dialogs.messageTexts(), messages);
    for (const auto& m : dialogs.messages) {
        QCOMPARE(m.icon, Dialogs::Icon::Information);
        QCOMPARE(m.title, QStringLiteral("Velmora"));
    }
    QCOMPARE(dialogs.openedUrls, QList<QUrl>{page});
}

void TestInfoWindows::passwordScreenshot() {
    FrmPass pass;
    pass.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pass));
    screenshot(&pass, QStringLiteral("frmPass"));
    // Switches the window to changing the password, which brings out the remaining labels and
    // boxes for the second picture.
    pass.Command1_Click();
    screenshot(&pass, QStringLiteral("frmPass-changing"));
    // Every caption fits its control.
    for (QLabel* label : {pass.initialPasswordLabel, pass.oldPasswordLabel, pass.newPasswordLabel, pass.repeatPasswordLabel})
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                 qPrintable(label->objectName()));
}

QTEST_MAIN(TestInfoWindows)
#include "test_infowindows.moc"
