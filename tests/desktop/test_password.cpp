/*
 * Covers the password from its stored form to the window that asks for it and to the gate that
 * shows that window at start-up or on a restore. storePass first puts the settings into a known
 * state; then a window or gate is driven through clicks and keys, while ScriptedDialogs records
 * the messages. Afterwards a new PasswordStore shows what the next opening would accept. The tests
 * share the settings file, so each one that reads it has to call storePass first. Tests about the
 * program ending run inside programEnds, which supplies a real event loop.
 */
#include "BuildConfig.h"
#include "core/Settings.h"
#include "desktop/FrmPass.h"
#include "desktop/PasswordStore.h"
#include "desktop/WindowGate.h"
#include "support/ScriptedDialogs.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QString kAbsent = QStringLiteral("<absent>");
const QString kHashOf = QStringLiteral("<hash>");

const QString kWrong = QStringLiteral("密码错");
const QString kOldWrong = QStringLiteral("旧密码错");
const QString kMismatch = QStringLiteral("第一次输入的新密码与第二次输入的新密码不相同");
const QString kChanged = QStringLiteral("密码修改成功");

// Stores Pass as the row says: absent, the hash of a password ("<hash>pw"), or a plain value.
void storePass(const QString& stored) {
    Settings settings;
    // The whole file goes, not just Pass, so a saved kStartUp is lost too. A test that needs such
    // a value has to save it after this call.
    QFile::remove(settings.fileName());
    if (stored == kAbsent)
        return;
    // The mark is 6 characters long, so mid(6) leaves the password: for the mark followed by abc,
    // the hash of abc is stored.
    if (stored.startsWith(kHashOf))
        QVERIFY(settings.SaveSetting(Settings::kPass, PasswordStore::hash(stored.mid(kHashOf.size()))));
    else
        QVERIFY(settings.SaveSetting(Settings::kPass, stored));
}

} // namespace

class TestPassword : public QObject {
    Q_OBJECT
private slots:
    void hashForm();
    void window_data();
    void window();
    void enterInText1();
    void controls_data();
    void controls();
    void nextShowingAfterChange();
    void changeAtStartUpEndsProgram();
    void cancelAtStartUpEndsProgram();
    void cancelledRestoreGoesOn();

private:
    bool programEnds(const std::function<void()>& steps);
};

void TestPassword::hashForm() {
    const QString hashed = PasswordStore::hash(QStringLiteral("密码 1"));
    QVERIFY(hashed.startsWith(QStringLiteral("$argon2id$")));
    QVERIFY(!hashed.contains(QStringLiteral("密码")));
    // Salted: the same password never gives the same text twice.
    QVERIFY(PasswordStore::hash(QStringLiteral("密码 1")) != hashed);

    storePass(kHashOf + QStringLiteral("密码 1"));
    const PasswordStore store;
    // Blanks around the typed text are dropped, the blank inside counts, and the ideographic space
    // U+3000 at the end is not taken for a blank.
    QVERIFY(store.verify(QStringLiteral("密码 1")));
    QVERIFY(store.verify(QStringLiteral(" 密码 1 ")));
    QVERIFY(!store.verify(QStringLiteral("密码1")));
    QVERIFY(!store.verify(QStringLiteral("密码 1\u3000")));
    QVERIFY(!store.isInitial());
}

