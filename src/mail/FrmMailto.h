#pragma once

#include "gui/WorkingDialog.h"

#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class MailSession;

// The group mail window: one subject, content and list of attachments, sent as a separate
// mail to every address the recipient source gives (the e-mail field of every contact the
// contact list shows, in list order). The send runs one recipient per event-loop turn, so the
// window repaints and shows its progress while both buttons stay disabled.
class FrmMailto : public WorkingDialog {
    Q_OBJECT
public:
    // Returns the e-mail field of every contact the list shows, in list order.
    using RecipientSource = std::function<QStringList()>;

    explicit FrmMailto(RecipientSource emailCells, QWidget* parent = nullptr);
    ~FrmMailto() override;

    // Where the attachment dialog opens (the data folder's parent, as import and export do).
    void setAttachmentFolder(const QString& folder) { attachmentFolder_ = folder; }

    bool isSending() const { return isWorking(); }

    void lstAttachment_MouseUp(Qt::MouseButton button, const QPoint& globalPos);
    void mnuAddAttach_Click();
    void mnuDelAttach_Click();
    void cmdCancel_Click();
    void cmdSend_Click();

public slots:
    void reject() override;

    // Offers the draft kept when the program last ended without asking; called once the window
    // first shows.
    void offerDraft();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A subject, content or attachment the user would lose by closing.
    bool hasWrittenMail() const;
    // Closed by the program without asking: a written mail is kept as a draft.
    void keepDraft();
    void setSending(bool sending);
    void sendNext();
    void finishSending();
    // Tells the user why nothing can be sent and opens the mail server settings.
    void offerMailSettings(const QString& text);

    RecipientSource emailCells_;
    QLineEdit* txtSubject_ = nullptr;
    QPlainTextEdit* txtContent_ = nullptr;
    QListWidget* lstAttachment_ = nullptr;
    QPushButton* cmdSend_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QLabel* lblProgress_ = nullptr;
    QMenu* mnuAttach_ = nullptr;
    QAction* mnuAddAttach_ = nullptr;
    QAction* mnuDelAttach_ = nullptr;

    static constexpr int kMaxSystemFailures = 3;

    int systemFailures_ = 0;
    std::unique_ptr<MailSession> session_;
    QStringList recipients_;
    qsizetype next_ = 0;
    QString subject_;
    QString body_;
    QStringList attachments_;
    QString attachmentFolder_;
    QString draftPath_;
    bool draftOffered_ = false;
};
