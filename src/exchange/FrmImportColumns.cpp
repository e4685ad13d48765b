/*
 * Shows how a file's columns land in the contact fields and lets the user pick others. The table
 * lies on its side: each field is a row, column 0 holds its box, and the file's records fill the
 * columns after that. A choice goes from the box through fieldChosen() into the map of preview_,
 * and showRows() then draws the values again. The dialog works on its own copy, so the caller
 * reads the result from preview() after exec().
 */
#include "exchange/FrmImportColumns.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The box's entries: none, each column, and for the name the family and given name columns
// together when the file has them.
constexpr int kNoColumn = -1;
// Never stored in a map: fieldChosen() translates it. kNoColumn, by contrast, goes into the map
// and back as it is, so it has to equal CsvColumnMap::kNone.
constexpr int kFamilyAndGiven = -2;

// Columns count from 0 in the map and from 1 for the user: column 2 is shown as 3. The number is
// filled in before the heading, so a "%1" inside a heading stays as it is.
QString columnLabel(const ImportColumns& preview, int column) {
    const QString heading = preview.headings().value(column);
    return heading.isEmpty() ? QStringLiteral("第 %1 列").arg(column + 1)
                             : QStringLiteral("第 %1 列：%2").arg(column + 1).arg(heading);
}

} // namespace

FrmImportColumns::FrmImportColumns(ImportColumns preview, QWidget* owner)
    : QDialog(owner), preview_(std::move(preview)) {
    setObjectName(QStringLiteral("frmImportColumns"));
    setWindowTitle(QStringLiteral("导入预览"));
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral("下面是文件前几行导入后的样子。如果某一项对应的列不对，请在“取自文件的列”中改选；"
                                           "选好的对应关系会记住，下次导入同样表头的文件时沿用。"),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);

    const int rows = int(preview_.rows().size());
    lvPreview = new QTableWidget(kContactFieldCount, 1 + rows, this);
    lvPreview->setObjectName(QStringLiteral("lvPreview"));
    note->setBuddy(lvPreview);
    QStringList captions{QStringLiteral("取自文件的列")};
    // The header is row 1 of the file, so the first record shown, r = 0, is captioned 2.
    for (int r = 0; r < rows; ++r)
        captions.append(QStringLiteral("第 %1 行").arg(r + 2));
    lvPreview->setHorizontalHeaderLabels(captions);
    QStringList fields;
    for (int f = 0; f < kContactFieldCount; ++f)
        fields.append(contactCaption(f));
    lvPreview->setVerticalHeaderLabels(fields);
    lvPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const CsvColumnMap& map = preview_.map();
    for (int f = 0; f < kContactFieldCount; ++f) {
        auto* box = new QComboBox(lvPreview);
        box->setObjectName(QStringLiteral("cboField%1").arg(f));
        box->setAccessibleName(contactCaption(f));
        box->addItem(QStringLiteral("（不导入）"), kNoColumn);
        for (int c = 0; c < preview_.columnCount(); ++c)
            box->addItem(columnLabel(preview_, c), c);
        if (f == kName && (map.familyColumn != CsvColumnMap::kNone || map.givenColumn != CsvColumnMap::kNone))
            box->addItem(QStringLiteral("姓 + 名（第 %1、%2 列）").arg(map.familyColumn + 1).arg(map.givenColumn + 1),
                         kFamilyAndGiven);
        // A name column of its own wins; the joined entry is preselected only when the name has
        // none but a family or given name column is set.
        const int chosen = f == kName && map.column[kName] == CsvColumnMap::kNone &&
                                   (map.familyColumn != CsvColumnMap::kNone || map.givenColumn != CsvColumnMap::kNone)
                               ? kFamilyAndGiven
                               : map.column[f];
        // findData() gives -1 for a column the box does not list, say a remembered column 9 in a
        // file of six; qMax turns that into entry 0, no import.
        box->setCurrentIndex(qMax(0, box->findData(chosen)));
        // Connected only after the preselection: a signal before the append below would have
        // fieldChosen() look up a box that is not yet in fieldBoxes.
        connect(box, &QComboBox::currentIndexChanged, this, [this, f] { fieldChosen(f); });
        lvPreview->setCellWidget(f, 0, box);
        fieldBoxes.append(box);
    }
    layout->addWidget(lvPreview, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdImport = new QPushButton(QStringLiteral("导入"), this);
    cmdImport->setObjectName(QStringLiteral("cmdImport"));
    cmdImport->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    buttons->addWidget(cmdImport);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);
    connect(cmdImport, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    showRows();
    lvPreview->resizeColumnsToContents();
    resize(900, 480);
}

void FrmImportColumns::fieldChosen(int field) {
    CsvColumnMap map = preview_.map();
    const int chosen = fieldBoxes.at(field)->currentData().toInt();
    if (chosen == kFamilyAndGiven) {
        map.column[kName] = CsvColumnMap::kNone;
    } else {
        map.column[field] = chosen;
        if (field == kName) {
            // Without clearing both, choosing no column for the name would still yield one,
            // because landing() joins these two whenever the name column is kNone.
            map.familyColumn = CsvColumnMap::kNone;
            map.givenColumn = CsvColumnMap::kNone;
        }
    }
    map.byHeading = true;
    preview_.setMap(map);
    showRows();
}

void FrmImportColumns::showRows() {
    for (int r = 0; r < preview_.rows().size(); ++r) {
        const ContactRecord landing = preview_.landing(r);
        // setItem() takes ownership and deletes the item it replaces, so repeated calls do not
        // pile items up.
        for (int f = 0; f < kContactFieldCount; ++f)
            lvPreview->setItem(f, 1 + r, new QTableWidgetItem(landing[f]));
    }
}
