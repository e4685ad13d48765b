#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <optional>

class QLineEdit;
class QPushButton;
class QWidget;
class RecordPanel;
class Telephony;

// The four dial buttons beside the record panel's number boxes. A click at rest dials the box's
// number on the chosen line (the IP prefix in front of long-distance numbers); while a call is
// being dialled the same button, captioned "取 消", hangs it up and the other three wait for
// the call to end. A call still on the line is dropped first, and the new one placed once the
// line reports it idle.
class DialButtons : public QObject {
    Q_OBJECT
public:
    DialButtons(Telephony& telephony, RecordPanel& panel, QWidget* window);

    static QString dialCaption() { return QStringLiteral("拨 号"); }
    static QString cancelCaption() { return QStringLiteral("取 消"); }
    static QString wrongNumberText() { return QStringLiteral("电话号码错误"); }
    static QString noVoiceLineText() { return QStringLiteral("请选择支持语音的线路"); }

    // Every idle call: all four enabled and captioned "拨 号".
    void ResetDialButtons();

    void cmdDialPhone_Click();
    void cmdDialCellPhone_Click();
    void cmdDialFax_Click();
    void cmdDialHomePhone_Click();

    // Places a call with the dial string on the slot; tells the user when the slot has no open
    // line. The dial string is never shown or logged: it holds the private IP prefix. True when
    // a call was placed, whose end then puts the buttons back at rest.
    bool PlaceCall(std::optional<int> slot, const QString& dialString);

private:
    enum class DialState {
        Idle,     // every button says "拨 号"
        Dialling, // button dialling_ says "取 消", the others are disabled
    };
    struct Button {
        QPushButton* button;
        QLineEdit* box;
    };
    // A click that waits for the call it dropped to end before it dials.
    struct WaitingCall {
        int which;
        int line;
        QString number;
    };

    void click(int which);
    // Button `which` captioned "取 消", the others disabled.
    void startDialling(int which);
    // Builds the dial string of the number, places the call and adds it to the call list.
    void dial(std::optional<int> line, const QString& number);
    void lineIdle(int line);

    Telephony& telephony_;
    QWidget* window_;
    std::array<Button, 4> buttons_;
    DialState state_ = DialState::Idle;
    int dialling_ = -1;
    std::optional<WaitingCall> waiting_;
};
