#pragma once

#include <QColor>
#include <QLabel>

// A text that opens something when clicked: drawn in one colour that never changes, with the
// hand pointer over it. It takes the keyboard focus by Tab and opens with Enter or Space.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    LinkLabel(const QString& text, const QColor& colour, bool underline, QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool pressed_ = false;
};
