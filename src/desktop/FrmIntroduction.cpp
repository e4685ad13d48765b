/*
 * Shows a fixed-width dialog with an introduction and a framed list of features, one of which has
 * a clickable link inside its sentence. The dialog creates the link and hands it to FeatureBox,
 * which lays out the lines itself, makes room for the link in a run of blanks and moves it there.
 * layoutFor computes the text layouts and positions that paintEvent later draws, and its result
 * gives the box its height. Fonts must be set before that call, since both text and link are
 * measured with them.
 */
#include "desktop/FrmIntroduction.h"

#include "gui/DesktopOpen.h"
#include "gui/Dialogs.h"
#include "desktop/LinkLabel.h"
#include "desktop/ProductLinks.h"
#include "gui/ProgramIcon.h"
#include "gui/AppLook.h"
#include "gui/Twips.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

// Counted from 0, where the heading is. Adding or moving a line above this one in featureLines()
// means changing this number too.
constexpr int kLinkLine = 2; // index in featureLines(): "2、Velmora的来电显示功能……"
constexpr int kWindowWidth = 560;

} // namespace

// Reparenting makes the box own the link and puts the link's geometry in the box's coordinates,
// which layoutFor relies on.
FeatureBox::FeatureBox(QStringList lines, int linkLine, LinkLabel* link, QWidget* parent)
    : QFrame(parent), lines_(std::move(lines)), linkLine_(linkLine), link_(link) {
    setObjectName(QStringLiteral("Picture1"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAccessibleName(QStringLiteral("Picture1"));
    setAccessibleDescription(lines_.join(u'\n'));
    if (link_)
        link_->setParent(this);
}

// Defined here, where QTextLayout is a complete type, as deleting the layouts held by unique_ptr
// requires.
FeatureBox::~FeatureBox() = default;

// Rebuilds the layouts from nothing for the given outer width, places the link and returns the
// height the box needs. The constructor uses the result to fix the box's size; resizeEvent calls
// it only for the new layouts.
int FeatureBox::layoutFor(int width) {
    layouts_.clear();
    origins_.clear();
    const int inset = frameWidth() + kMargin;
    const qreal textWidth = width - 2 * inset;
    // The link's line must hold at least this many blanks in a row. Otherwise run stays -1 and the
    // link is not positioned.
    const QString blanks(15, u' ');
    qreal y = inset;
    for (int i = 0; i < lines_.size(); ++i) {
        QString display = lines_.at(i);
        auto layout = std::make_unique<QTextLayout>();
        layout->setFont(font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        qsizetype run = -1;
        if (i == linkLine_ && link_) {
            run = display.indexOf(blanks);
            if (run >= 0) {
                // No line break inside the run or next to it: the link must sit on one line.
                display.replace(run, blanks.size(), QString(blanks.size(), QChar(0x00A0)));
                // Widen or narrow the blanks to the link's width, so the link covers them exactly
                // whatever the font.
                const QFontMetricsF metrics(font());
                const qreal runWidth = metrics.horizontalAdvance(QString(blanks.size(), QChar(0x00A0)));
                // The difference is shared among the 15 characters: a link 120 wide over blanks 90
                // wide gives 30 / 15 = 2 more pixels per character. A negative value narrows them.
                const qreal extra = (link_->sizeHint().width() - runWidth) / blanks.size();
                if (extra != 0) {
                    QTextLayout::FormatRange range;
                    range.start = static_cast<int>(run);
                    range.length = static_cast<int>(blanks.size());
                    range.format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
                    range.format.setFontLetterSpacing(extra);
                    // The spacing must be in place before the lines are created, so that line
                    // breaking counts the adjusted width.
                    layout->setFormats({range});
                }
            }
        }
        layout->setText(display);
        layout->beginLayout();
        qreal height = 0;
        // createLine returns an invalid line once the text is used up. Heights add up from 0
        // within this layout; the box's offset is kept apart in origin.
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(textWidth);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout->endLayout();
        const QPointF origin(inset, y);
        if (run >= 0) {
            // The run cannot be broken, so both its ends are looked up on this one line. cursorToX
            // gives positions within the layout, and adding origin turns them into box
            // coordinates.
            const QTextLine line = layout->lineForTextPosition(static_cast<int>(run));
            const qreal left = line.cursorToX(static_cast<int>(run));
            const qreal right = line.cursorToX(static_cast<int>(run + blanks.size()));
            blankRun_ = QRectF(origin.x() + left, origin.y() + line.y(), right - left, line.height());
            const QSize hint = link_->sizeHint();
            link_->setGeometry(qRound(blankRun_.x()), qRound(blankRun_.center().y() - hint.height() / 2.0),
                               hint.width(), hint.height());
        }
        // Both lists grow together, because paintEvent pairs a layout with its origin by index.
        layouts_.push_back(std::move(layout));
        origins_.push_back(origin);
        y += height + kSpacing;
    }
    // The loop adds spacing after the last line too, so it is taken off before the bottom inset is
    // added.
    return qCeil(y - kSpacing + inset);
}

void FeatureBox::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    layoutFor(width());
}

void FeatureBox::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    for (size_t i = 0; i < layouts_.size(); ++i) {
        // The first line is the heading, in red. The layouts carry no colour of their own, so the
        // pen decides.
        painter.setPen(i == 0 ? QColor(Qt::red) : palette().color(QPalette::WindowText));
        layouts_[i]->draw(&painter, origins_[i]);
    }
}

// The order matters, since kLinkLine picks the link's line by index and paintEvent treats the
// first entry as the heading.
QStringList FrmIntroduction::featureLines() {
    return {
        QStringLiteral("版本2.5新增功能：来电与去电列表，您可以打印或查询各天的电话号码列表记录。"),
        QStringLiteral("1、Velmora是一个客户通讯录。"),
        QStringLiteral("2、Velmora的来电显示功能：当客户来电的时候，会显示来电号码，并且显示在通讯录中对应的"
                       "客户资料（此功能需要一个能支持来电显示的Modem安装在电脑里") +
            modemBlanks() + QStringLiteral("）。"),
        QStringLiteral("3、Velmora的拨号功能：当您找到客户资料的时候，可以直接在软件上向客户拨打电话，无须在"
                       "电话上拨号；并且还支持IP拨号功能。"),
        QStringLiteral("4、Velmora的重要日期提醒功能，可以提醒您客户的生日或交易日等重要日期的到来。"),
        QStringLiteral(
            "5、Velmora的客户历史记录功能：您可以在每次交易或联系的时候输入有关资料，以备日后查询。"),
        QStringLiteral("6、邮件群发功能：Velmora可以利用您的 OutLook Express 所设定的邮件帐号群发邮件"),
        QStringLiteral("7、全国邮政编码和长途电话区号查询功能"),
        QStringLiteral("8、Velmora的数据导入导出功能，与 OutLook Express 的地址簿兼容"),
    };
}

FrmIntroduction::FrmIntroduction(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmIntroduction"));
    setWindowTitle(QStringLiteral("Velmora功能简介"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(ProgramIcon::icon());
    setFont(AppLook::songTi(font()));

    lblIntro = new QLabel(QStringLiteral("Velmora 是一个简单的客户通讯录软件，它不使用数据库，数据越多，"
                                         "运行越慢，建议在客户数量不超过 500 个时使用。软件功能如下："),
                          this);
    lblIntro->setObjectName(QStringLiteral("lblIntro"));
    lblIntro->setTextFormat(Qt::PlainText);
    lblIntro->setWordWrap(true);

    // Created without a parent; the FeatureBox made next takes ownership.
    lblModem = new LinkLabel(QStringLiteral("查看推荐Modem"), QColor(0x00, 0x00, 0xFF), true);
    lblModem->setObjectName(QStringLiteral("lblModem"));
    featureBox = new FeatureBox(featureLines(), kLinkLine, lblModem, this);
    featureBox->setFont(font());
    // The underlined font is set before layoutFor runs, because the link's size hint decides how
    // wide the gap becomes.
    lblModem->setFont([this] {
        QFont f = font();
        f.setUnderline(true);
        return f;
    }());
    featureBox->setAutoFillBackground(true);
    // The automatic fill paints with the Window colour, so that role is given the Base colour, the
    // usual background of text fields.
    QPalette box = featureBox->palette();
    box.setColor(QPalette::Window, box.color(QPalette::Base));
    featureBox->setPalette(box);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addWidget(lblIntro);
    layout->addWidget(featureBox);

    // Takes off the left and right margins of 12: 560 - 24 = 536.
    const int inner = kWindowWidth - 24;
    featureBox->setFixedSize(inner, featureBox->layoutFor(inner));
    lblIntro->setFixedWidth(inner);
    // The dialog takes its size from the layout and cannot be resized, so it fits the fixed widths
    // and the computed box height.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(lblModem, &LinkLabel::clicked, this, &FrmIntroduction::lblModem_Click);
}

void FrmIntroduction::lblModem_Click() {
    const QUrl page = ProductLinks::pageUrl(QStringLiteral("modem.htm"));
    // The copy installed with the program needs no connection, so there is nothing to warn of.
    if (!page.isLocalFile())
        Dialogs::instance().message(
            this,
            QStringLiteral("准备连接到 ") + page.toString() +
                QStringLiteral(", 如果您的电脑未曾与互联网连接, 您将看不到推荐Modem的网页"),
            Dialogs::Icon::Information, Dialogs::applicationTitle());
    // Reached for a local and a remote page alike; for a remote one, after the notice.
    openWithDesktop(this, page);
}

void FrmIntroduction::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centres only when the program shows the dialog, not on the window system's own show events.
    // In a 1920 by 1080 area starting at 0,0, a 560 by 600 dialog moves to 959 - 279 = 680 and 539
    // - 299 = 240.
    if (!event->spontaneous())
        if (const QScreen* s = screen())
            move(s->availableGeometry().center() - rect().center());
}