void TestPassword::window_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("changing");
    // text1 goes into passwordBox, as the password to check or the old one; text2 and text3 are
    // the new password and its repeat, used when changing is true.
    QTest::addColumn<QString>("text1");
    QTest::addColumn<QString>("text2");
    QTest::addColumn<QString>("text3");
    QTest::addColumn<bool>("label1Visible");
    QTest::addColumn<QStringList>("messages");
    // Three outcomes: a right password shows the main window and closes this one, a completed
    // change closes without showing it, and a refusal does neither.
    QTest::addColumn<bool>("mainShown");
    QTest::addColumn<bool>("closed");
    // After the window: a text that must open the next showing, and one that must not.
    QTest::addColumn<QString>("opensAfter");
    QTest::addColumn<QString>("refusedAfter");

    // Taken from the build, so the wrong entries in the rows must differ from whatever it is set
    // to.
    const QString initial = QString::fromUtf8(BuildConfig::kInitialPassword);
    // A null string: as typed text it leaves a box empty, and in the last two columns window()
    // skips the check.
    const QString none;

    QTest::newRow("first run, initial password")
        << kAbsent << false << initial << none << none << true << QStringList() << true << true << initial
        << QStringLiteral("x");
    QTest::newRow("first run, wrong password stays")
        << kAbsent << false << QStringLiteral("58097") << none << none << true << QStringList{kWrong} << false
        << false << initial << QStringLiteral("58097");
    QTest::newRow("typed with blanks around")
        << kHashOf + QStringLiteral("abc") << false << QStringLiteral("  abc ") << none << none << false
        << QStringList() << true << true << QStringLiteral("abc") << QStringLiteral("ab");
    QTest::newRow("tab is not a blank")
        << kHashOf + QStringLiteral("abc") << false << QStringLiteral("\tabc") << none << none << false
        << QStringList{kWrong} << false << false << QStringLiteral("abc") << QStringLiteral("\tabc");
    QTest::newRow("hash of the initial password") << kHashOf + initial << false << initial << none << none
                                                  << true << QStringList() << true << true << initial << none;
    QTest::newRow("plain legacy value")
        << QStringLiteral("Secret") << false << QStringLiteral("Secret") << none << none << false
        << QStringList() << true << true << QStringLiteral("Secret") << QStringLiteral("secret");
    QTest::newRow("plain legacy value is case sensitive")
        << QStringLiteral("Secret") << false << QStringLiteral("SECRET") << none << none << false
        << QStringList{kWrong} << false << false << QStringLiteral("Secret") << QStringLiteral("SECRET");
    // The stored value is trimmed too: two blanks before and one after it must not lock out the
    // password Secret.
    QTest::newRow("plain legacy value stored with blanks")
        << QStringLiteral("  Secret ") << false << QStringLiteral("Secret") << none << none << false
        << QStringList() << true << true << QStringLiteral("Secret") << none;
    // The hint label depends on the password, not on its stored form: an absent value, a hash and
    // plain text all show it while the password is the initial one.
    QTest::newRow("plain legacy value equal to the initial one")
        << initial << false << initial << none << none << true << QStringList() << true << true << initial
        << none;

    QTest::newRow("change from the initial password")
        << kAbsent << true << initial << QStringLiteral("new1") << QStringLiteral("new1") << true
        << QStringList{kChanged} << false << true << QStringLiteral("new1") << initial;
    QTest::newRow("change with a wrong old password")
        << kAbsent << true << QStringLiteral("1") << QStringLiteral("a") << QStringLiteral("a") << true
        << QStringList{kOldWrong} << false << false << initial << QStringLiteral("a");
    // The two entries are compared as typed. Trimmed first, abc and abc followed by a blank would
    // be equal and no mismatch would be told; trimming comes later, as the n2 row shows.
    QTest::newRow("new entries differ by a trailing blank")
        << kAbsent << true << initial << QStringLiteral("abc") << QStringLiteral("abc ") << true
        << QStringList{kMismatch} << false << false << initial << QStringLiteral("abc");
    // Both errors are present, yet one message appears: the old password is checked first and ends
    // the attempt.
    QTest::newRow("old wrong is told before a mismatch")
        << kAbsent << true << QStringLiteral("1") << QStringLiteral("a") << QStringLiteral("b") << true
        << QStringList{kOldWrong} << false << false << initial << none;
    QTest::newRow("empty new password") << kAbsent << true << initial << QString() << QString() << true
                                        << QStringList{kChanged} << false << true << QString() << initial;
    QTest::newRow("new password is trimmed")
        << kAbsent << true << initial << QStringLiteral(" n2 ") << QStringLiteral(" n2 ") << true
        << QStringList{kChanged} << false << true << QStringLiteral("n2") << initial;
    QTest::newRow("plain legacy value replaced at the change")
        << QStringLiteral("Secret") << true << QStringLiteral("Secret") << QStringLiteral("n3")
        << QStringLiteral("n3") << false << QStringList{kChanged} << false << true << QStringLiteral("n3")
        << QStringLiteral("Secret");
    QTest::newRow("old password typed with blanks")
        << kHashOf + QStringLiteral("abc") << true << QStringLiteral(" abc  ") << QStringLiteral("d")
        << QStringLiteral("d") << false << QStringList{kChanged} << false << true << QStringLiteral("d")
        << QStringLiteral("abc");
}

