#pragma once

#include "gui/GuiLayer.h"

#include <QCloseEvent>
#include <QDialog>

// A dialog that must not close while it works (a mail on its way through a server): Esc, the
// close box and reject() do nothing until the work is over, so the connection is never cut
// off halfway by a window that went away.
class WorkingDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

    bool isWorking() const { return working_; }

public slots:
    void reject() override {
        if (!working_)
            QDialog::reject();
    }

protected:
    void setWorking(bool working) { working_ = working; }

    void closeEvent(QCloseEvent* event) override {
        if (working_) {
            event->ignore();
            return;
        }
        QDialog::closeEvent(event);
    }

private:
    bool working_ = false;
};
