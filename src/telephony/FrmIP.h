#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// "Velmora 设置IP拨号": edits the IP-telephony prefix. Whichever way the window closes, the
// box's text (trimmed) becomes the prefix in force; "保存" also stores it.
class FrmIP : public QDialog {
    Q_OBJECT
public:
    explicit FrmIP(QWidget* parent = nullptr);

    QLineEdit* prefixBox() const { return prefixBox_; }
    // The box's text trimmed of blanks at both ends.
    QString prefix() const;

    void cmdSave_Click();
    void done(int result) override;

signals:
    // Sent as the window closes, by "保存" or by its close box.
    void prefixInForce(const QString& prefix);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Form_Load();

    QLineEdit* prefixBox_;
    QPushButton* cmdSave_;
    bool closing_ = false;
};
