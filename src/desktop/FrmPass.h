#pragma once

#include "desktop/PasswordStore.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// The password window: checks the password before the main window is shown, and changes it.
// It knows nothing of the main window; whoever opens it connects showMainWindow().
class FrmPass : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Checking, Changing };

    explicit FrmPass(QWidget* parent = nullptr);

    Mode mode() const { return mode_; }
    // True once the password was accepted and the main window asked for.
    bool mainWindowShown() const { return mainWindowShown_; }

    QLabel* initialPasswordLabel = nullptr;
    QLineEdit* passwordBox = nullptr;
    QLabel* oldPasswordLabel = nullptr;
    QLineEdit* newPasswordBox = nullptr;
    QLabel* newPasswordLabel = nullptr;
    QLineEdit* repeatPasswordBox = nullptr;
    QLabel* repeatPasswordLabel = nullptr;
    QPushButton* changeButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* confirmButton = nullptr;

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();

signals:
    // The password is right: set the main window's state to normal and show it (loading it
    // first when needed). Emitted before this window closes.
    void showMainWindow();
    // The window is closing; mainWindowShown tells whether the password was accepted.
    void closing(bool mainWindowShown);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    void buildControls();

    PasswordStore store_;
    Mode mode_ = Mode::Checking;
    bool mainWindowShown_ = false;
    bool closingSent_ = false;
};
