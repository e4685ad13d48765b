#include "gui/QtDialogs.h"

#include "gui/ChineseFileColumns.h"
#include "gui/InputBox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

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

// Room that window managers take from a title bar for the window's icon and its buttons (three of
// about 30 pixels, with margins, in the themes of openbox, GNOME and KDE).
constexpr int kTitleBarRoom = 150;

// A short text makes a narrow box, and the window manager then cuts the title ("Ve... ra"): the
// box is made at least as wide as its title needs. QMessageBox ignores a minimum width of its
// own and builds its layout anew when its icon changes, so the room is a spacer across the
// layout, added last.
int execWithWholeTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return box.exec();
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const int width = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + kTitleBarRoom;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
    return box.exec();
}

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
    execWithWholeTitle(box);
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
    execWithWholeTitle(box);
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
    execWithWholeTitle(box);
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
    dialog.setProxyModel(new ChineseFileColumns(&dialog));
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

PrintQueue::Outcome QtDialogs::printLines(QWidget*, const QString& jobName, const QStringList& lines) {
    return PrintQueue::printLines(lines, jobName);
}
