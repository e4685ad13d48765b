// The group mail window and the mail server settings window, driven through ScriptedDialogs,
// sending to a real SMTP server (aiosmtpd) or through msmtp as the sendmail program.

#include "support/SmtpServer.h"
#include "support/ScriptedDialogs.h"
#include "support/TestData.h"

#include "BuildConfig.h"
#include "core/DataDir.h"
#include "app/FrmMain.h"
#include "support/MainWindowControls.h"
#include "gui/ListView.h"
#include "core/Settings.h"
#include "mail/FrmMailServer.h"
#include "mail/FrmMailto.h"
#include "mail/GroupMail.h"
#include "mail/MailDraft.h"
#include "gui/SignalShutdown.h"
#include "mail/MailSettings.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// configureMail saves this address as the sender, so the tests expect it again as the envelope
// sender, as the receipt address and in the sender box of the settings window.
const QString kSender = QStringLiteral("boss@example.com");
// Text of the box that ends a run once the sending loop was entered, also when some mails failed
// or no cell held an address.
const QString kDone = QStringLiteral("邮件发送完毕");

// The home page set in the mail-server window (none by default).
QString homePage() {
    // The trailing slash matters: groupSend expects the opened page to be this text with
    // index1.htm put straight behind it.
    return QStringLiteral("http://www.example.com/velmora/");
}

// Builds the full text of the error box for one failed mail, because the tests compare whole
// messages. The two bare carriage returns belong to the expected text, and the code is the last
// thing in it.
QString errorText(int code) {
    return QStringLiteral(
               "Error sending message. Message has not been sent.\r\rMAPISendMessage returned with error ") +
           QString::number(code);
}

