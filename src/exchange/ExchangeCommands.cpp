#include "exchange/ExchangeCommands.h"

#include "app/Dialogs.h"
#include "app/ListView.h"
#include "common/TextUtil.h"
#include "contacts/ContactCommands.h"
#include "contacts/RecordPanel.h"
#include "exchange/CsvExport.h"
#include "exchange/CsvImport.h"

#include <QAction>
#include <QLineEdit>

ExchangeCommands::ExchangeCommands(ContactCommands* contacts, QAction* mnuImport, QAction* mnuOutport,
                                   QString startFolder)
    : QObject(contacts), contacts_(contacts), startFolder_(std::move(startFolder)) {
    mnuImport->setEnabled(true);
    mnuOutport->setEnabled(true);
    connect(mnuImport, &QAction::triggered, this, &ExchangeCommands::mnuImport_Click);
    connect(mnuOutport, &QAction::triggered, this, &ExchangeCommands::mnuOutport_Click);
}

void ExchangeCommands::focusNameBox() {
    QLineEdit* name = contacts_->panel().nameBox();
    if (name->isEnabled())
        name->setFocus();
}

void ExchangeCommands::mnuImport_Click() {
    Dialogs& dialogs = Dialogs::instance();
    QWidget* window = contacts_->window();
    if (contacts_->book().overCapacity()) {
        dialogs.message(window, contacts_->book().readOnlyMessage(), Dialogs::Icon::Stop);
        return;
    }
    dialogs.message(window, CsvImport::noticeText(), Dialogs::Icon::Information);
    const QString chosen = TextUtil::TrimTrailing(
        dialogs.openFile(window, CsvImport::dialogTitle(), CsvImport::dialogFilters(), startFolder_));
    if (chosen.isEmpty())
        return;
    ContactBook& book = contacts_->book();
    const CsvImport::Result result =
        CsvImport::ImportFile(chosen, ContactTable::kCapacity - book.table().count());
    if (!result.ok) {
        dialogs.message(window, result.error, Dialogs::Icon::Stop);
        return;
    }
    if (!contacts_->beforeBulkChange(QStringLiteral("导入")))
        return;
    for (const ContactRecord& record : result.records) {
        if (!book.AppendContactRow(record))
            break;
        contacts_->appendListRow(QStringList(record.begin(), record.end()), book.table().count());
    }
    focusNameBox();
    book.setModified();
    contacts_->RewriteContacts();
    if (result.notImported > 0)
        dialogs.message(window, result.limitMessage(), Dialogs::Icon::Stop);
    dialogs.message(window, CsvImport::doneText(), Dialogs::Icon::Information);
}

void ExchangeCommands::mnuOutport_Click() {
    Dialogs& dialogs = Dialogs::instance();
    QWidget* window = contacts_->window();
    const QString chosen =
        dialogs.openFile(window, CsvExport::dialogTitle(), CsvExport::dialogFilters(), startFolder_);
    if (chosen.isEmpty())
        return;
    const ListView& list = contacts_->list();
    QList<QStringList> rows;
    rows.reserve(list.rowCount());
    for (int i = 1; i <= list.rowCount(); ++i)
        rows.append(list.rowCells(i));
    const CsvExport::Result result = CsvExport::ExportFile(chosen, rows);
    if (!result.ok) {
        dialogs.message(window, result.error, Dialogs::Icon::Stop);
        return;
    }
    focusNameBox();
    dialogs.message(window, CsvExport::doneText(), Dialogs::Icon::Information);
}
