#pragma once

#include "exchange/ImportColumns.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QPushButton;
class QTableWidget;

// The import's preview: one line per contact field with the file's column it is taken from (a
// box to choose another, or none) and the first rows' values as they will land in that field.
class FrmImportColumns : public QDialog {
    Q_OBJECT
public:
    FrmImportColumns(ImportColumns preview, QWidget* owner);

    // The columns as chosen.
    const ImportColumns& preview() const { return preview_; }

    QTableWidget* lvPreview = nullptr;
    QList<QComboBox*> fieldBoxes; // one per contact field, object names cboField0 … cboField11
    QPushButton* cmdImport = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void fieldChosen(int field);
    void showRows();

    ImportColumns preview_;
};
