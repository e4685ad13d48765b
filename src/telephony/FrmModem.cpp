/*
 * Lets the user choose the telephone line, its country and the local area code, and shows how the
 * devices are doing meanwhile. The position in the line list is the device id: scan() adds one
 * entry for each device in order, and preselection, saving and problem texts all rely on that. The
 * constructor connects the service's signals and then loads the form; showing the window starts
 * the probe, and devicesChanged rebuilds the list. Saving writes the chosen line first and the
 * marker that the modem is set up last.
 */
#include "telephony/FrmModem.h"

#include "core/StoredFile.h"
#include "gui/DesktopOpen.h"
#include "gui/Dialogs.h"
#include "core/Settings.h"
#include "core/TextUtil.h"
#include "desktop/ProductLinks.h"
#include "telephony/LineManager.h"
#include "telephony/TelephonyService.h"
#include "telephony/TelephonySettings.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

using namespace Tapi;

FrmModem::Entry FrmModem::scanEntry(const QString& name, quint32 mediaModes) {
    const QString modes = QString::number(mediaModes);
    const QString noVoice = QStringLiteral(" Modem不支持语音");
    // A nameless device gets no mode, whatever media modes it reports.
    if (name.isEmpty())
        return {QStringLiteral("无效线路"), std::nullopt};
    const std::optional<quint32> mode = LineManager::mediaModeFor(name, mediaModes);
    // This exact pair is tested before mode, so such a modem is labelled as lacking voice even
    // when mediaModeFor() finds a mode for it, and that mode is still handed back. With TAPI's
    // values 4 and 16 the label shows 20 in front of the name.
    if (mediaModes == (LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_DATAMODEM))
        return {QStringLiteral("  [") + modes + noVoice + u']' + name, mode};
    if (mode)
        return {name + QStringLiteral("  [") + modes + u']', mode};
    return {name + QStringLiteral(" [") + noVoice + u']', mode};
}

QString FrmModem::notProbedEntry(const QString& name) {
    return name + QStringLiteral("  [未检测]");
}

