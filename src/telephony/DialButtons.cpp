#include "telephony/DialButtons.h"

#include "gui/Dialogs.h"
#include "core/Cp936.h"
#include "contacts/RecordPanel.h"
#include "telephony/DialString.h"
#include "telephony/LineManager.h"
#include "telephony/Telephony.h"
#include "telephony/TelephonyService.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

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
}

void DialButtons::ResetDialButtons() {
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

void DialButtons::click(int which) {
    QPushButton* button = buttons_[static_cast<size_t>(which)].button;
    std::optional<int> line = telephony_.ChosenLine();
    if (line && (*line < 0 || *line >= LineManager::kSlotCount))
        line.reset(); // only devices 0 to 3 have a slot
    if (button->text() != dialCaption()) {
        // Cancel: the drop timer hangs up 300 ms later; the other buttons wait for the idle call.
        if (line)
            telephony_.lines().slot(*line).timDropCall->start();
        button->setText(dialCaption());
        return;
    }
    const auto startDialling = [this, button] {
        for (const Button& b : buttons_)
            if (b.button != button)
                b.button->setEnabled(false);
        button->setText(cancelCaption());
    };
    startDialling();
    if (line)
        telephony_.lines().DropCall(*line);
    // The idle call the drop causes is handled here, before the new call is placed.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // That idle call ended the dropped call, not this one: its reset must not leave this call
    // without its cancel button and the other buttons free to dial over it.
    startDialling();

    const std::optional<DialString> dial =
        BuildDialString(buttons_[static_cast<size_t>(which)].box->text(), telephony_.IpPrefix());
    if (!dial) {
        Dialogs::instance().message(window_, wrongNumberText(), Dialogs::Icon::Stop);
        return;
    }
    PlaceCall(line, dial->dial);
    telephony_.AppendCallEntry(QStringLiteral("B-") + dial->number);
}

void DialButtons::PlaceCall(std::optional<int> slot, const QString& dialString) {
    if (!slot || telephony_.lines().slot(*slot).hLine == 0 || !telephony_.lines().placesCalls(*slot)) {
        Dialogs::instance().message(window_, noVoiceLineText(), Dialogs::Icon::Stop);
        return;
    }
    if (dialString.isEmpty())
        return;
    LineManager::LineSlot& s = telephony_.lines().slot(*slot);
    telephony_.service().lineMakeCall(s.hLine, &s.hCall, Cp936::encode(dialString), 0, nullptr);
}