// Makes two mail bodies comparable: CRLF becomes LF and all line ends at the tail are dropped, so
// "a\r\n\r\n" and "a" are equal. Differences of that kind are therefore invisible after norm, and
// a test that cares about CRLF has to look at the raw text.
QString norm(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    while (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

// Picks one value out of every message the server took, in the order of the array. A message
// without that key gives an empty string, so the list is always as long as the array and a missing
// value shows up in the comparison.
QStringList field(const QJsonArray& messages, const QString& name) {
    QStringList values;
    for (const QJsonValue& m : messages)
        values << m.toObject().value(name).toString();
    return values;
}

// Group Mail of the settings: an SMTP server, or none and the given sendmail program.
void configureMail(const QString& server, int port, const QString& sendmail) {
    // Every key the tests depend on is written each time, the empty ones too, so that no value
    // saved by an earlier test stays in force. An empty server is what makes the window turn to
    // the sendmail program.
    const Settings s;
    const QString& g = MailSettings::kGroup;
    s.SaveSetting(MailSettings::kServer, server, g);
    s.SaveSetting(MailSettings::kPort, QString::number(port), g);
    s.SaveSetting(MailSettings::kSecurity, QStringLiteral("none"), g);
    s.SaveSetting(MailSettings::kUser, QString(), g);
    s.SaveSetting(MailSettings::kPassword, QString(), g);
    s.SaveSetting(MailSettings::kSender, kSender, g);
    s.SaveSetting(MailSettings::kHomePage, homePage(), g);
    s.SaveSetting(MailSettings::kSendmail, sendmail, g);
}

// Closes the modal window that opens next and notes its name.
void closeNextModal(QStringList* seen) {
    // The call returns at once; the zero timer fires when an event loop next runs, which is the
    // loop of the window about to open. So it has to be called before that window opens, as the
    // onMessage hooks do. With no modal window at that moment an empty name is noted, so the count
    // still rises. The list must outlive the timer.
    QTimer::singleShot(0, [seen] {
        QWidget* modal = QApplication::activeModalWidget();
        *seen << (modal ? modal->objectName() : QString());
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    });
}

// The search goes through the whole tree below the window, so boxes inside Frame1 are found as
// well. A name that does not exist, or exists with another widget type, gives a null pointer.
template <typename T> T* child(QWidget& window, const char* name) {
    return window.findChild<T*>(QString::fromLatin1(name));
}

} // namespace

// Each test sets up its own settings, server, scripted dialogs and window, then presses buttons or
// calls the handlers and compares what the dialogs recorded with what the server received. Only
// the two attachment files and their bytes are shared, made once by initTestCase, which QtTest
// runs before the other slots. A slot ending in _data supplies the rows for the slot of the same
// name without that ending.
class TestMailWindows : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object and removes its directory when destroyed, so the attachment
    // files exist during all tests.
    QTemporaryDir files_;
    QString textFile_, imageFile_;
    // The bytes as they were written to disk, kept to be compared with the decoded attachments of
    // the received mails.
    QByteArray textBytes_, imageBytes_;

    // Fills the window and presses 发送.
    static void compose(FrmMailto& w, const QString& subject, const QString& content,
                        const QStringList& attachments) {
        // Only the three boxes are filled; the button press is left to the caller, so the tests
        // for cancel, Esc and shutdown can use this too. Attachments go straight into the list
        // without the file dialog, which allows a path that does not exist. They are appended to
        // what the list already holds.
        child<QLineEdit>(w, "txtSubject")->setText(subject);
        child<QPlainTextEdit>(w, "txtContent")->setPlainText(content);
        for (const QString& a : attachments)
            child<QListWidget>(w, "lstAttachment")->addItem(a);
    }

private slots:
    void initTestCase() {
        QVERIFY(files_.isValid());
        // GBK bytes with CRLF line ends: a mailer that treated the attachment as text and
        // converted its encoding or line ends would change them.
        textBytes_ = TestData::gbk(QStringLiteral("客户名单\r\n张三\r\n"));
        textFile_ = files_.filePath(QStringLiteral("客户名单.txt"));
        QVERIFY(TestData::writeFile(textFile_, textBytes_));
        // The length has to be given because the data holds zero bytes; without it the array would
        // end before the first one, after 7 bytes. The literal spells out 6 letters, 7 escaped
        // bytes, a semicolon, CR, LF and a zero, 17 in all, and its own terminating zero is the
        // 18th. The CR, LF and zeros at the end would be lost if anything trimmed the data.
        imageBytes_ = QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;\r\n\0", 18);
        // The space and the Chinese characters make the attachment name one that must be encoded
        // in the mail header and come back unchanged.
        imageFile_ = files_.filePath(QStringLiteral("产品 图片.gif"));
        QVERIFY(TestData::writeFile(imageFile_, imageBytes_));
    }

    void layout() {
        // The window is never shown here, so everything checked below has to exist once the
        // constructor is done. The function passed in supplies the recipient cells and plays no
        // part in the layout.
        FrmMailto w([] { return QStringList(); });
        QCOMPARE(w.objectName(), QStringLiteral("frmMailto"));
        QCOMPARE(w.windowTitle(), QStringLiteral("群发邮件"));
        QVERIFY(!(w.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
        auto* frame = child<QGroupBox>(w, "Frame1");
        QVERIFY(frame);
        const struct {
            const char* box;
            QString label;
        } boxes[] = {{"txtSubject", QStringLiteral("主题：")},
                     {"txtContent", QStringLiteral("内容：")},
                     {"lstAttachment", QStringLiteral("附件：")}};
        // The labels are found through their buddy, not by a name, so the test also proves that
        // each caption is tied to its box. The search starts at Frame1, which means that box and
        // label must both lie inside the frame.
        for (const auto& b : boxes) {
            QWidget* box = frame->findChild<QWidget*>(QString::fromLatin1(b.box));
            QVERIFY2(box, b.box);
            QLabel* label = nullptr;
            for (QLabel* l : frame->findChildren<QLabel*>())
                if (l->buddy() == box)
                    label = l;
            QVERIFY2(label, b.box);
            QCOMPARE(label->text(), b.label);
        }
        // Fetched as a plain QWidget and then cast, so that the check is about the type: the
        // subject has to be a single-line box.
        QVERIFY(qobject_cast<QLineEdit*>(child<QWidget>(w, "txtSubject")));
        QCOMPARE(child<QPushButton>(w, "cmdSend")->text(), QStringLiteral("发送"));
        QCOMPARE(child<QPushButton>(w, "cmdCancel")->text(), QStringLiteral("取消"));
        QVERIFY(!frame->isAncestorOf(child<QPushButton>(w, "cmdSend")));
        auto* menu = child<QMenu>(w, "mnuAttach");
        QVERIFY(menu);
        // The entries are checked by position, so adding an action or changing the order fails
        // here.
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions()[0]->objectName(), QStringLiteral("mnuAddAttach"));
        QCOMPARE(menu->actions()[0]->text(), QStringLiteral("增加附件"));
        QCOMPARE(menu->actions()[1]->objectName(), QStringLiteral("mnuDelAttach"));
        QCOMPARE(menu->actions()[1]->text(), QStringLiteral("删除附件"));
    }

    void attachmentMenuOnRightButton_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("shown");
        QTest::newRow("right") << Qt::RightButton << true;
        QTest::newRow("left") << Qt::LeftButton << false;
    }
    void attachmentMenuOnRightButton() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, shown);
        FrmMailto w([] { return QStringList(); });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* list = child<QListWidget>(w, "lstAttachment");
        // The click goes to the viewport because that is the widget of an item view that receives
        // the mouse. The check follows without waiting, so the menu must be opened in a way that
        // returns at once; a menu run with its own blocking loop would hold up mouseClick until it
        // closed.
        QTest::mouseClick(list->viewport(), button, {}, QPoint(20, 10));
        auto* menu = child<QMenu>(w, "mnuAttach");
        QCOMPARE(menu->isVisible(), shown);
        // Closes the popup that the right button row has opened, before the window is destroyed
        // and the next row starts.
        menu->hide();
    }

    void addAttachment_data() {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("listed");
        // A null string stands for a file dialog that was cancelled. The dialog is still counted
        // as requested, but the list stays empty.
        QTest::newRow("cancel") << QStringList{QString()} << QStringList();
        // Three zero characters and two spaces follow the path; all five have to be cut off,
        // leaving the bare path in the list.
        QTest::newRow("buffer tail trimmed")
            << QStringList{QStringLiteral("/data/报价.doc") + QString(3, QChar(0)) + QStringLiteral("  ")}
            << QStringList{QStringLiteral("/data/报价.doc")};
        QTest::newRow("order kept, duplicates allowed")
            << QStringList{QStringLiteral("/b.txt"), QStringLiteral("/a.txt"), QStringLiteral("/b.txt")}
            << QStringList{QStringLiteral("/b.txt"), QStringLiteral("/a.txt"), QStringLiteral("/b.txt")};
    }
    void addAttachment() {
        QFETCH(QStringList, answers);
        QFETCH(QStringList, listed);
        ScriptedDialogs dialogs;
        FrmMailto w([] { return QStringList(); });
        // One pass is one choice of the menu item. The answer has to be queued first, because the
        // handler asks for the file during the call.
        for (const QString& a : answers) {
            dialogs.fileAnswers.enqueue(a);
            w.mnuAddAttach_Click();
        }
        auto* list = child<QListWidget>(w, "lstAttachment");
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text();
        QCOMPARE(items, listed);
        // Exactly one request per call, the cancelled one included, so the handler does not ask
        // again after an empty answer.
        QCOMPARE(dialogs.fileRequests.size(), answers.size());
        const ScriptedDialogs::FileRequest& request = dialogs.fileRequests.first();
        QCOMPARE(request.title, QStringLiteral("Please select a file"));
        QCOMPARE(request.folder, QCoreApplication::applicationDirPath() + u'/');
        // Order, wording and spacing are all part of the expectation, down to the PowerPoint
        // entry, which has no space before its bracket.
        const QList<QPair<QString, QString>> filters{
            {QStringLiteral("所有文件 (*.*)"), QStringLiteral("*.*")},
            {QStringLiteral("Word文件 (*.doc)"), QStringLiteral("*.doc")},
            {QStringLiteral("Excel (*.xls)"), QStringLiteral("*.xls")},
            {QStringLiteral("PowerPoint文件(*.ppt)"), QStringLiteral("*.ppt")},
            {QStringLiteral("文本文件 (*.txt)"), QStringLiteral("*.txt")},
            {QStringLiteral("HTML文件 (*.htm)"), QStringLiteral("*.htm")},
            {QStringLiteral("JPG图像文件 (*.jpg)"), QStringLiteral("*.jpg")},
            {QStringLiteral("GIF图像文件 (*.gif)"), QStringLiteral("*.gif")},
        };
        QCOMPARE(request.filters.size(), filters.size());
        for (int i = 0; i < filters.size(); ++i) {
            QCOMPARE(request.filters[i].description, filters[i].first);
            QCOMPARE(request.filters[i].pattern, filters[i].second);
        }
        QVERIFY(dialogs.messages.isEmpty());
    }

    void deleteAttachment() {
        ScriptedDialogs dialogs;
        FrmMailto w([] { return QStringList(); });
        auto* list = child<QListWidget>(w, "lstAttachment");
        // Filling the list selects nothing, so the first call must leave all three entries alone.
        // With row 1 current the second call takes out "/b", and "/a" and "/c" move together.
        list->addItems({QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")});
        w.mnuDelAttach_Click(); // nothing selected
        QCOMPARE(list->count(), 3);
        list->setCurrentRow(1);
        w.mnuDelAttach_Click();
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), QStringLiteral("/a"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("/c"));
        QVERIFY(dialogs.messages.isEmpty());
    }

    void inputChecks_data() {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("no subject") << ""
                                    << "内容"
                                    << "请输入邮件标题";
        QTest::newRow("no content") << "主题"
                                    << ""
                                    << "请输入邮件的内容";
        // With both boxes empty only the message about the subject appears, which fixes the order
        // of the checks: subject first, and the first failure ends the attempt.
        QTest::newRow("neither") << ""
                                 << ""
                                 << "请输入邮件标题";
    }
    // Nothing is sent and the page is not opened; the window stays for the user to go on.
    void inputChecks() {
        QFETCH(QString, subject);
        QFETCH(QString, content);
        QFETCH(QString, message);
        SmtpServer server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        // The server works and the recipient is valid, so the input check is the only thing that
        // can keep a mail from going out.
        configureMail(QStringLiteral("127.0.0.1"), server.port(), QString());
        ScriptedDialogs dialogs;
        FrmMailto w([] { return QStringList{QStringLiteral("a@example.com")}; });
        w.show();
        compose(w, subject, content, {});
        QTest::mouseClick(child<QPushButton>(w, "cmdSend"), Qt::LeftButton);
        // Read straight after the click, without waiting: the check and its message box belong to
        // the click handler itself.
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].text, message);
        QCOMPARE(dialogs.messages[0].icon, Dialogs::Icon::Stop);
        QCOMPARE(dialogs.messages[0].title, QStringLiteral("Velmora"));
        QVERIFY(dialogs.openedUrls.isEmpty());
        QVERIFY(w.isVisible());
        QVERIFY(child<QPushButton>(w, "cmdSend")->isEnabled());
        // The footer is put into this box when a run really starts, so an unchanged text shows
        // that the attempt ended before that step.
        QCOMPARE(child<QPlainTextEdit>(w, "txtContent")->toPlainText(), content);
        // Gives a mail that was sent by mistake time to arrive; without the pause the count could
        // be zero just because it was read too soon.
        QTest::qWait(200);
        QCOMPARE(server.messages().size(), 0);
    }

    // Three customers with addresses (two the same) and one without: three complete mails over
    // one connection, the page opened once, "邮件发送完毕" and the window closed.
    void groupSend() {
        SmtpServer server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        // The sendmail path leads nowhere, so the mails can only have come through the SMTP
        // server.
        configureMail(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("/nonexistent/sendmail"));
        ScriptedDialogs dialogs;
        int asked = 0;
        FrmMailto w([&asked] {
            ++asked;
            return QStringList{QStringLiteral("a@example.com"), QStringLiteral("   "),
                               QStringLiteral("b@example.com  ") + QChar(0), QStringLiteral("a@example.com"),
                               QStringLiteral("无地址")};
        });
        w.show();
        // The line with a single dot is there for a reason: in SMTP such a line ends the message,
        // so the sender has to double the dot. If it did not, the thanks and the footer would be
        // missing from the received body.
        const QString content = QStringLiteral("尊敬的客户：\n新品已到，价格见附件。\n.\n谢谢！");
        compose(w, QStringLiteral("新品通知"), content, {textFile_, imageFile_});
        QTest::mouseClick(child<QPushButton>(w, "cmdSend"), Qt::LeftButton);
        // The window closes at the end of the run. The macro keeps processing events until then,
        // for 60 seconds at most, so the test does not depend on the sending being over when the
        // click returns.
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 60000);

        QCOMPARE(asked, 1);
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].text, kDone);
        QCOMPARE(dialogs.messages[0].icon, Dialogs::Icon::Information);
        QCOMPARE(dialogs.messages[0].title, QStringLiteral("邮件群发"));
        QCOMPARE(dialogs.openedUrls, QList<QUrl>{QUrl(homePage() + QStringLiteral("index1.htm"))});
        // The footer is built with CRLF, while toPlainText gives line ends as LF. It is not const
        // because replace changes the string in place.
        QString footer = GroupMail::Footer(homePage());
        // The box holds the typed text and one footer after three mails, so the footer is added
        // once per run and not once per mail.
        QCOMPARE(child<QPlainTextEdit>(w, "txtContent")->toPlainText(),
                 content + footer.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

        const QJsonArray got = server.messages();
        QCOMPARE(field(got, QStringLiteral("rcptTo")),
                 (QStringList{QStringLiteral("a@example.com"), QStringLiteral("b@example.com"),
                              QStringLiteral("a@example.com")}));
        const QStringList peers = field(got, QStringLiteral("peer"));
        // The peer is the client's end of the connection. The same value three times means that
        // all mails went over one connection.
        QCOMPARE(peers.count(peers.first()), 3);
        const QString body =
            QString(content).replace(u'\n', QStringLiteral("\r\n")) + GroupMail::Footer(homePage());
        for (const QJsonValue& v : got) {
            const QJsonObject m = v.toObject();
            QCOMPARE(m[u"subject"].toString(), QStringLiteral("新品通知"));
            // Both sides pass through norm, since only the content counts here and not how many
            // line ends follow it.
            QCOMPARE(norm(m[u"body"].toString()), norm(body));
            // Looks at the raw body, because norm would hide the line ends: the 64 dashes must be
            // followed by a real CRLF, and the home page must stand inside the footer text.
            QVERIFY(m[u"body"].toString().contains(
                QString(64, u'-') + QStringLiteral("\r\n免责声明: 此邮件由 Velmora维摩通软件( ") +
                homePage()));
            QCOMPARE(m[u"toName"].toString(), m[u"rcptTo"].toString());
            QCOMPARE(m[u"receiptTo"].toString(), kSender);
            const QJsonArray parts = m[u"attachments"].toArray();
            QCOMPARE(parts.size(), 2);
            QCOMPARE(parts[0].toObject()[u"name"].toString(), QStringLiteral("客户名单.txt"));
            // The data comes as base64 inside the JSON, and the decoded bytes must equal the file
            // exactly.
            QCOMPARE(QByteArray::fromBase64(parts[0].toObject()[u"data"].toString().toLatin1()), textBytes_);
            QCOMPARE(parts[1].toObject()[u"name"].toString(), QStringLiteral("产品 图片.gif"));
            QCOMPARE(parts[1].toObject()[u"type"].toString(), QStringLiteral("image/gif"));
            QCOMPARE(QByteArray::fromBase64(parts[1].toObject()[u"data"].toString().toLatin1()), imageBytes_);
        }
    }

    // Each refused recipient gets the error box; the others are still sent. While the loop
    // runs the window shows its progress, keeps both buttons disabled, refuses a second send
    // and does not close.
    void refusedRecipients() {
        SmtpServer server(SmtpServer::kRefusing);
        QVERIFY2(server.start(), qPrintable(server.error()));
        configureMail(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("/nonexistent/sendmail"));
        ScriptedDialogs dialogs;
        // The third address contains an @ and so counts as a recipient, but its space makes it
        // invalid and gives code 25 where the two refused ones give 14. That makes three failures
        // in a row, as many as end the run in failingMailSystemStopsEarly.
        FrmMailto w([] {
            return QStringList{QStringLiteral("ok1@example.com"), QStringLiteral("refused@example.com"),
                               QStringLiteral("bad address@example.com"),
                               QStringLiteral("refused.again@example.com"),
                               QStringLiteral("ok2@example.com")};
        });
        QStringList progress;
        bool buttonsDisabled = true;
        // Called for each message box while the run is still going on. Only the per-mail error
        // boxes are of interest; the closing box has another title and is passed over.
        dialogs.onMessage = [&](const ScriptedDialogs::Message& m) {
            if (m.title != QStringLiteral("Send Mail"))
                return;
            progress << child<QLabel>(w, "lblProgress")->text();
            buttonsDisabled = buttonsDisabled && !child<QPushButton>(w, "cmdSend")->isEnabled() &&
                              !child<QPushButton>(w, "cmdCancel")->isEnabled();
            // Both calls come in the middle of the run and must have no effect. A second run would
            // show up below as extra mails and messages, and an accepted close would hide the
            // window.
            w.cmdSend_Click();
            w.close();
            QVERIFY(w.isVisible());
        };
        w.show();
        compose(w, QStringLiteral("主题"), QStringLiteral("内容"), {});
        QTest::mouseClick(child<QPushButton>(w, "cmdSend"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 60000);

        // Refusals never stop the run, however many come in a row.
        QCOMPARE(dialogs.messageTexts(), (QStringList{errorText(14), errorText(25), errorText(14), kDone}));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(dialogs.messages[i].icon, Dialogs::Icon::Stop);
            QCOMPARE(dialogs.messages[i].title, QStringLiteral("Send Mail"));
        }
        // The label counts recipients from 1 and includes the failed ones. The three boxes belong
        // to the second, third and fourth of five, so those are the numbers seen.
        QCOMPARE(progress, (QStringList{QStringLiteral("正在发送 2 / 5"), QStringLiteral("正在发送 3 / 5"),
                                        QStringLiteral("正在发送 4 / 5")}));
        QVERIFY(buttonsDisabled);
        QCOMPARE(dialogs.openedUrls.size(), 1);
        QCOMPARE(field(server.messages(), QStringLiteral("rcptTo")),
                 (QStringList{QStringLiteral("ok1@example.com"), QStringLiteral("ok2@example.com")}));
    }

    // No server in the settings: the mail goes through the sendmail program (msmtp here).
    void sendmailProgram() {
        SmtpServer server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        // The empty server selects the sendmail program. The wrapper written by the test server
        // hands the mails to that same server, so they can be read back as in the SMTP tests.
        configureMail(QString(), 25, server.writeSendmailWrapper(kSender));
        ScriptedDialogs dialogs;
        FrmMailto w([] {
            return QStringList{QStringLiteral("c@example.com"), QStringLiteral("d@example.com")};
        });
        w.show();
        compose(w, QStringLiteral("经 sendmail"), QStringLiteral("正文"), {imageFile_});
        QTest::mouseClick(child<QPushButton>(w, "cmdSend"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 60000);
        QCOMPARE(dialogs.messageTexts(), QStringList{kDone});
        const QJsonArray got = server.messages();
        QCOMPARE(field(got, QStringLiteral("rcptTo")),
                 (QStringList{QStringLiteral("c@example.com"), QStringLiteral("d@example.com")}));
        QCOMPARE(field(got, QStringLiteral("mailFrom")), (QStringList{kSender, kSender}));
        // The second mail is the one examined: the attachment has to be complete again, not used
        // up by the first mail.
        QCOMPARE(
            QByteArray::fromBase64(
                got[1].toObject()[u"attachments"].toArray()[0].toObject()[u"data"].toString().toLatin1()),
            imageBytes_);
    }

    // Without any mail system the user is told once and offered the settings; nothing is sent,
    // the page is not opened and the window stays as it was. Blank texts pass the checks.
    void noMailSystem() {
        configureMail(QString(), 25, QStringLiteral("/nonexistent/sendmail"));
        ScriptedDialogs dialogs;
        QStringList modals;
        // The message box comes before the settings window. The hook therefore sets the timer
        // during the message, and it fires once the settings window is running.
        dialogs.onMessage = [&](const ScriptedDialogs::Message&) { closeNextModal(&modals); };
        FrmMailto w([] {
            QStringList cells;
            // With 500 recipients a single message proves that the mail system is checked before
            // the loop and not for each mail.
            for (int i = 0; i < 500; ++i)
                cells << QStringLiteral("c%1@example.com").arg(i);
            return cells;
        });
        w.show();
        compose(w, QStringLiteral(" "), QStringLiteral("  "), {textFile_});
        QTest::mouseClick(child<QPushButton>(w, "cmdSend"), Qt::LeftButton);
        QTRY_COMPARE(modals.size(), 1);
        QCOMPARE(modals, QStringList{QStringLiteral("frmMailServer")});
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].icon, Dialogs::Icon::Stop);
        QVERIFY(dialogs.messages[0].text.contains(QStringLiteral("邮件没有发送")));
        QVERIFY(dialogs.openedUrls.isEmpty());
        QVERIFY(w.isVisible());
        QVERIFY(!w.isSending());
        QVERIFY(child<QPushButton>(w, "cmdSend")->isEnabled());
        QVERIFY(child<QPushButton>(w, "cmdCancel")->isEnabled());
        // Still only the two typed spaces: the footer must not be added when the run does not
        // start, or it would stand there twice after the next attempt.
        QCOMPARE(child<QPlainTextEdit>(w, "txtContent")->toPlainText(), QStringLiteral("  "));
    }

    // An attachment that cannot be read is named once; nothing is sent.
    void unreadableAttachment() {
        SmtpServer server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        configureMail(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("/nonexistent/sendmail"));
        ScriptedDialogs dialogs;
        FrmMailto w([] {
            return QStringList{QStringLiteral("a@example.com"), QStringLiteral("b@example.com")};
        });
        w.show();
        // The first file can be read and the second cannot, so the test also shows that no mail
        // goes out with only a part of its attachments.
        compose(w, QStringLiteral("s"), QStringLiteral("c"),
                {textFile_, QStringLiteral("/nonexistent/报价.doc")});
        QTest::mouseClick(child<QPushButton>(w, "cmdSend"), Qt::LeftButton);
        // Compared directly after the click, so the attachments have to be read within the
        // handler, before any mail is sent.
        QCOMPARE(dialogs.messageTexts(),
                 QStringList{QStringLiteral("无法读取附件“/nonexistent/报价.doc”，邮件没有发送。")});
        QVERIFY(dialogs.openedUrls.isEmpty());
        QVERIFY(w.isVisible());
        QVERIFY(child<QPushButton>(w, "cmdSend")->isEnabled());
        QCOMPARE(child<QPlainTextEdit>(w, "txtContent")->toPlainText(), QStringLiteral("c"));
        QTest::qWait(200);
        QCOMPARE(server.messages().size(), 0);
    }

    // A mail system that fails every mail (here a sendmail program that always gives up)
    // shows a few error boxes, then one summary instead of an error box per customer.
    void failingMailSystemStopsEarly() {
        QTemporaryDir tmp;
        const QString script = tmp.filePath(QStringLiteral("sendmail"));
        // The script reads its input to the end before it fails, so the error the program sees is
        // the exit status and not a broken pipe while the mail is being written.
        QVERIFY(TestData::writeFile(script, "#!/bin/sh\ncat > /dev/null\nexit 75\n"));
        // Without the owner's execute right the script could not be started, and the test would
        // meet a different failure from the one it is about.
        QVERIFY(QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner));
        configureMail(QString(), 25, script);
        ScriptedDialogs dialogs;
        FrmMailto w([] {
            QStringList cells;
            // Ten recipients make the count in the summary checkable: c0, c1 and c2 fail with code
            // 2 each, the run stops after the third, and 10 - 3 = 7 mails are reported as not
            // sent.
            for (int i = 0; i < 10; ++i)
                cells << QStringLiteral("c%1@example.com").arg(i);
            return cells;
        });
        w.show();
        compose(w, QStringLiteral("s"), QStringLiteral("c"), {});
        QTest::mouseClick(child<QPushButton>(w, "cmdSend"), Qt::LeftButton);
        // Unlike the case where no mail system is found beforehand, this run did start, so the
        // window closes and the closing box appears after the summary.
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 60000);
        QCOMPARE(dialogs.messageTexts(),
                 (QStringList{
                     errorText(2), errorText(2), errorText(2),
                     QStringLiteral("连续 3 封邮件发送失败，邮件系统可能出现了故障。其余 7 封邮件没有发送。"),
                     kDone}));
    }

    // A server that cannot be reached is also reported once, before the loop.
    void unreachableServer() {
        // The port comes from freePort and no server is started on it, so the connection fails.
        // The sendmail path is no way out either.
        configureMail(QStringLiteral("127.0.0.1"), SmtpServer::freePort(),
                      QStringLiteral("/nonexistent/sendmail"));
        ScriptedDialogs dialogs;
        QStringList modals;
        dialogs.onMessage = [&](const ScriptedDialogs::Message&) { closeNextModal(&modals); };
        FrmMailto w([] {
            return QStringList{QStringLiteral("a@example.com"), QStringLiteral("b@example.com")};
        });
        w.show();
        compose(w, QStringLiteral("s"), QStringLiteral("c"), {});
        QTest::mouseClick(child<QPushButton>(w, "cmdSend"), Qt::LeftButton);
        QTRY_COMPARE(modals.size(), 1);
        QCOMPARE(dialogs.messages.size(), 1);
        // Only the beginning of the message is fixed; whatever follows it is left open.
        QVERIFY(dialogs.messages[0].text.startsWith(QStringLiteral("无法连接邮件系统，邮件没有发送。")));
        QVERIFY(dialogs.openedUrls.isEmpty());
        QVERIFY(w.isVisible());
    }

    void cancelSendsNothing_data() {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("cmdCancel") << false;
        QTest::newRow("close box") << true;
    }
    void cancelSendsNothing() {
        QFETCH(bool, closeBox);
        SmtpServer server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        // A working server and a complete mail: everything is ready to be sent, so an empty server
        // afterwards is due to cancelling alone.
        configureMail(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("/nonexistent/sendmail"));
        ScriptedDialogs dialogs;
        FrmMailto w([] { return QStringList{QStringLiteral("a@example.com")}; });
        w.show();
        compose(w, QStringLiteral("主题"), QStringLiteral("内容"), {textFile_});
        if (closeBox)
            w.close();
        else
            QTest::mouseClick(child<QPushButton>(w, "cmdCancel"), Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QTest::qWait(300);
        QVERIFY(dialogs.messages.isEmpty());
        QVERIFY(dialogs.openedUrls.isEmpty());
        QCOMPARE(server.messages().size(), 0);
    }

    // Esc with a written mail asks before dropping it; 否 keeps the window and what was written.
    void escapeAsksBeforeDroppingAMail_data() {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("attachment");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<bool>("closes");
        // No question is expected, yet the answer 否 is queued. If the window asked after all, both
        // the number of questions and the still open window would fail the test.
        QTest::newRow("nothing written") << QString() << QString() << false << false << false << true;
        QTest::newRow("subject, 否") << QStringLiteral("主题") << QString() << false << false << true
                                     << false;
        QTest::newRow("content, 是") << QString() << QStringLiteral("内容") << false << true << true << true;
        QTest::newRow("attachment, 否") << QString() << QString() << true << false << true << false;
        // One space already counts as something written, in line with the send checks, where only
        // an empty text is refused.
        QTest::newRow("blank content, 否")
            << QString() << QStringLiteral(" ") << false << false << true << false;
    }
    void escapeAsksBeforeDroppingAMail() {
        QFETCH(QString, subject);
        QFETCH(QString, content);
        QFETCH(bool, attachment);
        QFETCH(bool, yes);
        QFETCH(bool, asks);
        QFETCH(bool, closes);
        ScriptedDialogs dialogs;
        dialogs.questionAnswers.enqueue(yes);
        FrmMailto w([] { return QStringList{QStringLiteral("a@example.com")}; });
        w.show();
        // Keyboard focus needs an active window; being visible is not enough for setFocus and the
        // key press that follow.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        compose(w, subject, content, attachment ? QStringList{textFile_} : QStringList());
        // Esc is pressed inside the subject box, where a user would be typing, so it has to travel
        // from there to the window.
        child<QLineEdit>(w, "txtSubject")->setFocus();
        QTest::keyClick(child<QLineEdit>(w, "txtSubject"), Qt::Key_Escape);
        QCOMPARE(dialogs.questions.size(), asks ? 1 : 0);
        if (asks) {
            QCOMPARE(dialogs.questions.first().text,
                     QStringLiteral("邮件还没有发送。关闭窗口将放弃已写的邮件，确定要关闭吗？"));
            QCOMPARE(dialogs.questions.first().title, QStringLiteral("群发邮件"));
        }
        QCOMPARE(w.isVisible(), !closes);
        // After 否 all three parts must be as they were, whichever of them caused the question.
        if (!closes) {
            QCOMPARE(child<QLineEdit>(w, "txtSubject")->text(), subject);
            QCOMPARE(child<QPlainTextEdit>(w, "txtContent")->toPlainText(), content);
            QCOMPARE(child<QListWidget>(w, "lstAttachment")->count(), attachment ? 1 : 0);
        }
        QVERIFY(dialogs.messages.isEmpty());
        QVERIFY(dialogs.openedUrls.isEmpty());
    }

    // An end from outside (logout, shutdown) never asks about a written mail: the window closes,
    // the mail is kept as a draft, and the next group mail window offers it: 是 takes it back
    // into the window, 否 gives it up; either way it is offered once.
    void signalEndKeepsTheMailAsDraft_data() {
        QTest::addColumn<bool>("resume");
        QTest::newRow("是") << true;
        QTest::newRow("否") << false;
    }
    void signalEndKeepsTheMailAsDraft() {
        QFETCH(bool, resume);
        const QString draftFile = MailDraft::defaultPath();
        // A draft left by an earlier row or run would be offered as soon as this window is shown,
        // and would mix with the mail under test.
        QFile::remove(draftFile);
        ScriptedDialogs dialogs;
        // This answer is never to be used. If the shutdown asked, it would take the 是, and the
        // check for no questions further down would fail.
        dialogs.questionAnswers.enqueue(true); // would close the window without keeping anything
        {
            // The window is open from a handler of the program's main event loop.
            QEventLoop mainLoop;
            // The function passed in ends the main loop with code 0. It stands for the program's
            // own exit and may only take effect after the open mail window has been left.
            SignalShutdown shutdown([&mainLoop] { mainLoop.quit(); });
            FrmMailto w([] { return QStringList{QStringLiteral("a@example.com")}; });
            // Not a dialog result, so the later comparison fails if exec never returned.
            int result = -1;
            // Two timers build the nesting of the real program. The outer one runs in the main
            // loop and opens the window with exec. The inner one is set before exec blocks and so
            // fires inside the window's own loop, where it writes the mail and asks for the
            // shutdown.
            QTimer::singleShot(0, &w, [&] {
                QTimer::singleShot(0, &w, [&] {
                    compose(w, QStringLiteral("新品通知"), QStringLiteral("第一行\n第二行"), {textFile_});
                    shutdown.request();
                });
                result = w.exec();
            });
            // Exit code 1 tells this emergency end from the regular one with 0, so the comparison
            // on the next line fails when the shutdown has not ended the loop in time.
            QTimer::singleShot(20000, &mainLoop, [&] { mainLoop.exit(1); }); // a safety net
            QCOMPARE(mainLoop.exec(), 0);
            QCOMPARE(result, int(QDialog::Rejected));
            QVERIFY(dialogs.questions.isEmpty());
        }
        const auto kept = MailDraft::load(draftFile);
        QVERIFY(kept);
        QCOMPARE(kept->subject, QStringLiteral("新品通知"));
        QCOMPARE(kept->content, QStringLiteral("第一行\n第二行"));
        QCOMPARE(kept->attachments, QStringList{textFile_});

        // Removes the unused 是 from the first part, which would otherwise answer the question
        // about the draft in place of the row's value.
        dialogs.questionAnswers.clear();
        dialogs.questionAnswers.enqueue(resume);
        FrmMailto next([] { return QStringList(); });
        next.show();
        // The offer follows the showing of the window, possibly only once events are processed, so
        // the test waits for it.
        QTRY_COMPARE(dialogs.questions.size(), 1);
        QVERIFY(dialogs.questions.first().text.contains(QStringLiteral("新品通知")));
        QCOMPARE(dialogs.questions.first().title, QStringLiteral("群发邮件"));
        // The expected values come from the copy loaded earlier, because the draft file itself is
        // gone by now. After 否 all boxes must be empty.
        QCOMPARE(child<QLineEdit>(next, "txtSubject")->text(), resume ? kept->subject : QString());
        QCOMPARE(child<QPlainTextEdit>(next, "txtContent")->toPlainText(), resume ? kept->content : QString());
        QCOMPARE(child<QListWidget>(next, "lstAttachment")->count(), resume ? 1 : 0);
        // The file is removed after either answer; that is what keeps the draft from being offered
        // a second time.
        QVERIFY(!QFile::exists(draftFile));
        next.close();
    }

    // Tab walks subject, content, attachments, 发送, 取消; in the content Ctrl+Tab types a tab.
    void tabReachesEveryControl() {
        ScriptedDialogs dialogs;
        FrmMailto w([] { return QStringList(); });
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* content = child<QPlainTextEdit>(w, "txtContent");
        child<QLineEdit>(w, "txtSubject")->setFocus();
        // The names stand for the focus after each Tab, starting from the subject. The last entry
        // is the subject again, so the walk has to close its circle.
        const QStringList order{QStringLiteral("txtContent"), QStringLiteral("lstAttachment"),
                                QStringLiteral("cmdSend"), QStringLiteral("cmdCancel"),
                                QStringLiteral("txtSubject")};
        for (const QString& next : order) {
            // True in the second pass only, after the first Tab has reached the content. Typing a,
            // Ctrl+Tab and b there must leave the focus in place and give one tab character
            // between the letters.
            if (QApplication::focusWidget() == content) {
                QTest::keyClicks(content, QStringLiteral("a"));
                QTest::keyClick(content, Qt::Key_Tab, Qt::ControlModifier);
                QTest::keyClicks(content, QStringLiteral("b"));
                QCOMPARE(QApplication::focusWidget(), content);
                QCOMPARE(content->toPlainText(), QStringLiteral("a\tb"));
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), next);
        }
        // One step back from the subject must reach 取消, so the circle is closed in the other
        // direction too.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cmdCancel"));
        // Unchanged since the letters were typed, so the plain Tab that left the box put no
        // character into it.
        QCOMPARE(content->toPlainText(), QStringLiteral("a\tb"));
        QVERIFY(dialogs.questions.isEmpty());
    }

    // No usable address: nothing is sent, yet the page opens and the end is announced.
    void noRecipients() {
        SmtpServer server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        configureMail(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("/nonexistent/sendmail"));
        ScriptedDialogs dialogs;
        // Three kinds of unusable cell: a null string, a text without an @ and one made of spaces.
        // The window still closes as it does after a normal run.
        FrmMailto w([] {
            return QStringList{QString(), QStringLiteral("no address"), QStringLiteral("   ")};
        });
        w.show();
        compose(w, QStringLiteral("主题"), QStringLiteral("内容"), {});
        QTest::mouseClick(child<QPushButton>(w, "cmdSend"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 30000);
        QCOMPARE(dialogs.messageTexts(), QStringList{kDone});
        QCOMPARE(dialogs.openedUrls.size(), 1);
        QCOMPARE(server.messages().size(), 0);
    }

    void noHomePageNoLinkNoBrowser() {
        SmtpServer server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        configureMail(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("/nonexistent/sendmail"));
        // Has to come after configureMail, which has just saved the test home page under this key.
        Settings().SaveSetting(MailSettings::kHomePage, QString(), MailSettings::kGroup); // the default
        ScriptedDialogs dialogs;
        FrmMailto w([] { return QStringList{QStringLiteral("a@example.com")}; });
        w.show();
        compose(w, QStringLiteral("主题"), QStringLiteral("内容"), {});
        QTest::mouseClick(child<QPushButton>(w, "cmdSend"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 30000);
        QCOMPARE(dialogs.messageTexts(), QStringList{kDone});
        QVERIFY(dialogs.openedUrls.isEmpty());
        const QString text = child<QPlainTextEdit>(w, "txtContent")->toPlainText();
        // Without a home page the brackets disappear from the sentence together with the address.
        // The expected end has LF instead of CRLF because it is read back from the text box.
        QVERIFY2(
            text.endsWith(QStringLiteral("免责声明: 此邮件由 Velmora维摩通软件所发送,"
                                         "邮件发送者曾保证在遵守法律和尊重邮件接收者的前提下使用此工具软件,"
                                         "因此Velmora作者特此声明: 邮件内容与本软件无关。\n")),
            qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("http")));
        QCOMPARE(server.messages().size(), 1);
    }

    void footer() {
        // Pins the exact footer: five CRLF as distance from the mail text, 64 dashes, the sentence
        // with the address between spaces in brackets, and one CRLF at the end. The tests above
        // use Footer for their own expected values, so only a literal text can catch a change in
        // it.
        const QString f = GroupMail::Footer(QStringLiteral("http://h/"));
        QCOMPARE(f, QStringLiteral("\r\n\r\n\r\n\r\n\r\n") + QString(64, u'-') +
                        QStringLiteral("\r\n免责声明: 此邮件由 Velmora维摩通软件( http://h/ )所发送,"
                                       "邮件发送者曾保证在遵守法律和尊重邮件接收者的前提下使用此工具软件,"
                                       "因此Velmora作者特此声明: 邮件内容与本软件无关。\r\n"));
    }

    void recipientRule() {
        // Six cells give four recipients. An @ anywhere is enough, even alone; spaces and zero
        // characters are cut at the end only, so " x@y " keeps its leading space; a null string
        // and "abc" are dropped; equal addresses are kept and the order stays. QStringLiteral
        // takes its length from the literal, so the embedded zeros really are part of the cell.
        QCOMPARE(
            GroupMail::Recipients({QStringLiteral("@"), QStringLiteral(" x@y "), QStringLiteral("x@y\0\0  "),
                                   QString(), QStringLiteral("abc"), QStringLiteral("x@y")}),
            (QStringList{QStringLiteral("@"), QStringLiteral(" x@y"), QStringLiteral("x@y"),
                         QStringLiteral("x@y")}));
    }

    // The main window's menu item opens the group mail window modally over it; the mails go
    // to the e-mail column of the contact list's rows.
    void mainWindowMenu() {
        SmtpServer server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        configureMail(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("/nonexistent/sendmail"));
        Settings().SaveSetting(Settings::kViewRemind, QStringLiteral("Y"));
        QTemporaryDir tmp;
        const DataDir data(tmp.filePath(QStringLiteral("Data")));
        QVERIFY(QDir().mkpath(data.root()));
        // Makes one contact record of twelve fields with only the name at index 0 and the e-mail
        // address at index 6 filled in. The second contact has no address, which makes it the row
        // that must be skipped.
        const auto contact = [](const QString& name, const QString& email) {
            QStringList fields(12);
            fields[0] = name;
            fields[6] = email;
            return TestData::contactRecord(fields);
        };
        QVERIFY(TestData::writeFile(data.personFile(),
                                    contact(QStringLiteral("张三"), QStringLiteral("z@example.com")) +
                                        contact(QStringLiteral("李四"), QString()) +
                                        contact(QStringLiteral("王五"), QStringLiteral("w@example.com"))));
        ScriptedDialogs dialogs;
        FrmMain main(data);
        QVERIFY(main.Form_Load());
        QVERIFY(controls(main).mnuEmail->isEnabled());
        QString modalName;
        bool ownedModal = false;
        // The trigger call further down blocks while the mail window is open, so the work in that
        // window has to be scheduled beforehand and runs in the window's loop. If another window
        // or none is open, modalName stays empty and the comparison after the trigger fails.
        QTimer::singleShot(0, &main, [&] {
            auto* mail = qobject_cast<FrmMailto*>(QApplication::activeModalWidget());
            if (!mail)
                return;
            modalName = mail->objectName();
            ownedModal = mail->isModal() && mail->parentWidget() == &main;
            compose(*mail, QStringLiteral("通知"), QStringLiteral("内容"), {});
            QTest::mouseClick(child<QPushButton>(*mail, "cmdSend"), Qt::LeftButton);
        });
        // Ends whatever dialog is still open after a minute, so that trigger returns and the test
        // fails instead of hanging.
        QTimer::singleShot(60000, &main, [] {
            if (auto* stuck = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                stuck->reject();
        });
        controls(main).mnuEmail->trigger();
        QCOMPARE(modalName, QStringLiteral("frmMailto"));
        QVERIFY(ownedModal);
        // No waiting is needed here: trigger returns after the window has closed, and that happens
        // at the end of the run.
        QCOMPARE(dialogs.messageTexts(), QStringList{kDone});
        QCOMPARE(field(server.messages(), QStringLiteral("rcptTo")),
                 (QStringList{QStringLiteral("z@example.com"), QStringLiteral("w@example.com")}));
    }

    void mailServerWindowSaves() {
        configureMail(QString(), 25, QStringLiteral("/nonexistent/sendmail"));
        ScriptedDialogs dialogs;
        FrmMailServer w;
        QCOMPARE(w.objectName(), QStringLiteral("frmMailServer"));
        QCOMPARE(child<QLineEdit>(w, "txtPassword")->echoMode(), QLineEdit::Password);
        // Each input box must be the buddy of some label. The flag collects over all labels, and
        // the message names the box that has none.
        for (QLineEdit* box : w.findChildren<QLineEdit*>()) {
            bool labelled = false;
            for (QLabel* l : w.findChildren<QLabel*>())
                labelled = labelled || l->buddy() == box;
            QVERIFY2(labelled, qPrintable(box->objectName()));
        }
        child<QLineEdit>(w, "txtServer")->setText(QStringLiteral("smtp.example.com"));
        auto* security = child<QComboBox>(w, "comSecurity");
        // Choosing the entry in code is not a user's click, so the handler is called explicitly.
        // Index 1 is StartTls, as the saved value shows later, and choosing it puts 587 into the
        // port box.
        security->setCurrentIndex(1);
        w.comSecurity_Click();
        QCOMPARE(child<QLineEdit>(w, "txtPort")->text(), QStringLiteral("587"));
        child<QLineEdit>(w, "txtUser")->setText(QStringLiteral("boss"));
        child<QLineEdit>(w, "txtPassword")->setText(QStringLiteral("Unguessable-Secret-7"));

        // A sender is needed with a server; a wrong one is refused.
        QCOMPARE(child<QLineEdit>(w, "txtSender")->text(), kSender);
        // From here on every save but the last has exactly one wrong value: an empty sender, a
        // sender without an @, then port 0. Each attempt must add one message and leave the window
        // open for the next one.
        child<QLineEdit>(w, "txtSender")->clear();
        w.cmdSave_Click();
        QCOMPARE(dialogs.messageTexts(), QStringList{QStringLiteral("请输入发件人地址")});
        child<QLineEdit>(w, "txtSender")->setText(QStringLiteral("boss at example.com"));
        w.cmdSave_Click();
        QCOMPARE(dialogs.messageTexts().last(), QStringLiteral("发件人地址不正确，请重新输入"));
        child<QLineEdit>(w, "txtSender")->setText(QStringLiteral("boss@example.com"));
        child<QLineEdit>(w, "txtPort")->setText(QStringLiteral("0"));
        w.cmdSave_Click();
        QCOMPARE(dialogs.messageTexts().last(), QStringLiteral("端口必须是 1 到 65535 之间的数字"));
        child<QLineEdit>(w, "txtPort")->setText(QStringLiteral("587"));
        w.cmdSave_Click();
        // Still three messages, one per refused attempt, so the fourth save went through without
        // any.
        QCOMPARE(dialogs.messages.size(), 3);
        QCOMPARE(w.result(), int(QDialog::Accepted));

        const Settings settings;
        // Read through a new Settings object, so the values come from what was saved and not from
        // the window.
        const MailSettings saved = MailSettings::load(settings);
        QCOMPARE(saved.server, QStringLiteral("smtp.example.com"));
        QCOMPARE(saved.port, 587);
        QCOMPARE(saved.security, MailSettings::Security::StartTls);
        QCOMPARE(saved.user, QStringLiteral("boss"));
        QCOMPARE(saved.password, QStringLiteral("Unguessable-Secret-7"));
        QCOMPARE(saved.sender, QStringLiteral("boss@example.com"));
        // The settings file is searched as raw bytes: the password must not stand there in plain
        // text, although loading it has just given back the typed one.
        QFile ini(settings.fileName());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(!ini.readAll().contains("Unguessable-Secret-7"));

        // A second window has to show the saved values, which proves that the password survives
        // the way there and back.
        FrmMailServer again;
        QCOMPARE(child<QLineEdit>(again, "txtServer")->text(), QStringLiteral("smtp.example.com"));
        QCOMPARE(child<QComboBox>(again, "comSecurity")->currentIndex(), 1);
        QCOMPARE(child<QLineEdit>(again, "txtPassword")->text(), QStringLiteral("Unguessable-Secret-7"));
    }

    // The test mail goes to the sender with what is typed, saved or not.
    void mailServerWindowTestMail() {
        SmtpServer server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        configureMail(QString(), 25, QStringLiteral("/nonexistent/sendmail"));
        ScriptedDialogs dialogs;
        FrmMailServer w;
        // The saved settings have no server, so the test mail can only arrive if the window uses
        // the typed values.
        child<QLineEdit>(w, "txtServer")->setText(QStringLiteral("127.0.0.1"));
        child<QLineEdit>(w, "txtPort")->setText(QString::number(server.port()));
        child<QLineEdit>(w, "txtSender")->setText(QStringLiteral("me@example.com"));
        QTest::mouseClick(child<QPushButton>(w, "cmdTest"), Qt::LeftButton);
        // Checked straight after the click: the test mail is sent, and its result shown, before
        // the handler returns.
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].icon, Dialogs::Icon::Information);
        QVERIFY(dialogs.messages[0].text.contains(QStringLiteral("me@example.com")));
        const QJsonArray got = server.messages();
        QCOMPARE(field(got, QStringLiteral("rcptTo")), QStringList{QStringLiteral("me@example.com")});
        QCOMPARE(MailSettings::load(Settings()).server, QString()); // not saved by the test

        // The same input is tried again with the server gone, so the only difference is the
        // missing server. The failure is reported with its error number and the Stop icon.
        server.stop();
        QTest::mouseClick(child<QPushButton>(w, "cmdTest"), Qt::LeftButton);
        QCOMPARE(dialogs.messages.size(), 2);
        QCOMPARE(dialogs.messages[1].icon, Dialogs::Icon::Stop);
        QVERIFY(dialogs.messages[1].text.startsWith(QStringLiteral("测试邮件发送失败（错误 23）")));
    }
};

// The macro supplies the QApplication that the widgets need and runs the slots. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMailWindows)
#include "test_mail_windows.moc"
