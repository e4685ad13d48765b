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
// the call to end.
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
    // line. The dial string is never shown or logged: it holds the private IP prefix.
    void PlaceCall(std::optional<int> slot, const QString& dialString);

private:
    struct Button {
        QPushButton* button;
        QLineEdit* box;
    };
    void click(int which);

    Telephony& telephony_;
    QWidget* window_;
    std::array<Button, 4> buttons_;
};