FrmModem::FrmModem(LineManager& lines, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      lines_(lines), lineBox_(new QComboBox(this)), cmdSave_(new QPushButton(QStringLiteral("保存"), this)),
      cmdProbe_(new QPushButton(QStringLiteral("重新检测"), this)), comCountry_(new QComboBox(this)),
      txtAreaCode_(new QLineEdit(this)), lblHomePage_(new QLabel(this)), lblProblem_(new QLabel(this)),
      lblLineState_(new QLabel(this)) {
    setObjectName(QStringLiteral("frmModem"));
    setWindowTitle(QStringLiteral("Velmora 设置语音Modem"));
    // close() deletes the window, so it has to be created with new, and nobody may keep using a
    // plain pointer to it afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* label1 = new QLabel(
        QStringLiteral("当有人打电话进来的时候，Velmora可以通过语音Modem取得来电者的电话号码，而且可以利用"
                       "Modem拨打联系人电话。（注：本软件不支持耳麦）"),
        this);
    auto* label2 = new QLabel(
        QStringLiteral("1、您必须在电讯局申请开通来电显示功能，并且咨询电讯局当地的来电显示制式（来电显示制"
                       "式分FSK和DTMF两种，Modem只能支持FSK制式的来电显示，不支持DTMF制式）"),
        this);
    auto* label3 = new QLabel(QStringLiteral("2、您的Modem必须是支持来电显示的，请到"), this);
    auto* label4 = new QLabel(QStringLiteral("参考推荐的语音Modem."), this);
    auto* lblChoose = new QLabel(QStringLiteral("请选择Modem"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label2->setObjectName(QStringLiteral("Label2"));
    label3->setObjectName(QStringLiteral("Label3"));
    label4->setObjectName(QStringLiteral("Label4"));
    lblChoose->setObjectName(QStringLiteral("Label5"));
    for (QLabel* l : {label1, label2})
        l->setWordWrap(true);
    // The blue link leads to the list of recommended modems: on the web home page when one is
    // set (and then shows its address), else in the copy installed with the program.
    const QUrl modemPage = ProductLinks::pageUrl(QStringLiteral("modem.htm"));
    const QString linkText =
        ProductLinks::homePage().isEmpty() ? QStringLiteral("本机的Modem说明页") : ProductLinks::homePage();
    lblHomePage_->setObjectName(QStringLiteral("lblHomePage"));
    // The address is escaped although it is already URL-encoded: an & between query parameters is
    // legal in a URL but has to be written as an entity inside the HTML attribute.
    lblHomePage_->setText(
        QStringLiteral("<a href=\"%1\" style=\"color: blue;\">%2</a>")
            .arg(modemPage.toString(QUrl::FullyEncoded).toHtmlEscaped(), linkText.toHtmlEscaped()));
    lblHomePage_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // With this on, QLabel would open the link itself and not emit linkActivated, and the handler
    // below would not run.
    lblHomePage_->setOpenExternalLinks(false);
    connect(lblHomePage_, &QLabel::linkActivated, this,
            [this, modemPage](const QString&) { openWithDesktop(this, modemPage); });
    lineBox_->setObjectName(QStringLiteral("Combo1"));
    lblChoose->setBuddy(lineBox_);
    cmdSave_->setObjectName(QStringLiteral("cmdSave"));
    connect(cmdSave_, &QPushButton::clicked, this, &FrmModem::cmdSave_Click);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label1);
    layout->addWidget(label2);
    layout->addWidget(label3);
    auto* link = new QHBoxLayout;
    link->addWidget(lblHomePage_);
    link->addWidget(label4);
    link->addStretch();
    layout->addLayout(link);
    auto* choose = new QHBoxLayout;
    choose->addWidget(lblChoose);
    choose->addWidget(lineBox_, 1);
    layout->addLayout(choose);
    // The line's country (its caller-ID and dialling rules) and the user's own area code, which
    // caller ID leaves out for local calls.
    auto* lblCountry = new QLabel(QStringLiteral("电话线路所在国家："), this);
    comCountry_->setObjectName(QStringLiteral("comCountry"));
    comCountry_->addItem(QStringLiteral("中国"), QStringLiteral("26"));
    comCountry_->addItem(QStringLiteral("美国"), QStringLiteral("B5"));
    const QString country = TelephonySettings::country(Settings());
    // A stored code other than the two offered gets an entry of its own. Without it nothing would
    // be selected, and saving would replace the user's code with an empty one.
    if (comCountry_->findData(country) < 0)
        comCountry_->addItem(QStringLiteral("T.35 国家代码 %1").arg(country), country);
    comCountry_->setCurrentIndex(comCountry_->findData(country));
    lblCountry->setBuddy(comCountry_);
    auto* lblAreaCode = new QLabel(QStringLiteral("本地区号："), this);
    txtAreaCode_->setObjectName(QStringLiteral("txtAreaCode"));
    // An optional 0, then a digit from 1 to 9 and up to three more: "010", "0755" and "755" fit,
    // "00" does not.
    txtAreaCode_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("0?[1-9][0-9]{0,3}")), txtAreaCode_));
    txtAreaCode_->setText(TelephonySettings::areaCode(Settings()));
    txtAreaCode_->setMaximumWidth(80);
    lblAreaCode->setBuddy(txtAreaCode_);
    auto* line = new QHBoxLayout;
    line->addWidget(lblCountry);
    line->addWidget(comCountry_);
    line->addSpacing(12);
    line->addWidget(lblAreaCode);
    line->addWidget(txtAreaCode_);
    line->addStretch();
    layout->addLayout(line);

    // What keeps the chosen modem from working, in its own words.
    lblProblem_->setObjectName(QStringLiteral("lblProblem"));
    lblProblem_->setWordWrap(true);
    lblProblem_->setStyleSheet(QStringLiteral("color: #b00000;"));
    lblProblem_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblProblem_->hide();
    layout->addWidget(lblProblem_);
    // Each open line's state at a glance, kept up to date while the window is open.
    lblLineState_->setObjectName(QStringLiteral("lblLineState"));
    lblLineState_->setWordWrap(true);
    lblLineState_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(lblLineState_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSave_);
    // Asks every port again what it is (a modem plugged in or switched on since).
    cmdProbe_->setObjectName(QStringLiteral("cmdProbe"));
    // This only asks; the list itself changes when the service emits devicesChanged and rescan()
    // runs.
    connect(cmdProbe_, &QPushButton::clicked, this, [this] { lines_.service().reprobeDevices(); });
    buttons->addWidget(cmdProbe_);
    buttons->addStretch();
    layout->addLayout(buttons);
    setFixedWidth(6600 / 15);

    connect(&lines_.service(), &TelephonyService::devicesChanged, this, &FrmModem::rescan);
    connect(&lines_.service(), &TelephonyService::devicesChanged, this, &FrmModem::showLineStates);
    connect(&lines_.service(), &TelephonyService::lineStateChanged, this, &FrmModem::showLineStates);
    // Connected before Form_Load(), so preselecting a line also brings up its problem. An index of
    // -1, as after clear(), empties and hides the label.
    connect(lineBox_, &QComboBox::currentIndexChanged, this,
            [this](int i) { showProblem(i < 0 ? QString() : lines_.service().deviceProblemText(i)); });
    connect(&lines_.service(), &TelephonyService::deviceProblemChanged, this,
            [this](int device, const QString& text) {
                // Problems of other devices are not shown now; their text is fetched from the
                // service when their entry is selected.
                if (device == lineBox_->currentIndex())
                    showProblem(text);
            });
    Form_Load();
}

