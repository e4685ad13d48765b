/*
 * Writes one mail and sends it separately to each address of the contact list. cmdSend_Click
 * checks the input, opens a session, appends the footer and copies subject, body, attachments and
 * recipients into members; sendNext then handles one recipient per event-loop turn until
 * finishSending closes the session and the window. The working flag is set before the session
 * opens and blocks editing, cancelling and a second send, since events keep arriving meanwhile.
 * When the program shuts down, an unsent mail goes into a draft file, which the next window offers
 * to resume.
 */
#include "mail/FrmMailto.h"

#include "BuildConfig.h"
#include "core/Settings.h"
#include "core/TextUtil.h"
#include "gui/AppLook.h"
#include "gui/Dialogs.h"
#include "gui/SignalShutdown.h"
#include "gui/Twips.h"
#include "gui/WindowPlacement.h"
#include "mail/FrmMailServer.h"
#include "mail/GroupMail.h"
#include "mail/MailDraft.h"
#include "mail/MailSession.h"
#include "mail/MailSettings.h"
#include "mail/MapiSend.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <cstdio>

namespace {

// Loaded anew at each call, so a change made in the mail server dialog counts for the next send.
QString homePage() {
    return MailSettings::load(Settings()).homePage;
}

} // namespace

// The recipient source is only stored here. It is called once the session is open, so the mail
// goes to the contacts listed at that moment.
FrmMailto::FrmMailto(RecipientSource emailCells, QWidget* parent)
    : WorkingDialog(parent), emailCells_(std::move(emailCells)), draftPath_(MailDraft::defaultPath()) {
    setObjectName(QStringLiteral("frmMailto"));
    setWindowTitle(QStringLiteral("群发邮件"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // Closing hides the window and leaves the object alive.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFont(AppLook::songTi());
    // Positions are fixed numbers passed through tw and twRect, so moving one control means
    // checking its neighbours: the content ends at 720 + 2900 = 3620, above the list at 3760,
    // which ends at 5060 within the frame's 5280.
    setFixedSize(tw(7200), tw(6300));

    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(twRect(120, 60, 6960, 5280));

    auto* lblSubject = new QLabel(QStringLiteral("主题："), frame);
    lblSubject->setObjectName(QStringLiteral("Label1"));
    lblSubject->setGeometry(twRect(240, 300, 735, 255));
    txtSubject_ = new QLineEdit(frame);
    txtSubject_->setObjectName(QStringLiteral("txtSubject"));
    txtSubject_->setGeometry(twRect(1000, 255, 5760, 330));
    lblSubject->setBuddy(txtSubject_);

    auto* lblContent = new QLabel(QStringLiteral("内容："), frame);
    lblContent->setObjectName(QStringLiteral("Label2"));
    lblContent->setGeometry(twRect(240, 720, 735, 255));
    txtContent_ = new QPlainTextEdit(frame);
    txtContent_->setObjectName(QStringLiteral("txtContent"));
    txtContent_->setGeometry(twRect(1000, 720, 5760, 2900));
    // Tab goes on to the attachments and the buttons; Ctrl+Tab types a tab.
    txtContent_->setTabChangesFocus(true);
    // Needed for Ctrl+Tab, which eventFilter turns into a tab character.
    txtContent_->installEventFilter(this);
    lblContent->setBuddy(txtContent_);

    auto* lblAttachment = new QLabel(QStringLiteral("附件："), frame);
    lblAttachment->setObjectName(QStringLiteral("Label3"));
    lblAttachment->setGeometry(twRect(240, 3780, 735, 255));
    lstAttachment_ = new QListWidget(frame);
    lstAttachment_->setObjectName(QStringLiteral("lstAttachment"));
    lstAttachment_->setGeometry(twRect(1000, 3760, 5760, 1300));
    lstAttachment_->setToolTip(QStringLiteral("单击右键增加或删除附件"));
    // With this policy a right click reaches the list as ordinary mouse events instead of a
    // context menu request; eventFilter opens the menu from them.
    lstAttachment_->setContextMenuPolicy(Qt::PreventContextMenu);
    // Mouse events of a scrolling widget arrive at its viewport, so a filter on the list itself
    // would miss them.
    lstAttachment_->viewport()->installEventFilter(this);
    lblAttachment->setBuddy(lstAttachment_);

    lblProgress_ = new QLabel(this);
    lblProgress_->setObjectName(QStringLiteral("lblProgress"));
    lblProgress_->setAccessibleName(QStringLiteral("lblProgress"));
    lblProgress_->setGeometry(twRect(120, 5490, 4300, 330));

    cmdSend_ = new QPushButton(QStringLiteral("发送"), this);
    cmdSend_->setObjectName(QStringLiteral("cmdSend"));
    cmdSend_->setGeometry(twRect(4680, 5460, 1095, 375));
    // Otherwise Enter in the subject field would press this button and start the send.
    cmdSend_->setAutoDefault(false);
    cmdCancel_ = new QPushButton(QStringLiteral("取消"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setGeometry(twRect(5985, 5460, 1095, 375));
    cmdCancel_->setAutoDefault(false);

    mnuAttach_ = new QMenu(this);
    mnuAttach_->setObjectName(QStringLiteral("mnuAttach"));
    mnuAddAttach_ = mnuAttach_->addAction(QStringLiteral("增加附件"));
    mnuAddAttach_->setObjectName(QStringLiteral("mnuAddAttach"));
    mnuDelAttach_ = mnuAttach_->addAction(QStringLiteral("删除附件"));
    mnuDelAttach_->setObjectName(QStringLiteral("mnuDelAttach"));

    connect(mnuAddAttach_, &QAction::triggered, this, &FrmMailto::mnuAddAttach_Click);
    connect(mnuDelAttach_, &QAction::triggered, this, &FrmMailto::mnuDelAttach_Click);
    connect(cmdSend_, &QPushButton::clicked, this, &FrmMailto::cmdSend_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &FrmMailto::cmdCancel_Click);

    WindowPlacement::centreOnOwner(this, parent);
}

// Defined here because the header only forward-declares MailSession, and the unique_ptr needs the
// complete type to delete it.
FrmMailto::~FrmMailto() = default;

// Handles Ctrl+Tab in the content and mouse releases on the attachment list. The key is consumed;
// the release is passed on, so the list still does its own selection.
bool FrmMailto::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtContent_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
            if (!txtContent_->isReadOnly())
                txtContent_->insertPlainText(QStringLiteral("\t"));
            // Consumed during sending too, when nothing is inserted, so the key has no other
            // effect then.
            return true;
        }
    }
    if (watched == lstAttachment_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        lstAttachment_MouseUp(mouse->button(), mouse->globalPosition().toPoint());
    }
    return QDialog::eventFilter(watched, event);
}

void FrmMailto::lstAttachment_MouseUp(Qt::MouseButton button, const QPoint& globalPos) {
    // The attachments are fixed once sending has begun.
    if (button == Qt::RightButton && !isWorking())
        mnuAttach_->popup(globalPos);
}

void FrmMailto::mnuAddAttach_Click() {
    if (isWorking())
        return;
    static const QList<Dialogs::FileFilter> filters{
        {QStringLiteral("所有文件 (*.*)"), QStringLiteral("*.*")},
        {QStringLiteral("Word文件 (*.doc)"), QStringLiteral("*.doc")},
        {QStringLiteral("Excel (*.xls)"), QStringLiteral("*.xls")},
        {QStringLiteral("PowerPoint文件(*.ppt)"), QStringLiteral("*.ppt")},
        {QStringLiteral("文本文件 (*.txt)"), QStringLiteral("*.txt")},
        {QStringLiteral("HTML文件 (*.htm)"), QStringLiteral("*.htm")},
        {QStringLiteral("JPG图像文件 (*.jpg)"), QStringLiteral("*.jpg")},
        {QStringLiteral("GIF图像文件 (*.gif)"), QStringLiteral("*.gif")},
    };
    const QString chosen = Dialogs::instance().openFile(
        this, QStringLiteral("Please select a file"), filters,
        attachmentFolder_.isEmpty() ? QCoreApplication::applicationDirPath() + u'/' : attachmentFolder_);
    // An empty path, or one of blanks only, adds nothing. Just the path is stored; the file itself
    // is first opened when the user sends.
    const QString path = TextUtil::TrimTrailing(chosen);
    if (path.isEmpty())
        return;
    lstAttachment_->addItem(path);
}

void FrmMailto::mnuDelAttach_Click() {
    if (isWorking())
        return;
    const int row = lstAttachment_->currentRow();
    // A row can stay current after its selection is gone, so both are checked before anything is
    // removed.
    if (row < 0 || !lstAttachment_->item(row)->isSelected())
        return;
    // takeItem hands the item over to the caller, which has to delete it.
    delete lstAttachment_->takeItem(row);
}

// Goes straight to QDialog::reject and so skips the question asked in reject below. finishSending
// relies on that to close the window after the last mail.
void FrmMailto::cmdCancel_Click() {
    if (isWorking())
        return;
    QDialog::reject();
}

bool FrmMailto::hasWrittenMail() const {
    return !txtSubject_->text().isEmpty() || !txtContent_->toPlainText().isEmpty() ||
           lstAttachment_->count() > 0;
}

// Decides between three cases: a shutdown keeps the draft and closes, a written mail needs the
// user's consent, and an empty window just closes.
void FrmMailto::reject() {
    // An end from outside: nobody would answer, so the mail is kept instead of asked about.
    if (!isWorking() && SignalShutdown::underway()) {
        keepDraft();
        WorkingDialog::reject();
        return;
    }
    // Esc and the close box: a written mail is not dropped without asking.
    if (!isWorking() && hasWrittenMail() &&
        !Dialogs::instance().question(
            this, QStringLiteral("邮件还没有发送。关闭窗口将放弃已写的邮件，确定要关闭吗？"), windowTitle()))
        return;
    // While a send is running neither branch above applies, and the base class decides.
    WorkingDialog::reject();
}

// A spontaneous event comes from the window system, such as the close box, and goes to the base
// class. One that is not spontaneous comes from a close() call in the program.
void FrmMailto::closeEvent(QCloseEvent* event) {
    if (!isWorking() && !event->spontaneous()) {
        // Closed by the program itself (the main window shutting down): nothing to ask.
        if (SignalShutdown::underway())
            keepDraft();
        // Calls the QDialog version, because the override in this class could ask a question.
        QDialog::reject();
        event->accept();
        return;
    }
    WorkingDialog::closeEvent(event);
}

void FrmMailto::keepDraft() {
    if (!hasWrittenMail())
        return;
    MailDraft draft{txtSubject_->text(), txtContent_->toPlainText(), {}};
    for (int i = 0; i < lstAttachment_->count(); ++i)
        draft.attachments << lstAttachment_->item(i)->text();
    // The program is ending, so a failure goes to stderr instead of a dialog that would wait for
    // an answer.
    if (!draft.save(draftPath_))
        std::fprintf(stderr, "velmora: %s\n",
                     qPrintable(QStringLiteral("无法写入文件：%1，已写的群发邮件没有保存").arg(draftPath_)));
}

// Runs at every show; the flag limits the offer to one per window object.
void FrmMailto::showEvent(QShowEvent* event) {
    WorkingDialog::showEvent(event);
    if (!draftOffered_) {
        draftOffered_ = true;
        // Once the window is on screen, so that the question stands over it.
        QMetaObject::invokeMethod(this, &FrmMailto::offerDraft, Qt::QueuedConnection);
    }
}

void FrmMailto::offerDraft() {
    if (!isVisible())
        return; // closed before the offer came (a draft it kept itself is for the next window)
    // Having no usable draft is the normal case and passes without a message.
    const auto draft = MailDraft::load(draftPath_);
    if (!draft)
        return;
    QString text = QStringLiteral("上次程序结束时，一封没有发送的群发邮件保存成了草稿");
    if (!draft->subject.isEmpty())
        text += QStringLiteral("（主题：%1）").arg(draft->subject);
    text += QStringLiteral("。\n要继续编辑这封邮件吗？选“否”将放弃这份草稿。");
    const bool resume = Dialogs::instance().question(this, text, windowTitle());
    // Offered once: taken into the window or given up, it is not kept twice.
    MailDraft::remove(draftPath_);
    if (!resume)
        return;
    txtSubject_->setText(draft->subject);
    txtContent_->setPlainText(draft->content);
    // The draft replaces the window's content as a whole, including attachments already listed.
    lstAttachment_->clear();
    lstAttachment_->addItems(draft->attachments);
}

void FrmMailto::setSending(bool sending) {
    setWorking(sending);
    cmdSend_->setEnabled(!sending);
    cmdCancel_->setEnabled(!sending);
    txtSubject_->setReadOnly(sending);
    txtContent_->setReadOnly(sending);
    // A menu opened before the send would otherwise stay on screen with entries that no longer do
    // anything.
    if (sending)
        mnuAttach_->hide();
}

// Both dialogs are modal. The send is not repeated after the settings close; the user presses the
// send button again.
void FrmMailto::offerMailSettings(const QString& text) {
    Dialogs::instance().message(this, text, Dialogs::Icon::Stop, QStringLiteral("邮件群发"));
    FrmMailServer settings(this);
    settings.exec();
}

// Everything that can be refused is checked first, so until the session is open the mail text is
// untouched and the user can correct it and retry. After that the footer is added and the work
// passes to sendNext.
void FrmMailto::cmdSend_Click() {
    if (isWorking())
        return;
    if (txtSubject_->text().isEmpty()) {
        Dialogs::instance().message(this, QStringLiteral("请输入邮件标题"), Dialogs::Icon::Stop);
        return;
    }
    if (txtContent_->toPlainText().isEmpty()) {
        Dialogs::instance().message(this, QStringLiteral("请输入邮件的内容"), Dialogs::Icon::Stop);
        return;
    }

    // An attachment that cannot be read would fail every mail: the user hears it once, by name.
    for (int i = 0; i < lstAttachment_->count(); ++i) {
        const QString path = lstAttachment_->item(i)->text();
        QFile file(path);
        // Opening the file is the test for readability; it is closed again at the end of each
        // round. Folders are refused by a check of their own.
        if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
            Dialogs::instance().message(this, QStringLiteral("无法读取附件“%1”，邮件没有发送。").arg(path),
                                        Dialogs::Icon::Stop);
            return;
        }
    }

    // The mail system is checked once, before anything is sent: without one, or when the
    // server cannot be reached, the user hears it once instead of once per customer.
    setSending(true);
    lblProgress_->setText(QStringLiteral("正在连接邮件系统……"));
    // A member rather than a local, because the session has to outlive this handler and serve all
    // the later turns.
    session_ = std::make_unique<MailSession>(MailSettings::load(Settings()));
    // Lets the window repaint during slow mail calls. This can re-enter the handlers, which is why
    // the working flag is already set.
    session_->setIdleCallback([] { QCoreApplication::processEvents(); });
    // Asked before open, because the session is gone by the time the failure text is chosen.
    const MailSettings::Transport transport = session_->transport();
    const int opened = session_->open();
    if (opened != Mapi::SUCCESS_SUCCESS) {
        // Copied before the reset destroys the session that supplies it.
        const QString detail = session_->lastError();
        session_.reset();
        lblProgress_->clear();
        setSending(false);
        QString text;
        if (transport == MailSettings::Transport::None)
            text = QStringLiteral("没有找到可以发送邮件的邮件系统，邮件没有发送。\r\n"
                                  "请设置发送邮件的服务器（SMTP），或者安装 sendmail 程序（例如 msmtp）。");
        else if (opened == Mapi::MAPI_E_LOGON_FAILURE)
            text = QStringLiteral("邮件服务器拒绝登录，邮件没有发送。请检查用户名和密码。\r\n\r\n") + detail;
        else
            text = QStringLiteral("无法连接邮件系统，邮件没有发送。\r\n\r\n") + detail;
        offerMailSettings(text);
        return;
    }

    const QString page = homePage();
    if (!page.isEmpty())
        Dialogs::instance().openUrl(QUrl(page + QStringLiteral("index1.htm")));

    // The editor's text uses LF, and the whole body is converted to CR LF further down. A CR left
    // in the footer would end up there as CR CR LF.
    QString footer = GroupMail::Footer(page);
    footer.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QTextCursor cursor = txtContent_->textCursor();
    // The footer belongs after the text wherever the caret was. A cursor can insert although the
    // editor is read-only by now.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(footer);
    txtContent_->setTextCursor(cursor);

    // Subject, body and attachments are copied once, so every recipient gets the same mail.
    subject_ = txtSubject_->text();
    body_ = txtContent_->toPlainText();
    body_.replace(u'\n', QStringLiteral("\r\n"));
    attachments_.clear();
    for (int i = 0; i < lstAttachment_->count(); ++i)
        attachments_ << lstAttachment_->item(i)->text();
    // Calling an empty std::function would throw, so a missing source counts as an empty list.
    // With no recipients the first turn goes directly to finishSending.
    recipients_ = GroupMail::Recipients(emailCells_ ? emailCells_() : QStringList());
    next_ = 0;
    systemFailures_ = 0;
    QTimer::singleShot(0, this, &FrmMailto::sendNext);
}

