#include "app/QtDialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

namespace {

Dialogs* g_installed = nullptr;

} // namespace

Dialogs& Dialogs::instance() {
    static QtDialogs real;
    return g_installed ? *g_installed : real;
}

void Dialogs::setInstance(Dialogs* dialogs) {
    g_installed = dialogs;
}

void QtDialogs::message(QWidget* parent, const QString& text, Icon icon, const QString& title) {
    QMessageBox box(parent);
    box.setWindowTitle(title.isEmpty() ? applicationTitle() : title);
    // Texts break lines with a carriage return alone, which a Qt label would draw as a blank.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    box.setText(shown);
    box.setTextFormat(Qt::PlainText);
    switch (icon) {
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Stop:
        box.setIcon(QMessageBox::Critical);
        break;
    case Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

std::optional<QString> QtDialogs::input(QWidget* parent, const QString& prompt, const QString& title,
                                        const QString& defaultText) {
    bool ok = false;
    const QString answer = QInputDialog::getText(parent, title.isEmpty() ? applicationTitle() : title, prompt,
                                                 QLineEdit::Normal, defaultText, &ok);
    if (!ok)
        return std::nullopt;
    return answer;
}

QString QtDialogs::openFile(QWidget* parent, const QString& title, const QList<FileFilter>& filters,
                            const QString& folder) {
    // Each filter is shown by its description alone; the pattern in brackets after it is what the
    // dialog matches. "*.*" means every file, also one without a dot in its name.
    QStringList nameFilters;
    for (const FileFilter& f : filters)
        nameFilters << f.description + QStringLiteral(" (") +
                           (f.pattern == u"*.*" ? QStringLiteral("*") : f.pattern) + u')';
    QFileDialog dialog(parent, title, folder);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(nameFilters);
    if (!nameFilters.isEmpty())
        dialog.selectNameFilter(nameFilters.first());
    // Like the common open dialog without flags: a typed name of a file that does not exist is accepted.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

bool QtDialogs::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

std::optional<QString> QtDialogs::printLines(QWidget*, const QStringList& lines) {
    if (QPrinterInfo::defaultPrinter().isNull())
        return QStringLiteral("没有可用的打印机");
    QPrinter printer(QPrinterInfo::defaultPrinter());
    QTextDocument document;
    document.setPlainText(lines.join(u'\n'));
    document.print(&printer);
    if (printer.printerState() == QPrinter::Error)
        return QStringLiteral("打印失败");
    return std::nullopt;
}
