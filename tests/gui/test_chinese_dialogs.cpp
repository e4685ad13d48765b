/*
 * Checks that Qt's own dialogs show Chinese captions once the translations are installed, and that
 * captions set by the program stay as they are. The first slot installs the translations for the
 * whole process, and the later tests rely on it. Modal dialogs block their caller, so a callback
 * is scheduled beforehand; it copies the texts while the dialog is open and closes it, and the
 * comparison follows after the call returns.
 */
#include "core/ChineseTranslations.h"
#include "gui/QtDialogs.h"
#include "desktop/FrmAbout.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTimer>
#include <QTranslator>
#include <QtTest>
#include <functional>
#include <utime.h>

namespace {

// Screenshots for looking at the dialogs: written when VELMORA_SCREENSHOTS names a folder.
void screenshot(QWidget* window, const QString& name) {
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOTS");
    if (!folder.isEmpty())
        QVERIFY(window->grab().save(folder + u'/' + name + QStringLiteral(".png")));
}

// Runs look on the modal dialog of type T once it is open, then closes it with close.
template <typename T>
void whenOpen(const std::function<void(T*)>& look, const std::function<void(T*)>& close) {
    // Fires only when an event loop runs, which here is the dialog's own, so whenOpen() has to be
    // called before the blocking call. Both functions are captured by value because whenOpen() has
    // returned by then.
    QTimer::singleShot(0, [look, close] {
        T* dialog = nullptr;
        // Tries again until the active modal widget is a T; the cast gives null for none or for
        // another type.
        QTRY_VERIFY((dialog = qobject_cast<T*>(QApplication::activeModalWidget())));
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        look(dialog);
        close(dialog);
    });
}

// A caption as the user reads it: the mnemonic marker and its bracket form go, "打开(&O)" -> "打开".
QString shown(QString caption) {
    static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)$"));
    // The bracket form has to go first. Removing the marker first would turn "(&O)" into "(O)",
    // which the pattern no longer matches.
    return caption.remove(mnemonic).remove(u'&');
}

} // namespace

class TestChineseDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void installedOnce();
    void messageBoxOfTheProgram();
    void standardButtons_data();
    void standardButtons();
    void openFileDialog();
    void fileListInChinese();
    void ownCaptionsStay();
};

void TestChineseDialogs::initTestCase() {
    QCOMPARE(ChineseTranslations::install(*qApp), QString());
}

void TestChineseDialogs::installedOnce() {
    // A second install has to succeed without adding another translator to the application.
    QCOMPARE(ChineseTranslations::install(*qApp), QString());
    QCOMPARE(qApp->findChildren<QTranslator*>().size(), 1);
    QVERIFY(QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs));
}

void TestChineseDialogs::messageBoxOfTheProgram() {
    QString ok;
    whenOpen<QMessageBox>(
        [&ok](QMessageBox* box) {
            QVERIFY(box->button(QMessageBox::Ok));
            // The text is copied while the box is open and compared after message() has returned.
            ok = box->button(QMessageBox::Ok)->text();
            screenshot(box, QStringLiteral("messagebox"));
        },
        [](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
    QtDialogs().message(nullptr, QStringLiteral("没有找到记录"), Dialogs::Icon::Information, QString());
    QCOMPARE(shown(ok), QStringLiteral("确定"));
}

void TestChineseDialogs::standardButtons_data() {
    // The button travels as a plain int and is cast back to StandardButton in standardButtons().
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("caption");
    QTest::newRow("OK") << int(QMessageBox::Ok) << QStringLiteral("确定");
    QTest::newRow("Cancel") << int(QMessageBox::Cancel) << QStringLiteral("取消");
    QTest::newRow("Yes") << int(QMessageBox::Yes) << QStringLiteral("是");
    QTest::newRow("No") << int(QMessageBox::No) << QStringLiteral("否");
}

void TestChineseDialogs::standardButtons() {
    QFETCH(int, button);
    QFETCH(QString, caption);
    // The box is never shown: its buttons get their captions as soon as they are created.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Velmora"), QStringLiteral("是否保存？"),
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
    QAbstractButton* shownButton = box.button(QMessageBox::StandardButton(button));
    QVERIFY(shownButton);
    QCOMPARE(shown(shownButton->text()), caption);
}

void TestChineseDialogs::openFileDialog() {
    QTemporaryDir folder;
    QString open, cancel, lookIn;
    whenOpen<QFileDialog>(
        [&](QFileDialog* dialog) {
            // Qt's own dialog, whose texts follow the translation, not the desktop's.
            QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog) ||
                    QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs));
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            QVERIFY(buttons);
            QVERIFY(buttons->button(QDialogButtonBox::Open));
            QVERIFY(buttons->button(QDialogButtonBox::Cancel));
            open = buttons->button(QDialogButtonBox::Open)->text();
            cancel = buttons->button(QDialogButtonBox::Cancel)->text();
            // This is the object name inside Qt's widget dialog; a native dialog would have no
            // such child.
            auto* lookInLabel = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel"));
            QVERIFY(lookInLabel);
            lookIn = lookInLabel->text();
            screenshot(dialog, QStringLiteral("openfiledialog"));
        },
        [](QFileDialog* dialog) { dialog->reject(); });
    const QString chosen =
        QtDialogs().openFile(nullptr, QStringLiteral("Please select a file"),
                             {{QStringLiteral("逗号分隔 (*.csv)"), QStringLiteral("*.csv")}}, folder.path());
    // Rejecting the dialog gives an empty path.
    QCOMPARE(chosen, QString());
    QCOMPARE(shown(open), QStringLiteral("打开"));
    QCOMPARE(shown(cancel), QStringLiteral("取消"));
    QCOMPARE(shown(lookIn), QStringLiteral("查找范围："));
}

