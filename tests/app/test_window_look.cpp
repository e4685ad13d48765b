// What every window shares: the font, where windows go on the screen, the input box, and a
// keyboard focus that shows on every control.
#include "gui/AppLook.h"
#include "app/FrmMain.h"
#include "support/MainWindowControls.h"
#include "gui/InputBox.h"
#include "gui/ListView.h"
#include "gui/ProgramIcon.h"
#include "gui/QtDialogs.h"
#include "gui/WindowPlacement.h"
#include "contacts/RecordPanel.h"
#include "desktop/FrmAbout.h"
#include "desktop/FrmPass.h"
#include "directory/FrmZipCode.h"
#include "mail/FrmMailServer.h"
#include "mail/FrmMailto.h"
#include "support/ScriptedDialogs.h"
#include "support/TestData.h"
#include "telephony/FrmIP.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Checks what the program's windows have in common: font and icon, position and size on the
// screen, the input and question boxes, and a focus that can be seen. The arithmetic of
// WindowPlacement and InputBox::widthFor is tested with plain numbers; the other tests build real
// windows and measure their geometry or compare pictures of their controls. A modal window blocks
// the code that opens it, so onModal schedules the check before opening one, and the focus walk
// reaches the dialogs that way. AppLook::apply has to run before the windows are made, because
// fonts and pictures depend on it.
QString nameOf(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// Walks the window's tab order once, from the control that has the focus, and returns every
// control that looks the same with and without the focus.
QStringList controlsWithoutVisibleFocus(QWidget* window) {
    // The walk needs a starting point inside the window. If the focus is elsewhere, the answer is
    // a line saying where, so the caller's isEmpty check fails with a reason instead of passing on
    // a walk that did not happen.
    QWidget* first = QApplication::focusWidget();
    if (!first || first->window() != window)
        return {QStringLiteral("(no focus in %1, but in %2)")
                    .arg(nameOf(window), first ? nameOf(first) + u'/' + nameOf(first->window()) : u"-"_qs)};
    QHash<QWidget*, QImage> unfocused;
    // The unfocused pictures have to be taken before the first Tab. Testing the TabFocus bit also
    // takes in StrongFocus and WheelFocus, which contain it; the first control has the focus now
    // and is left for the end.
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w != first && w->isVisible() && (w->focusPolicy() & Qt::TabFocus))
            unfocused.insert(w, w->grab().toImage());
    const QImage firstFocused = first->grab().toImage();

    QStringList plain;
    QWidget* current = first;
    // The limit ends a walk in which the focus does not come back to the first control.
    for (int step = 0; step < 60; ++step) {
        QTest::keyClick(current, Qt::Key_Tab);
        current = QApplication::focusWidget();
        if (!current || current == first)
            break;
        const QImage now = current->grab().toImage();
        // A control with no earlier picture, such as one that became visible during the walk, is
        // not judged, as there is nothing to compare it with.
        if (unfocused.contains(current) && unfocused.value(current) == now)
            plain << nameOf(current);
    }
    // Holds when the walk came full circle, so that one more Tab takes the focus off the first
    // control.
    if (current == first) {
        // The first control, seen again without the focus once the walk went past it.
        QTest::keyClick(first, Qt::Key_Tab);
        if (first->grab().toImage() == firstFocused)
            plain << nameOf(first);
    }
    return plain;
}

// Runs `check` on the modal window that `open` brings, then closes that window.
void onModal(const std::function<void()>& open, const std::function<void(QWidget*)>& check) {
    bool checked = false;
    // The timer is set before open() because open() does not return while the modal window is up;
    // the window's own event loop then fires it. The captured references stay valid, as this
    // function waits for open() to return.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        QVERIFY(modal);
        check(modal);
        checked = true;
        // Without this, open() would not return after a check that leaves the window standing.
        modal->close();
    });
    open();
    // QVERIFY inside the lambda leaves just the lambda. If no modal window was found, checked is
    // still false and the test fails here as well.
    QVERIFY(checked);
}

} // namespace

