#pragma once

#include "gui/WorkingDialog.h"
#include "mail/MailSettings.h"

#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

// Settings of the mail system used by group mail: the SMTP server with its port, security,
// log-on and the sender address. Without a server, mail goes through the local sendmail
// program. The password is stored sealed (SecretStore).
class FrmMailServer : public WorkingDialog {
    Q_OBJECT
public:
    explicit FrmMailServer(QWidget* parent = nullptr);

    void cmdTest_Click();
    void cmdSave_Click();
    void cmdCancel_Click();
    void comSecurity_Click();

private:
    // The settings as typed; nullopt (after telling the user) when something is wrong.
    std::optional<MailSettings> typedSettings(bool forTestMail);
    void setBusy(bool busy);

    MailSettings stored_;
    MailSettings::Security shownSecurity_ = MailSettings::Security::None;
    QLineEdit* txtServer_ = nullptr;
    QLineEdit* txtPort_ = nullptr;
    QComboBox* comSecurity_ = nullptr;
    QLineEdit* txtUser_ = nullptr;
    QLineEdit* txtPassword_ = nullptr;
    QLineEdit* txtSender_ = nullptr;
    QLineEdit* txtHomePage_ = nullptr;
    QPushButton* cmdTest_ = nullptr;
    QPushButton* cmdSave_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
};
