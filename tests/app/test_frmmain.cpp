/*
 * Builds the real main window over a temporary data folder and checks its layout, menus, contact
 * list, record panel, and what it loads and writes. A test that needs contacts writes Person.txt
 * with writeBook() first, because Form_Load() reads it; then it drives the widgets through
 * controls(w). Messages go to a ScriptedDialogs object, where the tests can count and read them.
 * The data folder and the dialogs are new for each test, while the user homes are reset only once
 * for the whole class. List rows count from 1 and columns from 0.
 */
#include "app/FrmMain.h"
#include "support/FlatBook.h"
#include "support/MainWindowControls.h"
#include "gui/ListView.h"
#include "gui/Twips.h"
#include "contacts/ContactCommands.h"
#include "contacts/ContactView.h"
#include "contacts/RecordPanel.h"
#include "desktop/ProductLinks.h"
#include "support/ScriptedDialogs.h"
#include "support/TestData.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

class TestFrmMain : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestData::resetUserHomes(); }
    void init() {
        tmp_ = std::make_unique<QTemporaryDir>();
        dialogs_ = std::make_unique<ScriptedDialogs>();
    }
    void cleanup() {
        dialogs_.reset();
        tmp_.reset();
    }
    void firstLoadCreatesFoldersAndEmptyBook();
    void windowLayout();
    void caption_data();
    void caption();
    void menus();
    void listColumnsAndRows();
    void rowClickFillsAndLocksPanel();
    void rightButtonPopsUpCustomerMenu();
    void keyboardShowsTheCurrentRow();
    void settingsWindowFromTheMenu_data();
    void settingsWindowFromTheMenu();
    void windowFitsTheScreen();
    void exitRewritesOnlyWhenModified();
    void unreadableBookStopsTheLoad();

private:
    // A new DataDir is made on each call, but the path stays the same within a test, so files can
    // be looked up again after the window is gone.
    DataDir data() const { return DataDir(tmp_->filePath(u"Data"_qs)); }
    // Records are written one after another with nothing between them, and a row may give fewer
    // than twelve fields. The folder is made first because no window has created it yet. A QVERIFY
    // that fails here returns only from this helper; the test is marked failed but runs on.
    void writeBook(const QList<QStringList>& rows) {
        QDir().mkpath(data().root());
        QByteArray bytes;
        for (const QStringList& r : rows)
            bytes += TestData::contactRecord(r);
        QVERIFY(TestData::writeFile(data().personFile(), bytes));
    }
    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
};

void TestFrmMain::firstLoadCreatesFoldersAndEmptyBook() {
    FrmMain w(data());
    QVERIFY(w.Form_Load());
    for (const QString& f : {data().root(), data().history(), data().logFiles()})
        QVERIFY2(QFileInfo(f).isDir(), qPrintable(f));
    // The book file is there after the first load even though there is no contact to put in it.
    QVERIFY(QFileInfo::exists(data().personFile()));
    QCOMPARE(controls(w).ListView1->rowCount(), 0);
    QCOMPARE(controls(w).ListView1->columnCount(), 12);
    QVERIFY(controls(w).panel->isLocked());
    QVERIFY(dialogs_->messages.isEmpty());
}

void TestFrmMain::caption_data() {
    QTest::addColumn<QString>("homePage");
    QTest::addColumn<QString>("title");
    QTest::newRow("web home page") << u"http://www.example.com/velmora/"_qs
                                   << u"Velmora 维摩通系统"_qs + QString(44, u' ') +
                                          u"http://www.example.com/velmora/"_qs;
    // Without a home page the gap of 44 blanks goes as well, so the title does not end in spaces.
    QTest::newRow("none: no address") << QString() << u"Velmora 维摩通系统"_qs;
}

void TestFrmMain::caption() {
    QFETCH(QString, homePage);
    QFETCH(QString, title);
    // The addresses have to be in place before the window is built: the title is read without any
    // call to Form_Load().
    const ProductLinks::Replacement addresses({homePage, QString()});
    FrmMain w(data());
    QCOMPARE(w.windowTitle(), title);
}

