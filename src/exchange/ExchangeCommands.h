#pragma once

#include "exchange/CsvImport.h"
#include "exchange/ImportPlan.h"

#include <QObject>

class ContactCommands;
class QAction;
class QWidget;

// The import and export commands of the customer management menu.
class ExchangeCommands : public QObject {
    Q_OBJECT
public:
    // startFolder: where the file dialogs open (the folder that holds the data folder).
    ExchangeCommands(ContactCommands* contacts, QAction* mnuImport, QAction* mnuOutport, QString startFolder);

    // "导入 vCard…" and "导出 vCard…", which follow the CSV import and export.
    void attachVCard(QAction* mnuImportVCard, QAction* mnuOutportVCard);

    void mnuImport_Click();
    void mnuOutport_Click();
    void mnuImportVCard_Click();
    void mnuOutportVCard_Click();

private:
    void focusNameBox();
    // False (after telling the user) when the book takes no imports in this run.
    bool importAllowed();
    // Adds what an import read to the book and the list, writes the contact file at once and
    // tells the user how it went.
    void addImported(const CsvImport::Result& result, const QString& doneText);
    // Reads the file (CSV or vCard, by its content), asks once about contacts the book cannot
    // hold and once about contacts already in the book, then adds the rest.
    void importFile(const QString& path);
    // The file's contacts, read on a thread of its own behind a progress window when the file is
    // large.
    ImportPlan::Read readShowingProgress(const QByteArray& bytes, const QString& path,
                                         const std::optional<CsvColumnMap>& columns);
    // The contact list's rows, as both exports write them.
    QList<QStringList> listRows() const;

    ContactCommands* contacts_;
    QString startFolder_;
};
