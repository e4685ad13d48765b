#pragma once

#include "store/ContactRecord.h"

#include <QFrame>
#include <QStringList>
#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

// The record panel of the main window: twelve labelled boxes showing one contact, with the
// buttons that act on it. Read-only while browsing; Add, Modify and Find unlock it.
class RecordPanel : public QFrame {
    Q_OBJECT
public:
    explicit RecordPanel(QWidget* parent = nullptr);
    ~RecordPanel() override;

    QLineEdit* box(int field) const { return boxes_[field]; }
    QLabel* label(int field) const { return labels_[field]; }
    // What the panel calls the box of a field in messages: its label without the colon ("姓 名").
    QString boxName(int field) const;
    QLineEdit* nameBox() const { return boxes_[kName]; }

    QPushButton* cmdSave = nullptr;
    QPushButton* cmdSearch = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* directoryButton = nullptr;
    QPushButton* cmdDialPhone = nullptr;
    QPushButton* cmdDialCellPhone = nullptr;
    QPushButton* cmdDialFax = nullptr;
    QPushButton* cmdDialHomePhone = nullptr;

    // Empties the twelve boxes in the order name, company, web site, department, job title,
    // postcode, phone, fax, mobile, address, e-mail, home phone.
    void ClearPanel();
    // Hides Save and Cancel; the boxes become read-only with the locked background.
    void LockPanel();
    // Shows Save and Cancel; the boxes become editable with the window background.
    void UnlockPanel();
    bool isLocked() const { return locked_; }

    // Shows twelve texts (field order) as they are.
    void setTexts(const QStringList& cells);
    // The twelve box texts, untrimmed, in field order.
    QStringList texts() const;
    // The name box's text trimmed of blanks: the key of a customer's history and reminders.
    QString shownName() const;
    // The twelve box texts trimmed of leading and trailing blanks.
    ContactRecord trimmedTexts() const;

    static const std::array<const char*, kContactFieldCount> kBoxNames;

signals:
    // While the panel is still whole: its boxes lose the focus later, as they are destroyed.
    void destroying();

private:
    std::array<QLineEdit*, kContactFieldCount> boxes_{};
    std::array<QLabel*, kContactFieldCount> labels_{};
    bool locked_ = false;
};
