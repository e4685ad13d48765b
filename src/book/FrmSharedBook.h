#pragma once

#include "store/ServerAddress.h"
#include "gui/WorkingDialog.h"

#include <optional>

class QLabel;
class SharedBookLink;
class QLineEdit;
class QPushButton;

// "共享资料库设置": the PostgreSQL server whose book this desk uses at every start, or none for
// the data folder's own files. The password is stored sealed. A change takes effect at the
// next start.
class FrmSharedBook : public WorkingDialog {
    Q_OBJECT
public:
    // link: the desk's link to the server of the book it works on; nullptr for a folder's book.
    explicit FrmSharedBook(QWidget* parent = nullptr, SharedBookLink* link = nullptr);

    void cmdTest_Click();
    void cmdSave_Click();

private:
    // The address as typed (nullopt for no server); the message when it is not an address.
    struct Typed {
        std::optional<ServerAddress> address;
        QString error;
    };
    Typed typed() const;

    std::optional<ServerAddress> stored_;
    QLabel* lblState_ = nullptr;
    QLineEdit* txtServer_ = nullptr;
    QLineEdit* txtPort_ = nullptr;
    QLineEdit* txtDatabase_ = nullptr;
    QLineEdit* txtUser_ = nullptr;
    QLineEdit* txtPassword_ = nullptr;
    QPushButton* cmdTest_ = nullptr;
    QPushButton* cmdSave_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
};