// The test runs with LC_ALL=C (CMakeLists.txt), where Qt's file list showed "Folder", English
// dates and "bytes". A folder, a file with a suffix and one without, all of one known time.
void TestChineseDialogs::fileListInChinese() {
    QTemporaryDir folder;
    const QDateTime modified(QDate(2026, 3, 4), QTime(5, 6));
    QVERIFY(QDir(folder.path()).mkdir(u"子目录"_qs));
    const QList<QPair<QString, int>> files{{u"客户.csv"_qs, 750}, {u"说明"_qs, 3000}};
    for (const auto& [name, bytes] : files) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QByteArray(bytes, 'x')) == bytes);
        QVERIFY(file.flush()); // a write after the time would set it again
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    // QFile opens no folder: its time is set directly.
    const utimbuf times{modified.toSecsSinceEpoch(), modified.toSecsSinceEpoch()};
    QCOMPARE(::utime(QFile::encodeName(folder.filePath(u"子目录"_qs)).constData(), &times), 0);

    QStringList headers;
    QMap<QString, QStringList> rows; // name -> size, type, date as the list shows them
    whenOpen<QFileDialog>(
        [&](QFileDialog* dialog) {
            auto* tree = dialog->findChild<QTreeView*>(u"treeView"_qs);
            QVERIFY(tree);
            QAbstractItemModel* model = tree->model();
            // The file model reads the folder in the background, so the rows may arrive after the
            // dialog is visible.
            QTRY_COMPARE(model->rowCount(tree->rootIndex()), 3);
            for (int column = 0; column < model->columnCount(tree->rootIndex()); ++column)
                headers << model->headerData(column, Qt::Horizontal).toString();
            for (int row = 0; row < 3; ++row) {
                const auto cell = [&](int column) {
                    return model->index(row, column, tree->rootIndex()).data().toString();
                };
                // Keyed by name, so the checks below do not depend on how the list is sorted.
                rows.insert(cell(0), {cell(1), cell(2), cell(3)});
            }
            dialog->setViewMode(QFileDialog::Detail);
            dialog->resize(720, 420);
            screenshot(dialog, u"filedialog-detail"_qs);
        },
        [](QFileDialog* dialog) { dialog->reject(); });
    QtDialogs().openFile(nullptr, u"请选择文件"_qs, {{u"所有文件 (*.*)"_qs, u"*.*"_qs}}, folder.path());

    QCOMPARE(headers, (QStringList{u"名称"_qs, u"大小"_qs, u"类型"_qs, u"修改日期"_qs}));
    const QString date = u"2026/3/4 05:06"_qs;
    // A folder shows no size, only its type and date.
    QCOMPARE(rows.value(u"子目录"_qs), (QStringList{QString(), u"文件夹"_qs, date}));
    // Sizes appear in whole KB: 750 / 1024 = 0.73 reads as 1 KB and 3000 / 1024 = 2.93 as 3 KB.
    // The type is built from the suffix, and a file without one is just 文件.
    QCOMPARE(rows.value(u"客户.csv"_qs), (QStringList{u"1 KB"_qs, u"CSV 文件"_qs, date}));
    QCOMPARE(rows.value(u"说明"_qs), (QStringList{u"3 KB"_qs, u"文件"_qs, date}));
    // Only the dialog changed: the call log's times still follow the session's locale.
    QCOMPARE(QLocale().name(), QLocale::system().name());
}

void TestChineseDialogs::ownCaptionsStay() {
    // A button whose caption the program gives keeps it.
    FrmAbout about;
    // A standard OK button reads 确定 by now, so the English text shows that the translation leaves
    // this caption alone.
    QCOMPARE(about.cmdOK->text(), QStringLiteral("OK"));
}

QTEST_MAIN(TestChineseDialogs)
#include "test_chinese_dialogs.moc"