void TestPassword::window() {
    QFETCH(QString, stored);
    QFETCH(bool, changing);
    QFETCH(QString, text1);
    QFETCH(QString, text2);
    QFETCH(QString, text3);
    QFETCH(bool, label1Visible);
    QFETCH(QStringList, messages);
    QFETCH(bool, mainShown);
    QFETCH(bool, closed);
    QFETCH(QString, opensAfter);
    QFETCH(QString, refusedAfter);

    storePass(stored);
    ScriptedDialogs dialogs;
    // On the heap because the window deletes itself when it closes; the QPointer then turns null,
    // which is how the test sees it.
    QPointer<FrmPass> pass = new FrmPass;
    pass->show();
    // Asked after show(), since isVisible() is false for a child as long as its window is hidden.
    QCOMPARE(pass->initialPasswordLabel->isVisible(), label1Visible);
    QCOMPARE(pass->mode(), FrmPass::Mode::Checking);
    // Connected before the click, or the signal would be missed; the spy keeps its count after the
    // window is gone.
    QSignalSpy shown(pass.data(), &FrmPass::showMainWindow);

    if (changing) {
        QTest::mouseClick(pass->changeButton, Qt::LeftButton);
        QCOMPARE(pass->mode(), FrmPass::Mode::Changing);
        for (QWidget* w : {static_cast<QWidget*>(pass->oldPasswordLabel), static_cast<QWidget*>(pass->newPasswordLabel),
                           static_cast<QWidget*>(pass->repeatPasswordLabel), static_cast<QWidget*>(pass->newPasswordBox),
                           static_cast<QWidget*>(pass->repeatPasswordBox)})
            QVERIFY(w->isVisible());
        QCOMPARE(pass->focusWidget(), pass->passwordBox);
        pass->newPasswordBox->setText(text2);
        pass->repeatPasswordBox->setText(text3);
    } else {
        QVERIFY(!pass->newPasswordBox->isVisible());
        QVERIFY(!pass->oldPasswordLabel->isVisible());
    }
    pass->passwordBox->setText(text1);
    QTest::mouseClick(pass->confirmButton, Qt::LeftButton);

    QCOMPARE(dialogs.messageTexts(), messages);
    for (const ScriptedDialogs::Message& m : dialogs.messages) {
        QCOMPARE(m.title, QStringLiteral("Velmora"));
        QCOMPARE(m.icon, m.text == kChanged ? Dialogs::Icon::Information : Dialogs::Icon::Stop);
    }
    QCOMPARE(shown.count(), mainShown ? 1 : 0);
    // Keeps the event loop turning until the value fits, as a deferred deletion needs it. A window
    // expected to stay passes at the first look.
    QTRY_COMPARE(pass.isNull(), closed); // closing unloads the window
    if (!closed) {
        QCOMPARE(pass->passwordBox->text(), text1); // the typed text stays
        delete pass;
    }

    // The next showing reads the stored password anew.
    const PasswordStore after;
    if (!opensAfter.isNull())
        QVERIFY(after.verify(opensAfter));
    if (!refusedAfter.isNull())
        QVERIFY(!after.verify(refusedAfter));
    const QString pass_ = Settings().GetSetting(Settings::kPass);
    if (messages.contains(kChanged))
        QVERIFY(pass_.startsWith(QStringLiteral("$argon2id$")));
}

void TestPassword::enterInText1() {
    storePass(kAbsent);
    ScriptedDialogs dialogs;
    QPointer<FrmPass> pass = new FrmPass;
    pass->show();
    QSignalSpy shown(pass.data(), &FrmPass::showMainWindow);
    QTest::keyClicks(pass->passwordBox, QStringLiteral("5"));
    QTest::keyClick(pass->passwordBox, Qt::Key_Return);
    QCOMPARE(dialogs.messageTexts(), QStringList{kWrong});
    QCOMPARE(pass->passwordBox->text(), QStringLiteral("5")); // Enter is not typed into the box
    pass->passwordBox->setText(QString::fromUtf8(BuildConfig::kInitialPassword));
    QTest::keyClick(pass->passwordBox, Qt::Key_Enter); // the keypad's Enter too
    QCOMPARE(shown.count(), 1);
    QTRY_VERIFY(pass.isNull());
}