void TestFrmMain::windowLayout() {
    FrmMain w(data());
    QVERIFY(w.Form_Load());
    QCOMPARE(w.windowTitle(), FrmMain::caption());
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    // The expected sizes go through the same tw() conversion to pixels that the column widths
    // below use, so the numbers here stay in twips.
    QCOMPARE(w.centralWidget()->size(), QSize(tw(11910), tw(8340)));
    QCOMPARE(controls(w).panel->geometry(), twRect(45, 90, 4185, 3510));
    QCOMPARE(controls(w).ListView1->geometry(), twRect(60, 3690, 11805, 4590));
    QCOMPARE(controls(w).lstRemind->geometry(), twRect(4320, 300, 4830, 780));
    QCOMPARE(controls(w).lstHistory->geometry(), twRect(4320, 1395, 4815, 1860));
    QCOMPARE(controls(w).lstStatus->geometry(), twRect(9210, 300, 2655, 3300));
    QCOMPARE(controls(w).lstHistory->toolTip(), u"双击鼠标显示详细内容"_qs);
    QCOMPARE(controls(w).cmdAddHistory->text(), u"加入历史"_qs);
    QVERIFY(controls(w).txtTemp0->isHidden());
    // Each box is known by its label's text.
    struct Expect {
        const char* box;
        const char16_t* label;
        QRect geometry;
    };
    const Expect boxes[] = {
        {"FamilyName_Text", u"姓 名：", twRect(660, 75, 1275, 255)},
        {"Job_Text", u"职 务：", twRect(2820, 705, 1215, 255)},
        {"EMail_Text", u"EMail：", twRect(660, 1590, 3375, 255)},
        {"HomePhone_Text", u"宅 电：", twRect(660, 3045, 1950, 255)},
    };
    // The text and the buddy must belong to the same label. A right caption tied to another box
    // fails, as does a right buddy with another caption.
    for (const Expect& e : boxes) {
        auto* box = controls(w).panel->findChild<QLineEdit*>(QString::fromLatin1(e.box));
        QVERIFY(box);
        QCOMPARE(box->geometry(), e.geometry);
        bool found = false;
        for (QLabel* l : controls(w).panel->findChildren<QLabel*>())
            found = found || (l->buddy() == box && l->text() == QString::fromUtf16(e.label));
        QVERIFY2(found, e.box);
    }
    // For the lists any label that has them as its buddy will do; its text is not compared.
    for (const char* name : {"lstRemind", "lstHistory", "lstStatus"}) {
        auto* list = w.findChild<QListWidget*>(QString::fromLatin1(name));
        bool labelled = false;
        for (QLabel* l : w.findChildren<QLabel*>())
            labelled = labelled || l->buddy() == list;
        QVERIFY2(labelled, name);
    }
    // Save, Search and Cancel are hidden at first; Search covers Save's place.
    QVERIFY(controls(w).panel->cmdSave->isHidden() && controls(w).panel->cmdSearch->isHidden() && controls(w).panel->cmdCancel->isHidden());
    // Containing is enough, equal size is not asked for: no part of Save may stick out from under
    // Search.
    QVERIFY(controls(w).panel->cmdSearch->geometry().contains(controls(w).panel->cmdSave->geometry()));
    QCOMPARE(controls(w).panel->directoryButton->text(), u"全国邮编、电话区号查询"_qs);
}

void TestFrmMain::menus() {
    FrmMain w(data());
    QVERIFY(w.Form_Load());
    // A separator is turned into "-", so the grouping of the items is compared along with their
    // order. The & stays in the text, so the shortcut letters are compared too.
    auto texts = [](QMenu* m) {
        QStringList t;
        for (QAction* a : m->actions())
            t << (a->isSeparator() ? u"-"_qs : a->text());
        return t;
    };
    QStringList bar;
    for (QAction* a : w.menuBar()->actions())
        bar << a->text();
    QCOMPARE(bar, (QStringList{u"&M客戶管理"_qs, u"&P参数设置"_qs, u"&R提醒"_qs, u"&H帮助"_qs}));
    QCOMPARE(texts(controls(w).mnuCustomer),
             (QStringList{u"&A增加"_qs, u"&M修改"_qs, u"&D删除"_qs, u"-"_qs, u"&F查找"_qs, u"查找重复客户"_qs, u"通话记录"_qs, u"-"_qs,
                          u"&I导入"_qs, u"&O导出"_qs, u"导入 vCard…"_qs, u"导出 vCard…"_qs, u"-"_qs,
                          u"&E群发邮件"_qs}));
    QCOMPARE(texts(controls(w).mnuSettings), (QStringList{u"M&odem设置"_qs, u"&IP电话拨号"_qs, u"-"_qs,
                                                u"随系统启动"_qs, u"-"_qs, u"邮件服务器设置…"_qs,
                                                u"共享资料库设置…"_qs}));
    QCOMPARE(texts(controls(w).mnuRemind),
             (QStringList{u"&T查看提醒"_qs, u"-"_qs, u"&A增加提醒"_qs, u"&D删除提醒"_qs}));
    QCOMPARE(texts(controls(w).mnuHelp),
             (QStringList{u"&A关于Velmora"_qs, u"&I功能简介"_qs, u"-"_qs, u"数据备份与恢复"_qs}));
    QCOMPARE(texts(controls(w).mnuSubMenu), (QStringList{u"修改"_qs, u"删除"_qs}));
    QCOMPARE(texts(controls(w).mnuReminder), (QStringList{u"增加提醒"_qs, u"删除提醒"_qs}));
    QCOMPARE(texts(controls(w).mnuCallList), (QStringList{u"回拨"_qs, u"-"_qs, u"打印列表"_qs, u"以往记录"_qs}));
    // Start with the system is off in user homes that hold no settings yet.
    QVERIFY(!controls(w).mnuStartUp->isChecked());
}

