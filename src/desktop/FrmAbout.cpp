/*
 * Builds the fixed-size About dialog, fills in its texts and opens its links. The constructor
 * creates and places the widgets, connects their signals and then calls Form_Load for the title
 * and version. Clicks on the links go to the desktop's handler, and the OK button closes the
 * dialog. Positions are given in design units that tw and twRect convert, and no layout manager
 * moves the widgets afterwards.
 */
#include "desktop/FrmAbout.h"

#include "gui/DesktopOpen.h"
#include "gui/Dialogs.h"
#include "desktop/LinkLabel.h"
#include "desktop/ProductLinks.h"
#include "gui/ProgramIcon.h"
#include "gui/AppLook.h"
#include "gui/Twips.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>


namespace {

const QColor kDarkBlue(0x00, 0x00, 0x80);

// The parent owns the label. Plain text format keeps characters such as < and & from being read as
// markup.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(geometry);
    return label;
}

} // namespace

FrmAbout::FrmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    // setWindowFlags replaces the whole set, so the title bar, system menu and close button must
    // be named again here.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(ProgramIcon::icon());
    // Set before the children are made: the title's larger font is derived from it, and the links
    // inherit it before adjustSize measures them.
    setFont(AppLook::songTi(font()));
    setFixedSize(tw(6150), tw(4260));

    lblTitle = makeLabel(this, "lblTitle", QStringLiteral("Velmora 维摩通系统"), twRect(0, 150, 6150, 540));
    lblTitle->setAlignment(Qt::AlignCenter);
    lblTitle->setFont(AppLook::songTi(font(), 16));

    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setGeometry(twRect(360, 900, 720, 720));
    picIcon->setPixmap(ProgramIcon::icon().pixmap(tw(720), tw(720)));
    picIcon->setAccessibleName(QStringLiteral("picIcon"));

    lblVersion = makeLabel(this, "lblVersion", QString(), twRect(1320, 870, 4500, 270));
    lblAuthor =
        makeLabel(this, "lblAuthor", QStringLiteral("作者：Velmora 开发组"), twRect(1320, 1170, 4500, 270));

    // The links sit in a frame without a border; outside the links the pointer is the usual one.
    fraLinks = new QWidget(this);
    // The links are placed relative to this widget: 1200 + 120 = 1320 puts their left edge in line
    // with the version and author labels.
    fraLinks->setObjectName(QStringLiteral("fraLinks"));
    fraLinks->setGeometry(twRect(1200, 1440, 4800, 660));
    lblHomePage = new LinkLabel(ProductLinks::homePageLinkText(), kDarkBlue, false, fraLinks);
    lblHomePage->setObjectName(QStringLiteral("lblHomePage"));
    lblHomePage->move(tw(120), tw(60));
    lblHomePage->adjustSize();
    lblEmail = new LinkLabel(ProductLinks::supportEmail(), kDarkBlue, false, fraLinks);
    lblEmail->setObjectName(QStringLiteral("lblEmail"));
    lblEmail->move(tw(120), tw(360));
    lblEmail->adjustSize();
    // Without a support address there is nothing to write to.
    lblEmail->setVisible(!ProductLinks::supportEmail().isEmpty());

    linEtched = new QFrame(this);
    linEtched->setObjectName(QStringLiteral("linEtched"));
    linEtched->setFrameShape(QFrame::HLine);
    linEtched->setFrameShadow(QFrame::Sunken);
    linEtched->setGeometry(twRect(240, 2220, 5670, 30));

    lblDisclaimer =
        makeLabel(this, "lblDisclaimer",
                  QStringLiteral("警告：本软件受著作权法保护。未经权利人许可，不得复制、修改、出租或"
                                 "传播本软件的全部或任何部分，违者将依法承担责任。"),
                  twRect(240, 2370, 5670, 780));
    // The text is longer than one line, so it wraps within the label's width and starts at the top
    // instead of the default vertical centre.
    lblDisclaimer->setWordWrap(true);
    lblDisclaimer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblCopyright =
        makeLabel(this, "lblCopyright", QStringLiteral("版权所有 © Velmora 开发组。保留所有权利。"),
                  twRect(240, 3210, 4200, 270));

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(twRect(4560, 3690, 1335, 375));
    cmdOK->setDefault(true); // Enter; Esc closes the dialog as cancel
    cmdOK->setFocus();

    connect(cmdOK, &QPushButton::clicked, this, &FrmAbout::cmdOK_Click);
    connect(lblHomePage, &LinkLabel::clicked, this, &FrmAbout::lblHomePage_Click);
    connect(lblEmail, &LinkLabel::clicked, this, &FrmAbout::lblEmail_Click);

    // Runs last because it writes to lblVersion, which is empty until now.
    Form_Load();
}

void FrmAbout::Form_Load() {
    setWindowTitle(QStringLiteral("About ") + Dialogs::applicationTitle());
    lblVersion->setText(ProductLinks::versionLabel());
}

void FrmAbout::lblHomePage_Click() {
    openWithDesktop(this, ProductLinks::homePageUrl());
}

void FrmAbout::lblEmail_Click() {
    // The handler is public, so it checks the address itself and does not rely on the label being
    // hidden.
    if (!ProductLinks::supportEmail().isEmpty())
        openWithDesktop(this, ProductLinks::supportMail());
}

void FrmAbout::cmdOK_Click() {
    accept();
}

void FrmAbout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window. Skipping them leaves the dialog where the user moved it.
    if (!event->spontaneous())
        if (const QScreen* s = screen())
            move(s->availableGeometry().center() - rect().center());
}