void TestPassword::controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");
    const QString initial = QString::fromUtf8(BuildConfig::kInitialPassword);
    // Twips / 15, rounded.
    QTest::newRow("Label1") << QStringLiteral("Label1")
                            << QStringLiteral("（初始密码为 ") + initial + QStringLiteral("）")
                            << QRect(92, 7, 141, 12);
    QTest::newRow("Text1") << QStringLiteral("Text1") << QString() << QRect(88, 20, 145, 18);
    QTest::newRow("Label2") << QStringLiteral("Label2") << QStringLiteral("旧密码") << QRect(39, 24, 43, 17);
    QTest::newRow("Text2") << QStringLiteral("Text2") << QString() << QRect(88, 43, 145, 18);
    QTest::newRow("Label3") << QStringLiteral("Label3") << QStringLiteral("新密码") << QRect(39, 48, 41, 17);
    QTest::newRow("Text3") << QStringLiteral("Text3") << QString() << QRect(88, 67, 145, 18);
    QTest::newRow("Label4") << QStringLiteral("Label4") << QStringLiteral("新密码") << QRect(39, 71, 41, 17);
    QTest::newRow("Command1") << QStringLiteral("Command1") << QStringLiteral("修改密码")
                              << QRect(39, 96, 81, 22);
    QTest::newRow("Command2") << QStringLiteral("Command2") << QStringLiteral("取消")
                              << QRect(120, 96, 81, 22);
    // The buttons stand edge to edge: 39 + 81 = 120 and 120 + 81 = 201; the last ends at 282,
    // inside the 312 wide window.
    QTest::newRow("Command3") << QStringLiteral("Command3") << QStringLiteral("确认")
                              << QRect(201, 96, 81, 22);
}

void TestPassword::controls() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, geometry);
    storePass(kAbsent);
    FrmPass pass;
    QCOMPARE(pass.objectName(), QStringLiteral("frmPass"));
    QCOMPARE(pass.windowTitle(), QStringLiteral("Velmora 请输入密码"));
    QCOMPARE(pass.size(), QSize(312, 122));
    // Looked up by object name, so renaming a member such as passwordBox leaves this test alone,
    // but changing an object name breaks it.
    QWidget* control = pass.findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
    // At most one of the three casts succeeds, so each row runs the checks for its own kind. For
    // boxes the text column is not compared; they must be empty.
    if (auto* label = qobject_cast<QLabel*>(control))
        QCOMPARE(label->text(), text);
    if (auto* button = qobject_cast<QPushButton*>(control))
        QCOMPARE(button->text(), text);
    if (auto* box = qobject_cast<QLineEdit*>(control)) {
        QCOMPARE(box->echoMode(), QLineEdit::Password);
        QVERIFY(box->text().isEmpty());
    }
}

void TestPassword::nextShowingAfterChange() {
    storePass(kAbsent);
    ScriptedDialogs dialogs;
    const QString initial = QString::fromUtf8(BuildConfig::kInitialPassword);
    // A plain pointer, not touched again after Command3_Click: the successful change closes the
    // window, which then deletes itself.
    auto* first = new FrmPass;
    first->show();
    first->Command1_Click();
    first->passwordBox->setText(initial);
    first->newPasswordBox->setText(QStringLiteral("pw9"));
    first->repeatPasswordBox->setText(QStringLiteral("pw9"));
    first->Command3_Click();

    QPointer<FrmPass> second = new FrmPass;
    second->show();
    QVERIFY(!second->initialPasswordLabel->isVisible());
    QVERIFY(!second->newPasswordBox->isVisible()); // always opens checking, entries empty
    QVERIFY(second->passwordBox->text().isEmpty());
    // The old password is tried before the new one: it must fail now, and the last message is its
    // refusal, the first being about the change.
    second->passwordBox->setText(initial);
    second->Command3_Click();
    QCOMPARE(dialogs.messageTexts().last(), kWrong);
    second->passwordBox->setText(QStringLiteral("pw9"));
    second->Command3_Click();
    QTRY_VERIFY(second.isNull());
}