// A slot whose name ends in _data fills the table for the slot of the same name: placement_data
// gives the rows that placement is run with, once per row.
class TestWindowLook : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        TestData::resetUserHomes();
        AppLook::apply(*qobject_cast<QApplication*>(QCoreApplication::instance()));
        // A steady text cursor, so a focused box always shows it when grabbed.
        QApplication::setCursorFlashTime(0);
    }

    void songTiIsASongFaceInstalledHere();
    void programIconAtEverySizeDesktopsAsk();
    void everyWindowUsesTheOneFontList();
    void placement_data();
    void placement();
    void fittedSize();
    void ownedWindowsAreCentredOnTheirOwner();
    void inputBoxShowsItsDefaultTextWhole_data();
    void inputBoxShowsItsDefaultTextWhole();
    void inputBoxAnswers();
    void questionDefaultsToNo();
    void focusShowsOnEveryControl();
    void messageBoxShowsItsWholeTitle_data();
    void messageBoxShowsItsWholeTitle();
    void lockedBoxesShowTheStartOfLongTexts();
};

void TestWindowLook::songTiIsASongFaceInstalledHere() {
    const QStringList families = AppLook::fontFamilies();
    QCOMPARE(families.first(), u"SimSun"_qs);
    const qsizetype fallback = families.indexOf(u"WenQuanYi Micro Hei"_qs);
    // indexOf gives -1 for a family that is missing, so this proves both that the fallback is
    // listed and that it is not the first.
    QVERIFY(fallback > 0);
    for (const QString& song : {u"AR PL UMing CN"_qs, u"Noto Serif CJK SC"_qs}) {
        // Has to come before the order check: a missing family has index -1, which would count as
        // coming before the fallback.
        QVERIFY(families.contains(song));
        QVERIFY2(families.indexOf(song) < fallback, qPrintable(song));
    }
    // The set-up installs the Ming face, so that is what the program shows.
    QVERIFY(QFontDatabase::hasFamily(u"AR PL UMing CN"_qs));
    const QFont font = AppLook::songTi();
    QCOMPARE(font.pointSize(), 9);
    // QFont holds the families asked for, while QFontInfo tells which one is really used; SimSun
    // heads the list but the installed face is what must come out.
    QCOMPARE(QFontInfo(font).family(), u"AR PL UMing CN"_qs);
    QCOMPARE(QFontInfo(QApplication::font()).family(), u"AR PL UMing CN"_qs);
}

void TestWindowLook::programIconAtEverySizeDesktopsAsk() {
    const QIcon icon = ProgramIcon::icon();
    QCOMPARE(icon.availableSizes(),
             (QList<QSize>{QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64)}));
    // The picture itself, not an empty square: opaque in the middle, clear in the corner.
    for (const int size : {16, 48, 64}) {
        const QImage image = icon.pixmap(size, size).toImage();
        // The picture has to come at exactly the size asked for; for 16 the pixels looked at are
        // (8, 8) and (0, 0).
        QCOMPARE(image.size(), QSize(size, size));
        QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }
    QCOMPARE(QApplication::windowIcon().availableSizes(), icon.availableSizes());
}

void TestWindowLook::everyWindowUsesTheOneFontList() {
    ScriptedDialogs dialogs;
    ListView list;
    FrmZipCode zip;
    FrmMailto mail({});
    FrmMailServer server;
    FrmAbout about;
    FrmPass pass;
    // The windows are not shown: the font has to be right from construction. The whole family list
    // is compared, in order, so a window that set a single family of its own fails.
    for (QWidget* w : std::initializer_list<QWidget*>{&list, &zip, &mail, &server, &about, &pass}) {
        QCOMPARE(w->font().families(), AppLook::fontFamilies());
        QCOMPARE(w->font().pointSize(), 9);
    }
}

void TestWindowLook::placement_data() {
    // The columns are the window's size, the rectangle it is centred on, the usable part of the
    // screen and the top left corner expected.
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("topLeft");
    const QRect screen(0, 0, 1280, 1024);
    // x = 100 + (600 - 200) / 2 = 300 and y = 100 + (400 - 100) / 2 = 250; the result fits on the
    // screen as it is.
    QTest::newRow("centred on its owner")
        << QSize(200, 100) << QRect(100, 100, 600, 400) << screen << QPoint(300, 250);
    // Centring gives x = 1000 + (280 - 400) / 2 = 940, and 940 + 400 passes 1280, so x is pulled
    // back to 1280 - 400 = 880. y = 100 - 50 = 50 stands.
    QTest::newRow("owner at the right edge")
        << QSize(400, 300) << QRect(1000, 100, 280, 200) << screen << QPoint(880, 50);
    // The centred position is (100, -200); y is raised to 0 and x stays.
    QTest::newRow("owner above the top")
        << QSize(400, 300) << QRect(100, -200, 400, 300) << screen << QPoint(100, 0);
    // Centring would give (-160, -88). The window cannot fit, so the top left corner wins over the
    // far one and the title stays in reach.
    QTest::newRow("larger than the screen keeps its title on screen")
        << QSize(1600, 1200) << screen << screen << QPoint(0, 0);
    // The usable area starts at (64, 32) and is 1216 wide, less than the window's 1300, so x is
    // held at 64 and not at 0. y = (1024 - 500) / 2 = 262 needs no change.
    QTest::newRow("a panel at the top and left")
        << QSize(1300, 500) << QRect(0, 0, 1280, 1024) << QRect(64, 32, 1216, 992) << QPoint(64, 262);
}