void TestFrmMain::listColumnsAndRows() {
    writeBook({{u"张三"_qs, u"华远"_qs, u"销售"_qs, u"经理"_qs, u"北京"_qs, u"w"_qs, u"z@h.cn"_qs,
                u"100022"_qs, u"01065881234"_qs, u"13901234567"_qs, u"f"_qs, u"h"_qs},
               {u"李四"_qs}});
    FrmMain w(data());
    QVERIFY(w.Form_Load());
    const QStringList captions{u"姓名"_qs,  u"公司"_qs, u"部门"_qs, u"职务"_qs, u"地址"_qs, u"网站"_qs,
                               u"Email"_qs, u"邮编"_qs, u"电话"_qs, u"手机"_qs, u"传真"_qs, u"宅电"_qs};
    // Widths are in twips, in the order of the captions above; column 0 is the name.
    const int widths[] = {1000, 1500, 800, 800, 2000, 1500, 1800, 1200, 1200, 1500, 1200, 1200};
    for (int k = 0; k < 12; ++k) {
        QCOMPARE(controls(w).ListView1->headerText(k), captions[k]);
        QCOMPARE(controls(w).ListView1->columnWidth(k), tw(widths[k]));
    }
    QCOMPARE(controls(w).ListView1->rowCount(), 2);
    QCOMPARE(controls(w).ListView1->rowText(1), u"张三"_qs);
    // Column 9 is the mobile number, counted from the name as 0.
    QCOMPARE(controls(w).ListView1->subItem(1, 9), u"13901234567"_qs);
    // The second record has only a name, so its company reads as empty; an empty text equals
    // QString().
    QCOMPARE(controls(w).ListView1->subItem(2, 1), QString());
}