void FrmModem::showProblem(const QString& text) {
    lblProblem_->setText(text);
    lblProblem_->setVisible(!text.isEmpty());
}

// Today's date is passed in, so the result depends on the arguments alone. A state that began
// today shows just the time, an older one the month and day as well. Device 0 named "X", working
// since 9:15:02 today, reads "线路1 X：正常，自 09:15:02 起".
QString FrmModem::lineStateText(int device, const QString& lineName, const TelephonyService::LineState& state,
                                const QDate& today) {
    const QString line = QStringLiteral("线路%1").arg(device + 1) + (lineName.isEmpty() ? QString() : u' ' + lineName);
    const QString since = state.since.date() == today ? state.since.toString(QStringLiteral("HH:mm:ss"))
                                                      : state.since.toString(QStringLiteral("M月d日 HH:mm:ss"));
    // All three texts go into one arg() call, which fills the places in a single pass; in chained
    // calls a "%2" inside a line name would be taken for a place to fill.
    return QStringLiteral("%1：%2，自 %3 起").arg(line, state.working ? QStringLiteral("正常") : QStringLiteral("不通"), since);
}

void FrmModem::showLineStates() {
    QStringList lines;
    for (int i = 0; i < lines_.deviceCount(); ++i) {
        const TelephonyService::LineState state = lines_.service().lineState(i);
        // A device whose since is not a valid time has no state to tell and is left out; when that
        // leaves no device, the label says that no line is open.
        if (state.since.isValid())
            lines.append(lineStateText(i, lines_.service().deviceCaps(i).lineName, state, QDate::currentDate()));
    }
    lblLineState_->setText(lines.isEmpty() ? QStringLiteral("没有打开的线路") : lines.join(u'\n'));
}

void FrmModem::Form_Load() {
    showLineStates();
    scan();
    // Preselection: a position the list does not have leaves nothing selected.
    const std::optional<int> chosen = lines_.chosenLine();
    lineBox_->setCurrentIndex(chosen && *chosen < lineBox_->count() ? *chosen : -1);
}

// The entries are rebuilt from the service's current caps. QComboBox selects the first item added
// to an empty box by itself, so whoever calls this has to set the selection afterwards, or device
// 0 would look chosen.
void FrmModem::scan() {
    lineBox_->clear();
    for (int i = 0; i < lines_.deviceCount(); ++i) {
        const DeviceCaps caps = lines_.service().deviceCaps(i);
        Entry entry = scanEntry(caps.lineName, caps.mediaModes);
        // Until a device has been probed its reported modes are not used for the label: it is
        // listed as not probed and taken to be capable of voice. A nameless device keeps its
        // "无效线路" entry.
        if (!caps.lineName.isEmpty() && !caps.probed)
            entry = {notProbedEntry(caps.lineName), LINEMEDIAMODE_INTERACTIVEVOICE};
        lineBox_->addItem(entry.text);
    }
}

void FrmModem::rescan() {
    // Read before scan(), whose clear() loses it. The selection is kept by position, not by name:
    // with entry 3 selected and two entries left, nothing is selected; -1 stays -1.
    const int selected = lineBox_->currentIndex();
    scan();
    lineBox_->setCurrentIndex(selected < lineBox_->count() ? selected : -1);
}

std::optional<int> FrmModem::ChosenLine() const {
    const int i = lineBox_->currentIndex();
    if (i < 0)
        return std::nullopt;
    return i;
}

void FrmModem::cmdSave_Click() {
    // With no device listed nothing at all is stored, not even the country and the area code.
    if (lineBox_->count() == 0) {
        Dialogs::instance().message(this, QStringLiteral("此电脑中没有语音Modem，无法保存设置"),
                                    Dialogs::Icon::Stop);
        return;
    }
    const Settings settings;
    // Each write runs only when those before it succeeded, so kSetModem is set only once line,
    // country and area code are stored. On a failure the window stays open with the user's
    // entries, while the writes already made remain.
    if (!lines_.saveChosenLine(lineBox_->currentIndex()) ||
        !settings.SaveSetting(TelephonySettings::kCountry, comCountry_->currentData().toString(),
                              TelephonySettings::kGroup) ||
        !settings.SaveSetting(TelephonySettings::kAreaCode, txtAreaCode_->text().trimmed(),
                              TelephonySettings::kGroup) ||
        !settings.SaveSetting(Settings::kSetModem, QStringLiteral("1"))) {
        Dialogs::instance().message(this, StoredFile::writeError(settings.fileName()),
                                    Dialogs::Icon::Stop);
        return;
    }
    close();
}

// The probe starts when the window is shown, not when it is built, so the list can be on screen
// with entries still marked "未检测"; they change as rescan() follows devicesChanged.
void FrmModem::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The user looks at the list: the modems are asked what they are, and the entries follow.
    lines_.service().probeDevices();
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}
