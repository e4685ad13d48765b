#pragma once

#include <QDialog>
#include <QFrame>
#include <QStringList>
#include <memory>
#include <vector>

class LinkLabel;
class QLabel;
class QTextLayout;

// The box that lists the features, one paragraph per line, the first in red. Line 2 leaves a
// run of blanks for the link to the recommended modems, which is laid over that run.
class FeatureBox : public QFrame {
    Q_OBJECT
public:
    FeatureBox(QStringList lines, int linkLine, LinkLabel* link, QWidget* parent = nullptr);
    ~FeatureBox() override;

    const QStringList& lines() const { return lines_; }
    // Lays the lines out for the given width and returns the height they need.
    int layoutFor(int width);
    // Where the link's blanks are drawn (for checking that the link covers them).
    QRectF blankRun() const { return blankRun_; }

    static constexpr int kMargin = 6;
    static constexpr int kSpacing = 4;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QStringList lines_;
    int linkLine_;
    LinkLabel* link_;
    std::vector<std::unique_ptr<QTextLayout>> layouts_;
    std::vector<QPointF> origins_;
    QRectF blankRun_;
};

// The feature introduction window.
class FrmIntroduction : public QDialog {
    Q_OBJECT
public:
    explicit FrmIntroduction(QWidget* parent = nullptr);

    // The lines of the feature box, in order; the first is drawn in red.
    static QStringList featureLines();
    static QString modemBlanks() { return QString(15, u' '); }

    QLabel* lblIntro = nullptr;
    FeatureBox* featureBox = nullptr;
    LinkLabel* lblModem = nullptr;

    void lblModem_Click();

protected:
    void showEvent(QShowEvent* event) override;
};
