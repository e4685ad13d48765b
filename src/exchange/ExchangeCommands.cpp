#include "exchange/ExchangeCommands.h"

#include "gui/Dialogs.h"
#include "gui/ListView.h"
#include "core/TextUtil.h"
#include "contacts/ContactCommands.h"
#include "contacts/RecordPanel.h"
#include "exchange/CsvExport.h"
#include "exchange/CsvImport.h"
#include "exchange/VCard.h"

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

void ExchangeCommands::attachVCard(QAction* mnuImportVCard, QAction* mnuOutportVCard) {
    mnuImportVCard->setEnabled(true);
    mnuOutportVCard->setEnabled(true);
    connect(mnuImportVCard, &QAction::triggered, this, &ExchangeCommands::mnuImportVCard_Click);
    connect(mnuOutportVCard, &QAction::triggered, this, &ExchangeCommands::mnuOutportVCard_Click);
}

void ExchangeCommands::focusNameBox() {
    QLineEdit* name = contacts_->panel().nameBox();
    if (name->isEnabled())
        name->setFocus();
}

bool ExchangeCommands::importAllowed() {
    if (!contacts_->book().overCapacity())
        return true;
    Dialogs::instance().message(contacts_->window(), contacts_->book().readOnlyMessage(),
                                Dialogs::Icon::Stop);
    return false;
}

void ExchangeCommands::addImported(const CsvImport::Result& result, const QString& doneText) {
    Dialogs& dialogs = Dialogs::instance();
    QWidget* window = contacts_->window();
    if (!result.ok) {
        dialogs.message(window, result.error, Dialogs::Icon::Stop);
        return;
    }
    if (!contacts_->beforeBulkChange(QStringLiteral("导入")))
        return;
    ContactBook& book = contacts_->book();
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
    dialogs.message(window, doneText, Dialogs::Icon::Information);
}

void ExchangeCommands::mnuImport_Click() {
    Dialogs& dialogs = Dialogs::instance();
    QWidget* window = contacts_->window();
    if (!importAllowed())
        return;
    dialogs.message(window, CsvImport::noticeText(), Dialogs::Icon::Information);
    const QString chosen = TextUtil::TrimTrailing(
        dialogs.openFile(window, CsvImport::dialogTitle(), CsvImport::dialogFilters(), startFolder_));
    if (chosen.isEmpty())
        return;
    addImported(CsvImport::ImportFile(chosen, ContactTable::kCapacity - contacts_->book().table().count()),
                CsvImport::doneText());
}

void ExchangeCommands::mnuImportVCard_Click() {
    if (!importAllowed())
        return;
    const QString chosen = TextUtil::TrimTrailing(Dialogs::instance().openFile(
        contacts_->window(), VCard::importDialogTitle(), VCard::dialogFilters(), startFolder_));
    if (chosen.isEmpty())
        return;
    const VCard::ImportResult result =
        VCard::ImportFile(chosen, ContactTable::kCapacity - contacts_->book().table().count());
    addImported(result.collected, VCard::importDoneText(result.imported(), result.notImported()));
}

QList<QStringList> ExchangeCommands::listRows() const {
    const ListView& list = contacts_->list();
    QList<QStringList> rows;
    rows.reserve(list.rowCount());
    for (int i = 1; i <= list.rowCount(); ++i)
        rows.append(list.rowCells(i));
    return rows;
}

void ExchangeCommands::mnuOutport_Click() {
    Dialogs& dialogs = Dialogs::instance();
    QWidget* window = contacts_->window();
    const QString chosen =
        dialogs.openFile(window, CsvExport::dialogTitle(), CsvExport::dialogFilters(), startFolder_);
    if (chosen.isEmpty())
        return;
    const CsvExport::Result result = CsvExport::ExportFile(chosen, listRows());
    if (!result.ok) {
        dialogs.message(window, result.error, Dialogs::Icon::Stop);
        return;
    }
    focusNameBox();
    dialogs.message(window, CsvExport::doneText(), Dialogs::Icon::Information);
}

void ExchangeCommands::mnuOutportVCard_Click() {
    Dialogs& dialogs = Dialogs::instance();
    QWidget* window = contacts_->window();
    const QString chosen =
        dialogs.openFile(window, VCard::exportDialogTitle(), VCard::dialogFilters(), startFolder_);
    if (TextUtil::TrimTrailing(chosen).isEmpty())
        return;
    QString error;
    if (!VCard::ExportFile(chosen, listRows(), &error)) {
        dialogs.message(window, error, Dialogs::Icon::Stop);
        return;
    }
    focusNameBox();
    dialogs.message(window, CsvExport::doneText(), Dialogs::Icon::Information);
}