// Sends to one recipient and queues itself again. Three recipients take four turns: three mails,
// and a last one that finds the list used up and finishes.
void FrmMailto::sendNext() {
    if (next_ >= recipients_.size()) {
        finishSending();
        return;
    }
    const QString address = recipients_.at(next_);
    // Advanced before sending, so next_ is the number of the current mail for the progress text
    // and also the count of addresses already taken.
    ++next_;
    lblProgress_->setText(QStringLiteral("正在发送 %1 / %2").arg(next_).arg(recipients_.size()));
    // Painted at once, because the send that follows may hold up the event loop.
    lblProgress_->repaint();
    const int result = session_->send(subject_, body_, address, attachments_);
    if (result != Mapi::SUCCESS_SUCCESS)
        Dialogs::instance().message(this,
                                    QStringLiteral("Error sending message. Message has not been sent.\r\r"
                                                   "MAPISendMessage returned with error ") +
                                        QString::number(result),
                                    Dialogs::Icon::Stop, QStringLiteral("Send Mail"));

    // A refused recipient concerns that customer only. Failures of the mail system itself
    // (connection lost, sendmail failing) would repeat for every customer: after a few in a
    // row the rest is not tried, and the user is told once how many mails were left.
    const bool refusal = result == Mapi::MAPI_E_UNKNOWN_RECIPIENT || result == Mapi::MAPI_E_INVALID_RECIPS;
    // Counts failures in a row: failure, failure, refusal, failure gives 1, 2, 0, 1, and sending
    // goes on.
    systemFailures_ = result == Mapi::SUCCESS_SUCCESS || refusal ? 0 : systemFailures_ + 1;
    // If the first three of ten mails fail, next_ is 3 and 7 are reported as left. If the third
    // failure falls on the last address, nothing is left and this message is skipped.
    if (systemFailures_ >= kMaxSystemFailures && next_ < recipients_.size()) {
        const qsizetype left = recipients_.size() - next_;
        // Moving to the end makes the next turn finish in the usual way.
        next_ = recipients_.size();
        Dialogs::instance().message(
            this,
            QStringLiteral("连续 %1 封邮件发送失败，邮件系统可能出现了故障。其余 %2 封邮件没有发送。")
                .arg(kMaxSystemFailures)
                .arg(left),
            Dialogs::Icon::Stop, QStringLiteral("邮件群发"));
    }
    // Tied to this window, so the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, &FrmMailto::sendNext);
}

void FrmMailto::finishSending() {
    session_->close();
    session_.reset();
    lblProgress_->clear();
    Dialogs::instance().message(this, QStringLiteral("邮件发送完毕"), Dialogs::Icon::Information,
                                QStringLiteral("邮件群发"));
    // Has to be cleared before cmdCancel_Click, which returns without closing while the window is
    // working.
    setWorking(false);
    cmdCancel_->setEnabled(true);
    cmdCancel_Click();
}