void TestFrmMain::rowClickFillsAndLocksPanel() {
    writeBook({{u"张三"_qs, u"华远"_qs, u"销售"_qs, u"经理"_qs, u"北京"_qs, u"w"_qs, u"z@h.cn"_qs,
                u"100022"_qs, u"01065881234"_qs, u"13901234567"_qs, u"f"_qs, u"h"_qs},
               {u"李四"_qs}});
    FrmMain w(data());
    QVERIFY(w.Form_Load());
    QStringList shown;
    // The names sent out by customerShown are collected in order, to show that each way of
    // choosing a row announces it once.
    connect(&w.contacts().view(), &ContactView::customerShown, this, [&](const QString& n) { shown << n; });
    // The panel is unlocked first, so that finding it locked afterwards proves the click did it.
    controls(w).panel->UnlockPanel();
    controls(w).ListView1->show();
    QApplication::processEvents();
    const QRect r = controls(w).ListView1->rowRect(1);
    // The click goes to the viewport, which is the widget that receives mouse events in a
    // scrolling view and the one whose coordinates are used for the row.
    QTest::mouseClick(controls(w).ListView1->viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(controls(w).panel->texts(),
             (QStringList{u"张三"_qs, u"华远"_qs, u"销售"_qs, u"经理"_qs, u"北京"_qs, u"w"_qs, u"z@h.cn"_qs,
                          u"100022"_qs, u"01065881234"_qs, u"13901234567"_qs, u"f"_qs, u"h"_qs}));
    QVERIFY(controls(w).panel->isLocked());
    QVERIFY(controls(w).panel->cmdSave->isHidden() && controls(w).panel->cmdCancel->isHidden());
    QVERIFY(controls(w).panel->nameBox()->isReadOnly());
    // A row with only a name empties the other eleven boxes.
    w.contacts().ListView1_ItemClick(2);
    // One name and eleven empty texts make up the twelve boxes, so nothing of the first contact
    // may remain.
    QCOMPARE(controls(w).panel->texts(), (QStringList{u"李四"_qs} << QStringList(11)));
    // The mouse click and the direct call must each have announced their contact exactly once.
    QCOMPARE(shown, (QStringList{u"张三"_qs, u"李四"_qs}));
}

void TestFrmMain::rightButtonPopsUpCustomerMenu() {
    // No book is written here, so the list has no rows and the point (50, 50) lies over none.
    FrmMain w(data());
    QVERIFY(w.Form_Load());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Over an empty part of the list the menu comes all the same; the left button does nothing.
    QTest::mouseClick(controls(w).ListView1->viewport(), Qt::LeftButton, {}, QPoint(50, 50));
    QVERIFY(!controls(w).mnuCustomer->isVisible());
    QTest::mouseClick(controls(w).ListView1->viewport(), Qt::RightButton, {}, QPoint(50, 50));
    // The check is repeated for a while, because the menu may open only after events have been
    // handled.
    QTRY_VERIFY(controls(w).mnuCustomer->isVisible());
    // An open popup menu holds on to the mouse and keyboard, so it is closed before the window
    // goes away.
    controls(w).mnuCustomer->close();
}

void TestFrmMain::keyboardShowsTheCurrentRow() {
    QList<QStringList> rows;
    for (int i = 1; i <= 40; ++i)
        rows.append({QStringLiteral("客户%1").arg(i), QStringLiteral("公司%1").arg(i)});
    writeBook(rows);
    QDir().mkpath(data().history());
    // Only the second contact has a history, a single line, so that the step to row 2 can be told
    // from the others by its history list.
    QVERIFY(TestData::writeFile(data().history() + u"/客户2"_qs, TestData::gbk(u"26年01月02日-来访\r\n"_qs)));
    FrmMain w(data());
    QVERIFY(w.Form_Load());
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QStringList shown;
    connect(&w.contacts().view(), &ContactView::customerShown, this, [&](const QString& n) { shown << n; });
    QTest::mouseClick(controls(w).ListView1->viewport(), Qt::LeftButton, {}, controls(w).ListView1->rowRect(1).center());
    QCOMPARE(shown, QStringList{u"客户1"_qs});

    // Each key that moves the current row shows that row, with its history, as a click does;
    // Delete then acts on the contact on screen.
    struct Step {
        Qt::Key key;
        int row;
    };
    // A row above 0 is the exact row expected. 0 and -1 mean only that the row must change, since
    // where PageDown lands depends on how many rows fit. From row 1 the keys go to 2, to 40, back
    // to 1, to some row n, and then up from n.
    const Step steps[] = {
        {Qt::Key_Down, 2}, {Qt::Key_End, 40}, {Qt::Key_Home, 1}, {Qt::Key_PageDown, 0}, {Qt::Key_Up, -1}};
    int previous = 1;
    for (const Step& s : steps) {
        // The list is emptied before each key, so the comparison below also fails if one key
        // announces the contact twice.
        shown.clear();
        controls(w).panel->UnlockPanel();
        QTest::keyClick(controls(w).ListView1, s.key);
        const int row = controls(w).ListView1->currentRow();
        if (s.row > 0)
            QCOMPARE(row, s.row);
        // A key that left the current row alone would let the checks below pass on what was shown
        // before.
        QVERIFY(row != previous);
        previous = row;
        QCOMPARE(shown, QStringList{controls(w).ListView1->rowText(row)});
        QCOMPARE(controls(w).panel->nameBox()->text(), controls(w).ListView1->rowText(row));
        QCOMPARE(controls(w).panel->texts().at(1), controls(w).ListView1->subItem(row, 1));
        QVERIFY(controls(w).panel->isLocked());
        QVERIFY(controls(w).ListView1->isRowSelected(row));
        // The selection must move with the current row and not grow, or a command working on the
        // selected rows would take in contacts passed on the way.
        QCOMPARE(controls(w).ListView1->selectedCount(), 1);
        if (s.key == Qt::Key_Down)
            QCOMPARE(controls(w).lstHistory->count(), 1);
    }
    // A key that does not move the current row shows nothing anew.
    shown.clear();
    QTest::keyClick(controls(w).ListView1, Qt::Key_Right);
    QVERIFY(shown.isEmpty());
}

void TestFrmMain::settingsWindowFromTheMenu_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("window");
    // The expected value joins the window's object name and its title with a bar, so one
    // comparison covers both.
    QTest::newRow("mail server") << u"mnuMailServer"_qs << u"frmMailServer|邮件服务器设置"_qs;
    QTest::newRow("shared book") << u"mnuSharedBook"_qs << u"frmSharedBook|共享资料库设置"_qs;
}

