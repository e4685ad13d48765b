#include "gui/QtDialogs.h"

#include "gui/InputBox.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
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

namespace {

void prepare(QMessageBox& box, const QString& text, Dialogs::Icon icon, const QString& title) {
    box.setWindowTitle(title.isEmpty() ? Dialogs::applicationTitle() : title);
    // Texts break lines with a carriage return alone, which a Qt label would draw as a blank.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    box.setText(shown);
    box.setTextFormat(Qt::PlainText);
    switch (icon) {
    case Dialogs::Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Dialogs::Icon::Stop:
        box.setIcon(QMessageBox::Critical);
        break;
    case Dialogs::Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
}

} // namespace

void QtDialogs::message(QWidget* parent, const QString& text, Icon icon, const QString& title) {
    QMessageBox box(parent);
    prepare(box, text, icon, title);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

int QtDialogs::choose(QWidget* parent, const QString& text, Icon icon, const QStringList& buttons,
                      const QString& title) {
    QMessageBox box(parent);
    prepare(box, text, icon, title);
    QList<QAbstractButton*> shown;
    for (const QString& caption : buttons) {
        QPushButton* button = box.addButton(caption, QMessageBox::AcceptRole);
        if (shown.isEmpty())
            box.setDefaultButton(button);
        shown.append(button);
    }
    box.exec();
    return static_cast<int>(shown.indexOf(box.clickedButton()));
}

bool QtDialogs::question(QWidget* parent, const QString& text, const QString& title) {
    QMessageBox box(parent);
    prepare(box, text, Icon::None, title);
    box.setIcon(QMessageBox::Question);
    QPushButton* yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

std::optional<QString> QtDialogs::input(QWidget* parent, const QString& prompt, const QString& title,
                                        const QString& defaultText) {
    InputBox box(parent, title.isEmpty() ? applicationTitle() : title, prompt, defaultText);
    if (box.exec() != QDialog::Accepted)
        return std::nullopt;
    return box.text();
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