// Runs the steps inside the application's event loop, as the program does; the loop ends when
// the program would end, or after the steps. True when the last window closing ended it.
bool TestPassword::programEnds(const std::function<void()>& steps) {
    // lastWindowClosed decides the result, not the exit code, so the guard's exit(1) gives false
    // unless the signal had come before.
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    // Runs once exec() has begun. The exit is queued behind the steps, so events they posted
    // earlier, such as a closing window's, are handled before the loop ends. A QVERIFY failing
    // inside steps leaves that lambda alone, and the exit still follows.
    QTimer::singleShot(0, qApp, [&] {
        steps();
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    guard.start(60000); // never reached unless the steps hang
    QCoreApplication::exec();
    return lastClosed.count() == 1;
}

void TestPassword::changeAtStartUpEndsProgram() {
    storePass(kAbsent);
    // Saved after storePass, which would have removed it with the file.
    Settings().SaveSetting(Settings::kStartUp, QStringLiteral("0"));
    ScriptedDialogs dialogs;
    int loads = 0;
    WindowGate gate([&]() -> QWidget* {
        ++loads;
        return new QWidget;
    });
    QPointer<FrmPass> pass;
    const bool ends = programEnds([&] {
        QVERIFY(gate.start());
        pass = gate.passwordWindow();
        QVERIFY(pass && pass->isVisible());
        pass->Command1_Click();
        pass->passwordBox->setText(QString::fromUtf8(BuildConfig::kInitialPassword));
        pass->newPasswordBox->setText(QStringLiteral("n"));
        pass->repeatPasswordBox->setText(QStringLiteral("n"));
        pass->Command3_Click();
    });
    QVERIFY(ends); // no window is left: the program ends
    QCOMPARE(dialogs.messageTexts(), QStringList{kChanged});
    QTRY_VERIFY(pass.isNull());
    QCOMPARE(loads, 0); // the main window was never loaded
    QVERIFY(PasswordStore().verify(QStringLiteral("n")));
}

void TestPassword::cancelAtStartUpEndsProgram() {
    storePass(kAbsent);
    int loads = 0;
    WindowGate gate([&]() -> QWidget* {
        ++loads;
        return new QWidget;
    });
    QPointer<FrmPass> pass;
    QVERIFY(programEnds([&] {
        QVERIFY(gate.start());
        pass = gate.passwordWindow();
        // The same window as in the test before, left by its cancel button: nothing is open any
        // more, so the program ends.
        QTest::mouseClick(pass->cancelButton, Qt::LeftButton);
    }));
    QTRY_VERIFY(pass.isNull());
    QCOMPARE(loads, 0);
}

void TestPassword::cancelledRestoreGoesOn() {
    storePass(kAbsent);
    Settings().SaveSetting(Settings::kStartUp, QStringLiteral("1"));
    // Owned here and handed to the gate as a plain pointer. Declared before the gate, it is
    // destroyed after it, so the gate does not hold a dead pointer.
    std::unique_ptr<QWidget> main;
    WindowGate gate([&]() -> QWidget* {
        main = std::make_unique<QWidget>();
        // Starts minimised, and with a tray at hand the window then goes out of sight, the state
        // the restore below begins from.
        main->setWindowState(Qt::WindowMinimized);
        return main.get();
    });
    // Answers in place of the desktop, so the test runs the same where there is no notification
    // area.
    gate.setTrayAvailability([] { return true; });
    QVERIFY(gate.start());
    QTRY_VERIFY(main && !main->isVisible());
    QPointer<FrmPass> pass;
    // No window is visible after the cancel here either, yet the program must go on, unlike at
    // start-up: lastWindowClosed may not be emitted, or the loop and the program would end.
    QVERIFY(!programEnds([&] {
        gate.cSysTray1_MouseDown(1, 0);
        pass = gate.passwordWindow();
        QVERIFY(pass && pass->isVisible());
        pass->Command2_Click();
    }));
    QTRY_VERIFY(pass.isNull());
    QVERIFY(!main->isVisible()); // still in the notification area
}

QTEST_MAIN(TestPassword)
#include "test_password.moc"
