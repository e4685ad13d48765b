/*
 * A dialog that looks up postcodes, area codes and place names in the built-in table. The
 * constructor builds the controls and loads the table once; after that each search, by button or
 * Enter, runs through cmdSearch_Click, which passes the typed text to LookupDirectory and replaces
 * the whole result text. The table is not changed by searching.
 */
#include "directory/FrmZipCode.h"

#include "gui/AppLook.h"
#include "gui/Dialogs.h"
#include "gui/WindowPlacement.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

constexpr int kTwipsPerPixel = 15;
// Integer division drops the remainder: px(1100) is 73, not 73.3.
constexpr int px(int twips) {
    return twips / kTwipsPerPixel;
}

} // namespace

FrmZipCode::FrmZipCode(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmZipCode"));
    setWindowTitle(QStringLiteral("邮政编码及长途电话区号查询"));
    setFont(AppLook::songTi());

    promptLabel_ = new QLabel(QStringLiteral("请输入邮政编码或电话区号或地名"), this);
    promptLabel_->setObjectName(QStringLiteral("Label1"));
    placeBox_ = new QLineEdit(this);
    placeBox_->setObjectName(QStringLiteral("Text1"));
    promptLabel_->setBuddy(placeBox_);
    cmdSearch = new QPushButton(QStringLiteral("查询"), this);
    cmdSearch->setObjectName(QStringLiteral("cmdSearch"));
    // Enter in placeBox_ is handled by the event filter; the button must not also fire as default.
    cmdSearch->setAutoDefault(false);
    cmdSearch->setMinimumWidth(px(1100));

    // Scrolls, so that every matching row can be reached, even when the whole table is listed.
    resultBox_ = new QPlainTextEdit(this);
    resultBox_->setObjectName(QStringLiteral("Picture1"));
    resultBox_->setAccessibleName(QStringLiteral("Picture1"));
    resultBox_->setReadOnly(true);
    resultBox_->setLineWrapMode(QPlainTextEdit::NoWrap);
    resultBox_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(px(180), px(150), px(180), px(180));
    layout->setHorizontalSpacing(px(150));
    layout->setVerticalSpacing(px(90));
    layout->addWidget(promptLabel_, 0, 0, 1, 2);
    layout->addWidget(placeBox_, 1, 0);
    layout->addWidget(cmdSearch, 1, 1);
    layout->addWidget(resultBox_, 2, 0, 1, 2);
    // Spare height goes to the results and spare width to the input column, so the button keeps
    // its width when the dialog grows.
    layout->setRowStretch(2, 1);
    layout->setColumnStretch(0, 1);

    resize(px(6300), px(6900));

    placeBox_->installEventFilter(this);
    connect(cmdSearch, &QPushButton::clicked, this, &FrmZipCode::cmdSearch_Click);

    Form_Load();
}

// The dialog lives on the stack and exec() blocks until it is closed, so each call loads the table
// afresh and keeps nothing from the last search.
void FrmZipCode::showModal(QWidget* owner) {
    FrmZipCode window(owner);
    WindowPlacement::centreOnOwner(&window, owner);
    window.exec();
}

void FrmZipCode::Form_Load() {
    // If the resource cannot be opened the table stays empty, and a search then shows the header
    // line alone.
    table_ = DirectoryTable::load();
}

void FrmZipCode::cmdSearch_Click() {
    resultBox_->clear();
    const DirectoryLookupResult result = LookupDirectory(table_, placeBox_->text());
    // A plain number such as 1000 is refused for its length. The header replaces the old rows
    // before the message opens, so no earlier result stands behind it.
    if (result.refused) {
        resultBox_->setPlainText(headerLine());
        Dialogs::instance().message(this, directoryRefusalText(), Dialogs::Icon::Stop);
        return;
    }
    QString text = headerLine();
    // 24 characters a row is only an estimate to save reallocations; longer rows still fit, as the
    // string grows.
    text.reserve(text.size() + result.rows.size() * 24);
    for (const QString& row : result.rows) {
        // The break goes before each row, so the text ends without an empty line.
        text += u'\n';
        text += row;
    }
    resultBox_->setPlainText(text);
}

bool FrmZipCode::eventFilter(QObject* watched, QEvent* event) {
    if (watched == placeBox_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            cmdSearch->click();
            // Consumes the key, so neither the line edit nor the dialog handles Enter again after
            // the search.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
