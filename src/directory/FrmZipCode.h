#pragma once

#include "directory/DirectoryTable.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The postcode and area-code lookup window. Opened modally from the record panel's Command1.
class FrmZipCode : public QDialog {
    Q_OBJECT
public:
    explicit FrmZipCode(QWidget* owner = nullptr);

    // Opens the window modally, owned by and centred on owner, and returns when it is closed.
    static void showModal(QWidget* owner);

    // The first line of the output area.
    static QString headerLine() { return QStringLiteral("省份 城市   邮编 长途区号"); }

    QLineEdit* placeBox() const { return placeBox_; }
    QPlainTextEdit* resultBox() const { return resultBox_; }

public slots:
    void cmdSearch_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();

    QLabel* promptLabel_ = nullptr;
    QLineEdit* placeBox_ = nullptr;
    QPushButton* cmdSearch = nullptr;
    QPlainTextEdit* resultBox_ = nullptr;
    DirectoryTable table_;
};
