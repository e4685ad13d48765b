#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class ReminderCommands;

// The add-reminder window: a month and a day, picked or typed, and a description.
class FrmAddDate : public QDialog {
    Q_OBJECT
public:
    FrmAddDate(ReminderCommands* reminders, QWidget* owner);

    QComboBox* comMonth = nullptr;
    QComboBox* comDate = nullptr;
    QLineEdit* txtMemo = nullptr;
    QPushButton* cmdSave = nullptr;

    void cmdSave_Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Form_Load();

    ReminderCommands* reminders_;
};
