/*
 * Builds the boxes, labels and buttons of one contact's record and moves texts in and out of them.
 * The field number ties it together: the same index picks the object name, the layout, the width
 * limit, the box and its label. Locking changes how the boxes behave and look but not their texts.
 * A new panel hides Save and Cancel yet still takes typing, until LockPanel() is called.
 */
#include "contacts/RecordPanel.h"

#include "gui/ByteWidthLimit.h"
#include "gui/Twips.h"
#include "core/Cp936.h"
#include "core/TextUtil.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The order must follow the field numbers, as the constructor indexes this by field; a label's
// object name is made from it too, "Company_Text" giving "Company_Label".
const std::array<const char*, kContactFieldCount> RecordPanel::kBoxNames{
    "FamilyName_Text", "Company_Text", "Department_Text", "Job_Text",       "Address_Text", "HomePage_Text",
    "EMail_Text",      "ZipCode_Text", "Phone_Text",      "CellPhone_Text", "Fax_Text",     "HomePhone_Text"};

namespace {

struct BoxLayout {
    const char16_t* label;
    int left, top, width; // box place and width in twips; every box is 255 twips high
};

// Field order; the most a box holds is its field's width (kContactFields).
constexpr std::array<BoxLayout, kContactFieldCount> kBoxes{{
    {u"姓 名：", 660, 75, 1275},
    {u"公 司：", 675, 390, 3360},
    {u"部 门：", 660, 690, 1215},
    {u"职 务：", 2820, 705, 1215},
    {u"地 址：", 660, 1005, 3375},
    {u"网 站：", 660, 1305, 3375},
    {u"EMail：", 660, 1590, 3375},
    {u"邮 编：", 660, 1875, 930},
    {u"电 话：", 660, 2175, 1950},
    {u"手 机：", 660, 2475, 1950},
    {u"传 真：", 660, 2760, 1950},
    {u"宅 电：", 660, 3045, 1950},
}};

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    b->setAutoDefault(false);
    return b;
}

} // namespace

RecordPanel::RecordPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("RecordPanel"));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    for (int k = 0; k < kContactFieldCount; ++k) {
        const BoxLayout& b = kBoxes[k];
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(kBoxNames[k]));
        box->setGeometry(twRect(b.left, b.top, b.width, 255));
        // Checks typing, but not texts set by the program; setTexts() therefore cuts those with
        // fitToField().
        box->setValidator(new ByteWidthLimit(kContactFields[k].width, box));
        auto* label = new QLabel(QString::fromUtf16(b.label), this);
        label->setObjectName(
            QString::fromLatin1(kBoxNames[k]).replace(QStringLiteral("_Text"), QStringLiteral("_Label")));
        label->setAlignment(Qt::AlignCenter);
        // Must come before the placement below, which centres the label by its height.
        label->adjustSize();
        label->setBuddy(box);
        // Labels stand left of their boxes, vertically centred on them; the job title's stands
        // between the department box and its own.
        const int labelLeft = k == kJob ? tw(2115) : tw(k == kName || k == kCompany ? 75 : 60);
        // Puts the middle of the job title's label 840 twips down, close to the middle of its box
        // (705 + 255 / 2, about 832).
        const int labelTop = k == kJob ? tw(780) - label->height() / 2 + tw(60)
                                       : box->y() + (box->height() - label->height()) / 2;
        label->move(labelLeft, labelTop);
        boxes_[k] = box;
        labels_[k] = label;
    }
    cmdSave = makeButton(this, "cmdSave", QStringLiteral("保存"), twRect(2115, 60, 945, 270));
    // Reaches from 2100 to 3060 twips, so it covers Save (2115 to 3060) completely and ends where
    // Cancel begins.
    cmdSearch = makeButton(this, "cmdSearch", QStringLiteral("查找"), twRect(2100, 60, 960, 270));
    cmdCancel = makeButton(this, "cmdCancel", QStringLiteral("取消"), twRect(3060, 60, 975, 270));
    directoryButton =
        makeButton(this, "Command1", QStringLiteral("全国邮编、电话区号查询"), twRect(1695, 1875, 2370, 270));
    cmdDialPhone = makeButton(this, "cmdDialPhone", QStringLiteral("拨 号"), twRect(2805, 2190, 1260, 270));
    cmdDialCellPhone =
        makeButton(this, "cmdDialCellPhone", QStringLiteral("拨 号"), twRect(2805, 2490, 1260, 270));
    cmdDialFax = makeButton(this, "cmdDialFax", QStringLiteral("拨 号"), twRect(2805, 2775, 1260, 270));
    cmdDialHomePhone =
        makeButton(this, "cmdDialHomePhone", QStringLiteral("拨 号"), twRect(2805, 3060, 1260, 270));
    // Search stands over Save: in search entry only Search and Cancel can be seen.
    cmdSearch->raise();
    cmdSave->hide();
    cmdSearch->hide();
    cmdCancel->hide();
}

// A box that held text signals textChanged as it is emptied, so listeners meet the boxes in this
// order, with the later ones still filled.
void RecordPanel::ClearPanel() {
    for (int k : {kName, kCompany, kHomePage, kDepartment, kJob, kZipCode, kPhone, kFax, kCellPhone, kAddress,
                  kEMail, kHomePhone})
        boxes_[k]->setText(QString());
}

// Neither this nor UnlockPanel() shows or hides cmdSearch; code that shows it for search entry has
// to hide it again.
void RecordPanel::LockPanel() {
    cmdSave->hide();
    cmdCancel->hide();
    for (QLineEdit* box : boxes_) {
        box->setReadOnly(true);
        QPalette p = box->palette();
        // Replaces just the background in the box's own palette; UnlockPanel() undoes it by giving
        // the box the panel's palette.
        p.setColor(QPalette::Base, palette().color(QPalette::Button));
        box->setPalette(p);
    }
    locked_ = true;
}

void RecordPanel::UnlockPanel() {
    cmdSave->show();
    cmdCancel->show();
    for (QLineEdit* box : boxes_) {
        box->setReadOnly(false);
        box->setPalette(palette());
    }
    cmdSearch->raise();
    locked_ = false;
}

void RecordPanel::setTexts(const QStringList& cells) {
    for (int k = 0; k < kContactFieldCount; ++k) {
        // A list shorter than the fields yields empty texts for the rest, so nothing of the
        // previous contact stays behind.
        boxes_[k]->setText(fitToField(k, cells.value(k)));
        // A text longer than its box shows its start, as a name is read, not its end.
        boxes_[k]->setCursorPosition(0);
    }
}

QStringList RecordPanel::texts() const {
    QStringList t;
    for (QLineEdit* box : boxes_)
        t.append(box->text());
    return t;
}

// Drops one closing colon, full-width or plain: "EMail：" becomes "EMail". The blank inside a label
// such as "姓 名" stays.
QString RecordPanel::boxName(int field) const {
    QString name = labels_[field]->text();
    if (name.endsWith(u'：') || name.endsWith(u':'))
        name.chop(1);
    return name;
}

// Reads the box as it stands, so during editing this is the name typed so far, not the stored one.
QString RecordPanel::shownName() const {
    return TextUtil::TrimBlanks(boxes_[kName]->text());
}

ContactRecord RecordPanel::trimmedTexts() const {
    ContactRecord r;
    for (int k = 0; k < kContactFieldCount; ++k)
        r[k] = TextUtil::TrimBlanks(boxes_[k]->text());
    return r;
}

// The base class destructor deletes the child widgets after this body, so directly connected slots
// can still read the boxes.
RecordPanel::~RecordPanel() {
    emit destroying();
}
