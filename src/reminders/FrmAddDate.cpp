/*
 * Builds the modal window that adds one reminder and passes its contents to ReminderCommands. The
 * constructor creates and lays out the controls, then Form_Load fills the month and day boxes, so
 * these must exist first. A click on cmdSave sends the three texts to AddReminder, whose answer
 * decides whether the window closes. The checks and messages about the entry are made there, not
 * here.
 */
#include "reminders/FrmAddDate.h"

#include "gui/ByteWidthLimit.h"
#include "reminders/ReminderCommands.h"
#include "reminders/ReminderRecord.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QComboBox* makeCombo(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // Editable, so a month or day can be typed as well as picked. NoInsert keeps typed text out of
    // the drop-down list, and currentText still returns it.
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

} // namespace

FrmAddDate::FrmAddDate(ReminderCommands* reminders, QWidget* owner) : QDialog(owner), reminders_(reminders) {
    setObjectName(QStringLiteral("frmAddDate"));
    setWindowTitle(QStringLiteral("增加提醒日期"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);
    // The caller creates this window as a local variable, so Qt must not delete it on close.
    setAttribute(Qt::WA_DeleteOnClose, false);

    comMonth = makeCombo(this, "comMonth");
    comDate = makeCombo(this, "comDate");
    txtMemo = new QLineEdit(this);
    txtMemo->setObjectName(QStringLiteral("txtMemo"));
    txtMemo->setMaxLength(ReminderRecord::kMemoWidth);
    // The reminder file keeps 40 bytes of the description: 20 Chinese characters.
    txtMemo->setValidator(new ByteWidthLimit(ReminderRecord::kMemoWidth, txtMemo));
    cmdSave = new QPushButton(QStringLiteral("保存"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    // Without this, Enter pressed in a field of the dialog could trigger the save.
    cmdSave->setAutoDefault(false);

    QLabel* chosen = makeLabel(this, "lblDate", QStringLiteral("所选日期:"));
    chosen->setBuddy(comMonth);
    QLabel* month = makeLabel(this, "lblMonth", QStringLiteral("月"));
    QLabel* day = makeLabel(this, "lblDay", QStringLiteral("日"));
    day->setBuddy(comDate);
    QLabel* memo = makeLabel(this, "lblMemo", QStringLiteral("事件说明:"));
    memo->setBuddy(txtMemo);

    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(chosen);
    dateRow->addWidget(comMonth);
    dateRow->addWidget(month);
    dateRow->addWidget(comDate);
    dateRow->addWidget(day);
    dateRow->addStretch(1);

    auto* grid = new QGridLayout(this);
    grid->addLayout(dateRow, 0, 0, 1, 2);
    grid->addWidget(memo, 1, 0);
    grid->addWidget(txtMemo, 1, 1);
    grid->addWidget(cmdSave, 2, 0, 1, 2, Qt::AlignHCenter);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    txtMemo->setMinimumWidth(txtMemo->fontMetrics().horizontalAdvance(QString(24, u'中')));

    connect(cmdSave, &QPushButton::clicked, this, &FrmAddDate::cmdSave_Click);
    Form_Load();
}

// Offers two-digit texts, so 3 becomes "03" and 12 stays "12". The day list runs to 31 whatever
// the month.
void FrmAddDate::Form_Load() {
    for (int m = 1; m <= 12; ++m)
        comMonth->addItem(QStringLiteral("%1").arg(m, 2, 10, QChar(u'0')));
    for (int d = 1; d <= 31; ++d)
        comDate->addItem(QStringLiteral("%1").arg(d, 2, 10, QChar(u'0')));
    // Adding items to an empty box selects the first one. Index -1 clears that, so a box left
    // untouched gives an empty text, which AddReminder turns down.
    comMonth->setCurrentIndex(-1);
    comDate->setCurrentIndex(-1);
}

void FrmAddDate::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

// True means the window may close, not that a reminder was stored: AddReminder also returns true
// when the table is full.
void FrmAddDate::cmdSave_Click() {
    if (reminders_->AddReminder(comMonth->currentText(), comDate->currentText(), txtMemo->text()))
        accept();
}
