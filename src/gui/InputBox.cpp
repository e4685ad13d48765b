/*
 * Lays out a prompt, a line edit and two buttons, then sizes the dialog from its default text. The
 * children and the layout must exist before the measuring at the end of the constructor, which
 * reads their font, frame and margins. The caller runs the dialog and reads text() afterwards.
 */
#include "gui/InputBox.h"

#include "gui/WindowPlacement.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// A line edit draws its text this far inside its frame, and the cursor after the last character.
constexpr int kLineEditTextMargins = 2 * 2 + 2;

} // namespace

InputBox::InputBox(QWidget* parent, const QString& title, const QString& prompt, const QString& defaultText)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      prompt_(new QLabel(prompt, this)), edit_(new QLineEdit(defaultText, this)) {
    setObjectName(QStringLiteral("InputBox"));
    setWindowTitle(title);
    prompt_->setObjectName(QStringLiteral("lblPrompt"));
    prompt_->setWordWrap(true);
    // Plain text shows a prompt containing "<" or "&lt;" literally instead of reading it as
    // markup.
    prompt_->setTextFormat(Qt::PlainText);
    prompt_->setBuddy(edit_);
    edit_->setObjectName(QStringLiteral("txtInput"));
    // With everything selected, the first typed character replaces the default text.
    edit_->selectAll();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt_);
    layout->addWidget(edit_);
    layout->addWidget(buttons);

    const QRect area = WindowPlacement::availableArea(parent ? parent : this);
    const QMargins frame = WindowPlacement::frameMargins(this);
    const QMargins margins = layout->contentsMargins();
    // The text's width plus everything that surrounds it on both sides: inner margins, the edit's
    // frame and the layout's margins.
    const int wanted = edit_->fontMetrics().horizontalAdvance(defaultText) + kLineEditTextMargins +
                       2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit_) +
                       margins.left() + margins.right();
    // The window frame is taken off the screen's width because resize() sets the size without the
    // frame.
    const int width = widthFor(wanted, area.width() - frame.left() - frame.right());
    setMinimumWidth(width);
    // A wrapped prompt makes the height depend on the width; heightForWidth() gives no positive
    // value when the layout has no such dependency, and the size hint serves then.
    resize(width, heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height());
}

QString InputBox::text() const {
    return edit_->text();
}

int InputBox::widthFor(int wanted, int screenWidth) {
    wanted = std::max(kMinimumWidth, wanted);
    // The screen has the last word, even below the minimum: 120 wanted gives 400, but 320 on a
    // screen with 320.
    return screenWidth > 0 ? std::min(wanted, screenWidth) : wanted;
}