void TestWindowLook::placement() {
    QFETCH(QSize, frame);
    QFETCH(QRect, owner);
    QFETCH(QRect, available);
    QFETCH(QPoint, topLeft);
    QCOMPARE(WindowPlacement::centred(frame, owner, available), topLeft);
    // A window already on screen stays where it is; one partly off screen comes back inside.
    QCOMPARE(WindowPlacement::keptInside(QRect(available.topLeft() + QPoint(5, 5), QSize(50, 50)), available),
             available.topLeft() + QPoint(5, 5));
    // Just the corner is checked and not the whole rectangle, since the row with a window of 1600
    // x 1200 cannot lie inside its screen.
    const QPoint back = WindowPlacement::keptInside(QRect(QPoint(-300, -40), frame), available);
    QVERIFY(available.contains(back));
}

void TestWindowLook::fittedSize() {
    const QMargins frame(4, 30, 4, 4);
    // The frame adds 4 + 4 to the width and 30 + 4 to the height: 802 x 614 fits into 1280 x 1024,
    // so the size is kept.
    QCOMPARE(WindowPlacement::fitted(QSize(794, 580), QSize(1280, 1024), frame), QSize(794, 580));
    // Too large both ways, so what remains beside the frame is used: 640 - 8 = 632 and 512 - 34 =
    // 478.
    QCOMPARE(WindowPlacement::fitted(QSize(794, 580), QSize(640, 512), frame), QSize(632, 478));
    // Without a frame 794 x 580 fits into 800 x 600; the margins above would have made it 802
    // wide, too much for this screen.
    QCOMPARE(WindowPlacement::fitted(QSize(794, 580), QSize(800, 600), QMargins()), QSize(794, 580));
}

void TestWindowLook::ownedWindowsAreCentredOnTheirOwner() {
    ScriptedDialogs dialogs;
    QWidget owner;
    owner.setGeometry(60, 80, 700, 560);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    const QPoint centre = owner.frameGeometry().center();
    auto check = [&](QWidget* window) {
        // Two pixels are allowed for rounding, as the centre of a rectangle is a whole pixel.
        QVERIFY2((window->frameGeometry().center() - centre).manhattanLength() <= 2,
                 qPrintable(nameOf(window)));
    };
    onModal([&] { FrmZipCode::showModal(&owner); }, check);
    FrmMailto mail({}, &owner);
    onModal([&] { mail.exec(); }, check);
}

void TestWindowLook::inputBoxShowsItsDefaultTextWhole_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("short") << u"26年12月15日-"_qs;
    QTest::newRow("history entry") << u"26年12月15日-客户来电询问上月订单的发货情况，约定下周二上午十点再次"
                                      u"电话确认付款方式与到货日期"_qs;
}

void TestWindowLook::inputBoxShowsItsDefaultTextWhole() {
    QFETCH(QString, text);
    InputBox box(nullptr, u"更改历史明细"_qs, u"请输入更改内容"_qs, text);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // The minimum applies to the empty text as well, where the text itself asks for no width.
    QVERIFY(box.width() >= InputBox::kMinimumWidth);
    QVERIFY(box.promptLabel()->wordWrap());
    QCOMPARE(box.windowTitle(), u"更改历史明细"_qs);
    // With the cursor after the last character, the text has not scrolled: all of it is seen.
    box.edit()->end(false);
    const QRect cursor = box.edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const int advance = box.edit()->fontMetrics().horizontalAdvance(text);
    // Had the text scrolled left to keep the cursor in view, the cursor would stand less far right
    // than the full width of the text.
    QVERIFY2(cursor.center().x() >= advance,
             qPrintable(QStringLiteral("%1 < %2").arg(cursor.center().x()).arg(advance)));
    QVERIFY(cursor.right() <= box.edit()->width());
    QCOMPARE(box.text(), text);

    // A text wider than the screen makes the box, with its frame, as wide as the screen.
    InputBox wide(nullptr, u"更改历史明细"_qs, u"请输入更改内容"_qs, QString(400, u'长'));
    wide.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wide));
    QCOMPARE(wide.frameGeometry().width(), QGuiApplication::primaryScreen()->availableGeometry().width());
    // The three cases are a width below the minimum, one in between that is kept, and one above
    // the 1280 available that is cut to it.
    QCOMPARE(InputBox::widthFor(100, 1280), InputBox::kMinimumWidth);
    QCOMPARE(InputBox::widthFor(900, 1280), 900);
    QCOMPARE(InputBox::widthFor(2000, 1280), 1280);
}

