/*
 * Runs the import and export of contacts from the file dialog to the closing message. Both import
 * commands pass importAllowed() and meet in importFile(), which reads the file through
 * readShowingProgress(), puts the open questions to the user and hands what is left to
 * addImported(). Both export commands write the rows that listRows() takes from the list on
 * screen. Store, view and name box are reached through contacts_, which is also the QObject
 * parent.
 */
#include "exchange/ExchangeCommands.h"

#include "gui/Dialogs.h"
#include "gui/ListView.h"
#include "core/TextUtil.h"
#include "contacts/ContactCommands.h"
#include "contacts/ContactView.h"
#include "contacts/RecordPanel.h"
#include "exchange/CsvExport.h"
#include "exchange/CsvImport.h"
#include "exchange/FrmImportColumns.h"
#include "exchange/ImportColumns.h"
#include "exchange/ImportPlan.h"
#include "core/Settings.h"
#include "exchange/VCard.h"

#include <QAction>
#include <QDir>
#include <QProgressDialog>
#include <QThread>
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

// The store's refusal text is both the answer and the message; empty means allowed. It is asked
// before the file dialog opens, so nobody picks a file in vain.
bool ExchangeCommands::importAllowed() {
    const QString refusal = contacts_->store().wholeBookChangeRefusal();
    if (refusal.isEmpty())
        return true;
    Dialogs::instance().message(contacts_->view().window(), refusal, Dialogs::Icon::Stop);
    return false;
}

void ExchangeCommands::addImported(const CsvImport::Result& result, const QString& doneText) {
    Dialogs& dialogs = Dialogs::instance();
    QWidget* window = contacts_->view().window();
    if (!result.ok) {
        dialogs.message(window, result.error, Dialogs::Icon::Stop);
        return;
    }
    // Asked before the store is touched: a false here ends the import with nothing added.
    if (!contacts_->beforeBulkChange(QStringLiteral("导入")))
        return;
    const ContactStore::Imported imported = contacts_->store().importBatch(result.records);
    // ids and records run in parallel, id i belonging to record i. The loop goes by the ids, so a
    // list row appears only for a contact the store gave an id.
    for (qsizetype i = 0; i < imported.ids.size(); ++i) {
        const ContactRecord& record = result.records.at(i);
        contacts_->view().appendListRow(QStringList(record.begin(), record.end()), imported.ids.at(i));
    }
    focusNameBox();
    // The contacts stay in the program when the book could not be written: the end of the run
    // tries again.
    if (!imported.result.ok)
        dialogs.message(window, imported.result.error, Dialogs::Icon::Stop);
    // This message does not end the run: a write error, the limit and the closing text can follow
    // one another.
    if (result.notImported > 0)
        dialogs.message(window, result.limitMessage(contacts_->store().capacity()), Dialogs::Icon::Stop);
    dialogs.message(window, doneText, Dialogs::Icon::Information);
}

// The steps go from cheap to final: read the bytes, confirm the columns, parse, ask, add. A return
// at any step before addImported() leaves the book as it was. Preview and parsing share the same
// bytes, so a file changed on disk meanwhile cannot make them differ.
void ExchangeCommands::importFile(const QString& path) {
    Dialogs& dialogs = Dialogs::instance();
    QWidget* window = contacts_->view().window();
    QString error;
    const std::optional<QByteArray> bytes = CsvImport::ReadImportFile(path, &error);
    if (!bytes) {
        dialogs.message(window, error, Dialogs::Icon::Stop);
        return;
    }
    // Stays empty for a vCard and for a CSV file that needs no preview; the reader then gets no
    // map.
    std::optional<CsvColumnMap> columns;
    if (ImportPlan::FormatOf(*bytes) == ImportPlan::Format::Csv) {
        // Columns taken by heading: the user sees where they land first.
        const Settings settings;
        const ImportColumns preview(*bytes, settings);
        if (preview.needed() && !preview.rows().isEmpty()) {
            FrmImportColumns frmImportColumns(preview, window);
            if (frmImportColumns.exec() != QDialog::Accepted)
                return;
            // The dialog changed its own copy, so the map comes from there and not from the local
            // preview. It is remembered before the questions below, and so is kept even when the
            // user then gives up the import.
            frmImportColumns.preview().remember(settings);
            columns = frmImportColumns.preview().map();
        }
    }
    ImportPlan::Read read = readShowingProgress(*bytes, path, columns);
    CsvImport::Result& collected = read.collected;
    // "No" here drops the whole import, whereas "no" to the next question imports everything.
    if (collected.ok && !collected.unstorable.isEmpty() &&
        !dialogs.question(window, collected.unstorableQuestion()))
        return;
    if (collected.ok) {
        const QList<qsizetype> existing =
            ImportPlan::AlreadyInBook(collected.records, contacts_->store().listRows());
        if (!existing.isEmpty() && dialogs.question(window, ImportPlan::AlreadyInBookQuestion(collected, existing))) {
            // Drop() shifts the records, so the indices in existing no longer fit afterwards; only
            // their number is still used.
            ImportPlan::Drop(collected, existing);
            read.notImported += int(existing.size());
        }
    }
    // A failed read also comes here, past both questions, and addImported() shows its error. The
    // size is taken after Drop(), so the closing text counts what is left.
    addImported(collected, ImportPlan::DoneText(read, int(collected.records.size())));
}

