#include "telephony/DialButtons.h"

#include "contacts/RecordPanel.h"
#include "gui/Dialogs.h"
#include "telephony/DialString.h"
#include "telephony/LineManager.h"
#include "telephony/Telephony.h"

#include <QLineEdit>
#include <QPushButton>

DialButtons::DialButtons(Telephony& telephony, RecordPanel& panel, QWidget* window)
    : QObject(window), telephony_(telephony),
      window_(window), buttons_{{{panel.cmdDialPhone, panel.box(kPhone)},
                                 {panel.cmdDialCellPhone, panel.box(kCellPhone)},
                                 {panel.cmdDialFax, panel.box(kFax)},
                                 {panel.cmdDialHomePhone, panel.box(kHomePhone)}}} {
    setObjectName(QStringLiteral("dialButtons"));
    connect(panel.cmdDialPhone, &QPushButton::clicked, this, &DialButtons::cmdDialPhone_Click);
    connect(panel.cmdDialCellPhone, &QPushButton::clicked, this, &DialButtons::cmdDialCellPhone_Click);
    connect(panel.cmdDialFax, &QPushButton::clicked, this, &DialButtons::cmdDialFax_Click);
    connect(panel.cmdDialHomePhone, &QPushButton::clicked, this, &DialButtons::cmdDialHomePhone_Click);
    connect(&telephony_, &Telephony::resetDialButtons, this, &DialButtons::ResetDialButtons);
    // Queued: the new call is placed from the event loop, not from inside the service's
    // notification of the old call's end.
    connect(&telephony_, &Telephony::lineIdle, this, &DialButtons::lineIdle, Qt::QueuedConnection);
}

void DialButtons::ResetDialButtons() {
    state_ = DialState::Idle;
    dialling_ = -1;
    for (const Button& b : buttons_) {
        b.button->setEnabled(true);
        b.button->setText(dialCaption());
    }
}

void DialButtons::cmdDialPhone_Click() {
    click(0);
}

void DialButtons::cmdDialCellPhone_Click() {
    click(1);
}

void DialButtons::cmdDialFax_Click() {
    click(2);
}

void DialButtons::cmdDialHomePhone_Click() {
    click(3);
}

void DialButtons::startDialling(int which) {
    state_ = DialState::Dialling;
    dialling_ = which;
    for (int i = 0; i < static_cast<int>(buttons_.size()); ++i)
        if (i != which)
            buttons_[static_cast<size_t>(i)].button->setEnabled(false);
    buttons_[static_cast<size_t>(which)].button->setText(cancelCaption());
}

void DialButtons::click(int which) {
    std::optional<int> line = telephony_.ChosenLine();
    if (line && (*line < 0 || *line >= LineManager::kSlotCount))
        line.reset(); // only devices 0 to 3 have a slot
    // Whatever this click does, a call still waiting for the line is not placed any more.
    waiting_.reset();
    if (state_ == DialState::Dialling && dialling_ == which) {
        // Cancel: the drop timer hangs up 300 ms later; the other buttons wait for the idle call.
        if (line)
            telephony_.cancelDial(*line);
        state_ = DialState::Idle;
        dialling_ = -1;
        buttons_[static_cast<size_t>(which)].button->setText(dialCaption());
        return;
    }
    startDialling(which);
    const QString number = buttons_[static_cast<size_t>(which)].box->text();
    if (line && telephony_.dropCall(*line)) {
        waiting_ = WaitingCall{which, *line, number};
        return;
    }
    dial(line, number);
}

void DialButtons::lineIdle(int line) {
    if (!waiting_ || waiting_->line != line)
        return;
    const WaitingCall call = *waiting_;
    waiting_.reset();
    // That idle call ended the dropped call, not this one: its reset must not leave this call
    // without its cancel button and the other buttons free to dial over it.
    startDialling(call.which);
    dial(call.line, call.number);
}

void DialButtons::dial(std::optional<int> line, const QString& number) {
    const std::optional<DialString> dial = BuildDialString(number, telephony_.ipPrefix());
    // Only the end of a call puts the buttons back at rest: a dial that places none does it
    // itself, or the other three would stay disabled for good (always so without a line).
    if (!dial) {
        ResetDialButtons();
        Dialogs::instance().message(window_, wrongNumberText(), Dialogs::Icon::Stop);
        return;
    }
    const bool placed = PlaceCall(line, dial->dial);
    telephony_.AppendCallEntry(QStringLiteral("B-") + dial->number);
    if (!placed)
        ResetDialButtons();
}

bool DialButtons::PlaceCall(std::optional<int> slot, const QString& dialString) {
    bool placed = false;
    if (!slot || !telephony_.placeCall(*slot, dialString, &placed))
        Dialogs::instance().message(window_, noVoiceLineText(), Dialogs::Icon::Stop);
    return placed;
}