void TestFrmMain::settingsWindowFromTheMenu() {
    QFETCH(QString, item);
    QFETCH(QString, window);
    FrmMain w(data());
    QVERIFY(w.Form_Load());
    QAction* action = nullptr;
    // The item is found by its object name, so a change of its caption does not break this test.
    for (QAction* a : controls(w).mnuSettings->actions())
        if (a->objectName() == item)
            action = a;
    QVERIFY(action);
    QVERIFY(action->isEnabled());
    QString opened;
    // trigger() does not return while the modal window is open. The timer is therefore set
    // beforehand and fires inside that window's event loop, where it notes the name and closes the
    // window. If no window opened, the text stays empty and the last comparison fails.
    QTimer::singleShot(0, this, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        opened = modal->objectName() + u'|' + modal->windowTitle();
        QCOMPARE(modal->parentWidget(), &w);
        modal->close();
    });
    action->trigger();
    QCOMPARE(opened, window);
}

void TestFrmMain::windowFitsTheScreen() {
    FrmMain w(data());
    QVERIFY(w.Form_Load());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect available = w.screen()->availableGeometry();
    // The frame geometry includes the title bar and borders, so these must fit on the free part of
    // the screen too.
    QVERIFY(available.contains(w.frameGeometry()));
    // Centred, and the client area whole: nothing scrolls on a screen that holds the window.
    QVERIFY((w.frameGeometry().center() - available.center()).manhattanLength() <= 2);
    QCOMPARE(w.centralWidget()->size(), QSize(tw(11910), tw(8340)));
    // The list keeps the position it has in the central widget, moved down by the height of the
    // menu bar.
    QCOMPARE(controls(w).ListView1->mapTo(&w, QPoint(0, 0)), QPoint(tw(60), w.menuBar()->height() + tw(3690)));
}

void TestFrmMain::exitRewritesOnlyWhenModified() {
    writeBook({{u"a"_qs}, {u"b"_qs}});
    // Padding with NULs instead of blanks shows whether the file was rewritten.
    QByteArray original = TestData::readFile(data().personFile());
    // A record is 250 bytes long, so index 249 is the last byte of the first one.
    original[249] = '\0';
    QVERIFY(TestData::writeFile(data().personFile(), original));
    {
        // The window lives in its own block, so it is closed and destroyed before the file is read
        // again.
        FrmMain w(data());
        QVERIFY(w.Form_Load());
        w.show();
        w.close();
    }
    QCOMPARE(TestData::readFile(data().personFile()), original);
    {
        FrmMain w(data());
        QVERIFY(w.Form_Load());
        // A deletion is done here in its separate parts: the record is marked, the row leaves the
        // list, and the book is set as modified. The last one matters for the exit, which left the
        // file alone in the block above.
        flatBook(w.contacts()).table().MarkContactDeleted(1);
        controls(w).ListView1->removeRow(1);
        flatBook(w.contacts()).setModified();
        w.show();
        w.close();
    }
    // The marked record is dropped when the book is written: two records of 500 bytes become one
    // of 250, with b at the front.
    QCOMPARE(TestData::readFile(data().personFile()), TestData::contactRecord({u"b"_qs}));
}

void TestFrmMain::unreadableBookStopsTheLoad() {
    // Root may read a file whatever its permission bits say, so the failure could not be produced.
    if (::geteuid() == 0)
        QSKIP("root reads every file");
    writeBook({{u"a"_qs}});
    // The file stays in place but its owner may only write it. That is a failed read, unlike a
    // missing file, for which the load makes an empty book.
    QFile::setPermissions(data().personFile(), QFileDevice::WriteOwner);
    FrmMain w(data());
    QVERIFY(!w.Form_Load());
    // Exactly one message, with the stop icon and the file's name in it, goes with the false
    // return value.
    QCOMPARE(dialogs_->messages.size(), 1);
    QVERIFY(dialogs_->messages.first().text.contains(u"Person.txt"_qs));
    QCOMPARE(dialogs_->messages.first().icon, Dialogs::Icon::Stop);
}

// The tests create widgets, so they need the full QApplication that this macro sets up.
QTEST_MAIN(TestFrmMain)
#include "test_frmmain.moc"