ImportPlan::Read ExchangeCommands::readShowingProgress(const QByteArray& bytes, const QString& path,
                                                      const std::optional<CsvColumnMap>& columns) {
    // Taken on the window's thread before the worker starts, so that the worker need not touch the
    // store.
    const int room = contacts_->store().room();
    // A file this small reads in well under a second.
    constexpr qsizetype kQuietBytes = 1 << 20;
    if (bytes.size() < kQuietBytes)
        return ImportPlan::ReadBytes(bytes, room, path, columns);
    // Read on a thread of its own while the window says what it is doing, rather than freezing.
    ImportPlan::Read read;
    QProgressDialog progress(QStringLiteral("正在读取文件 %1，请稍候…").arg(QDir::toNativeSeparators(path)), QString(),
                             0, 0, contacts_->view().window());
    progress.setObjectName(QStringLiteral("frmImportProgress"));
    progress.setWindowTitle(Dialogs::applicationTitle());
    // Without the button there is no way to break off the read; the range 0 to 0 above shows a
    // busy bar, as the length of the work is not known.
    progress.setCancelButton(nullptr);
    progress.setMinimumDuration(0);
    // The lambda holds references to this function's locals and arguments, which is sound only
    // because wait() below runs before the function returns.
    std::unique_ptr<QThread> worker(
        QThread::create([&read, &bytes, room, &path, &columns] { read = ImportPlan::ReadBytes(bytes, room, path, columns); }));
    // Connected before the start so the signal cannot be missed. It comes from the worker's thread
    // and is queued for the window's, so a worker that ends before exec() still closes the dialog.
    connect(worker.get(), &QThread::finished, &progress, &QDialog::accept);
    worker->start();
    progress.exec();
    // The dialog may close before the worker is done. Without this wait read could be returned
    // half written, and a QThread must not be destroyed while it runs.
    worker->wait();
    return read;
}

void ExchangeCommands::mnuImport_Click() {
    Dialogs& dialogs = Dialogs::instance();
    QWidget* window = contacts_->view().window();
    if (!importAllowed())
        return;
    dialogs.message(window, CsvImport::noticeText(), Dialogs::Icon::Information);
    const QString chosen = TextUtil::TrimTrailing(
        dialogs.openFile(window, CsvImport::dialogTitle(), CsvImport::dialogFilters(), startFolder_));
    if (chosen.isEmpty())
        return;
    importFile(chosen);
}

// Shows no notice first, and the menu item does not fix the format: importFile() goes by content,
// so a CSV file chosen here is read as CSV.
void ExchangeCommands::mnuImportVCard_Click() {
    if (!importAllowed())
        return;
    const QString chosen = TextUtil::TrimTrailing(Dialogs::instance().openFile(
        contacts_->view().window(), VCard::importDialogTitle(), VCard::dialogFilters(), startFolder_));
    if (chosen.isEmpty())
        return;
    importFile(chosen);
}

QList<QStringList> ExchangeCommands::listRows() const {
    const ListView& list = contacts_->view().list();
    QList<QStringList> rows;
    rows.reserve(list.rowCount());
    // The list numbers its rows from 1, so the last one is rowCount() itself.
    for (int i = 1; i <= list.rowCount(); ++i)
        rows.append(list.rowCells(i));
    return rows;
}

void ExchangeCommands::mnuOutport_Click() {
    Dialogs& dialogs = Dialogs::instance();
    QWidget* window = contacts_->view().window();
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
    QWidget* window = contacts_->view().window();
    const QString chosen =
        dialogs.openFile(window, VCard::exportDialogTitle(), VCard::dialogFilters(), startFolder_);
    // The trimmed text serves the test alone; the export gets the path as chosen.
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