void TestWindowLook::inputBoxAnswers() {
    // The real dialogs are used here and not the scripted ones, because the test is of the box
    // that comes up and the keys that answer it.
    QtDialogs real;
    const QString entry = u"26年12月15日-客户来电"_qs;
    std::optional<QString> answer;
    onModal([&] { answer = real.input(nullptr, u"请输入更改内容"_qs, u"更改历史明细"_qs, entry); },
            [&](QWidget* modal) {
                auto* box = qobject_cast<InputBox*>(modal);
                QVERIFY(box);
                QCOMPARE(box->windowTitle(), u"更改历史明细"_qs);
                QCOMPARE(box->promptLabel()->text(), u"请输入更改内容"_qs);
                QCOMPARE(box->edit()->text(), entry);
                // The old entry is selected when the box opens, so the inserted text replaces it
                // and the answer is 新内容 alone.
                QVERIFY(box->edit()->hasSelectedText());
                box->edit()->insert(u"新内容"_qs);
                QTest::keyClick(box->edit(), Qt::Key_Return);
            });
    QCOMPARE(answer, std::optional<QString>(u"新内容"_qs));
    onModal([&] { answer = real.input(nullptr, u"请输入更改内容"_qs, u"更改历史明细"_qs, entry); },
            [&](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    // Cancelling gives no value, which is not the same as an empty text. The variable still held
    // 新内容 from the first round, so nullopt has to come from this call.
    QCOMPARE(answer, std::nullopt);
}

void TestWindowLook::questionDefaultsToNo() {
    QtDialogs real;
    struct Case {
        int key;
        bool answer;
    };
    for (const Case c : {Case{Qt::Key_Return, false}, Case{Qt::Key_Escape, false}, Case{Qt::Key_Y, true}}) {
        // Starts as the opposite of what is expected, so the comparison cannot pass on a value
        // that was not set.
        bool answer = !c.answer;
        onModal([&] { answer = real.question(nullptr, u"确定吗？"_qs, u"群发邮件"_qs); },
                [&](QWidget* modal) {
                    auto* box = qobject_cast<QMessageBox*>(modal);
                    QVERIFY(box);
                    QCOMPARE(box->windowTitle(), u"群发邮件"_qs);
                    QCOMPARE(box->text(), u"确定吗？"_qs);
                    // Key_Y just marks the case that says yes: no key is sent for it, and the
                    // button is found by its text 是 and clicked. Return and Escape are real key
                    // presses and must both mean no.
                    if (c.key == Qt::Key_Y) {
                        for (QAbstractButton* b : box->buttons())
                            if (b->text() == u"是"_qs)
                                b->click();
                    } else {
                        QTest::keyClick(modal, Qt::Key(c.key));
                    }
                });
        QCOMPARE(answer, c.answer);
    }
}

void TestWindowLook::focusShowsOnEveryControl() {
    ScriptedDialogs dialogs;
    QTemporaryDir tmp;
    FrmMain main(DataDir(tmp.filePath(u"Data"_qs)));
    QVERIFY(main.Form_Load());
    main.show();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    // The lists are empty: a new book, no history, no reminders, no calls.
    QCOMPARE(controls(main).lstStatus->count(), 0);
    // The walk starts from the control that has the focus, so it is put on a known one in the main
    // window.
    controls(main).panel->nameBox()->setFocus();
    const QStringList plain = controlsWithoutVisibleFocus(&main);
    QVERIFY2(plain.isEmpty(), qPrintable(plain.join(u", "_qs)));

    const auto walk = [](QWidget* modal) {
        QVERIFY(QTest::qWaitForWindowActive(modal));
        // The offscreen platform may leave the widgets' active window behind the window that
        // has the keyboard; a window manager would not.
        if (QApplication::activeWindow() != modal)
            QApplication::setActiveWindow(modal);
        // Activation and focus arrive with events, so this waits until both are in the dialog;
        // otherwise the walk would report that the focus is elsewhere.
        QTRY_VERIFY(modal->isActiveWindow() && QApplication::focusWidget() &&
                    QApplication::focusWidget()->window() == modal);
        const QStringList unmarked = controlsWithoutVisibleFocus(modal);
        QVERIFY2(unmarked.isEmpty(), qPrintable(nameOf(modal) + u": "_qs + unmarked.join(u", "_qs)));
    };
    // The dialogs are opened through the main window's own menus and button, so they come up with
    // the focus they have in use.
    onModal([&] { controls(main).mnuModem->trigger(); }, walk);
    onModal([&] { controls(main).mnuIP->trigger(); }, walk);
    onModal([&] { controls(main).panel->directoryButton->click(); }, walk);
    onModal([&] { controls(main).mnuEmail->trigger(); }, walk);
    onModal([&] { controls(main).mnuMailServer->trigger(); }, walk);
    main.close();

    FrmPass pass;
    FrmAbout about;
    // These two are shown without being modal, so the walk is called directly. Each is hidden
    // afterwards, so that the next one can become the active window.
    for (QWidget* window : std::initializer_list<QWidget*>{&pass, &about}) {
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QVERIFY(QApplication::focusWidget());
        const QStringList plainHere = controlsWithoutVisibleFocus(window);
        QVERIFY2(plainHere.isEmpty(), qPrintable(nameOf(window) + u": "_qs + plainHere.join(u", "_qs)));
        window->hide();
    }
}


void TestWindowLook::messageBoxShowsItsWholeTitle_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    // An empty title stands for Dialogs::applicationTitle(). In both rows the text is short, so it
    // is the title that has to widen the box.
    QTest::newRow("short text, the program's title") << u"请选择记录"_qs << QString();
    QTest::newRow("one character, a longer title") << u"?"_qs << u"Velmora 网络来电显示"_qs;
}

// A window manager needs the title's width and, beside it, room for the window's icon and buttons
// (about 120 pixels in common themes); a box narrower than that shows "Ve... ra".
void TestWindowLook::messageBoxShowsItsWholeTitle() {
    QFETCH(QString, text);
    QFETCH(QString, title);
    const QString shownTitle = title.isEmpty() ? Dialogs::applicationTitle() : title;
    QFont titleFont = QApplication::font();
    // Bold letters run wider than regular ones, so the width asked for is enough for a title bar
    // that draws its title in bold.
    titleFont.setBold(true);
    const int needed = QFontMetrics(titleFont).horizontalAdvance(shownTitle) + 120;
    onModal([&] { QtDialogs().message(nullptr, text, Dialogs::Icon::Stop, title); },
            [&](QWidget* box) {
                QCOMPARE(box->windowTitle(), shownTitle);
                QVERIFY2(box->width() >= needed, qPrintable(QStringLiteral("%1 < %2").arg(box->width()).arg(needed)));
            });
}

void TestWindowLook::lockedBoxesShowTheStartOfLongTexts() {
    RecordPanel panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QStringList cells(kContactFieldCount);
    cells[kName] = u"欧阳一二三四五六七八"_qs;
    cells[kAddress] = u"北京市朝阳区建国门外大街一号国贸大厦三十八层三八零一室"_qs;
    for (bool locked : {true, false}) {
        // The lock is set before the texts, so both states are tested with texts put in while they
        // hold.
        locked ? panel.LockPanel() : panel.UnlockPanel();
        panel.setTexts(cells);
        for (int field : {int(kName), int(kAddress)}) {
            QLineEdit* box = panel.box(field);
            // The box is narrower than its text, and the text's first character is where the box begins.
            QVERIFY(box->fontMetrics().horizontalAdvance(box->text()) > box->width());
            // QLineEdit puts the cursor at the end after setText and scrolls to it, which would
            // show the tail of the text; the panel has to bring it back to 0.
            QCOMPARE(box->cursorPosition(), 0);
            // The cursor at position 0 lies within the first character's width of the left edge,
            // so the text is not scrolled.
            QVERIFY(box->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() <
                    box->fontMetrics().horizontalAdvance(box->text().left(1)));
        }
    }
}
QTEST_MAIN(TestWindowLook)
#include "test_window_look.moc"
