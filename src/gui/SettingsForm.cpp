/*
 * Builds the common parts of a settings window as two separate layouts, which the caller places in
 * its window. The widgets made here belong to the given parent, and the caller connects the
 * buttons' clicks.
 */
#include "gui/SettingsForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace SettingsForm {

QGridLayout* labelledRows(QWidget* parent, const QList<QPair<QString, QWidget*>>& rows, int boxWidth) {
    auto* grid = new QGridLayout;
    for (int i = 0; i < rows.size(); ++i) {
        auto* label = new QLabel(rows[i].first, parent);
        // A mnemonic in the label's text moves the focus to its box.
        label->setBuddy(rows[i].second);
        grid->addWidget(label, i, 0);
        grid->addWidget(rows[i].second, i, 1);
    }
    // The minimum sits on the column, so it holds for all rows together.
    grid->setColumnMinimumWidth(1, boxWidth);
    return grid;
}

Buttons buttons(QWidget* parent, const QString& testText) {
    Buttons b;
    b.test = new QPushButton(testText, parent);
    b.test->setObjectName(QStringLiteral("cmdTest"));
    b.save = new QPushButton(QStringLiteral("保存"), parent);
    b.save->setObjectName(QStringLiteral("cmdSave"));
    b.save->setDefault(true);
    b.cancel = new QPushButton(QStringLiteral("取消"), parent);
    b.cancel->setObjectName(QStringLiteral("cmdCancel"));
    b.layout = new QHBoxLayout;
    b.layout->addWidget(b.test);
    // The stretch takes the spare width, which keeps test at the left edge.
    b.layout->addStretch();
    b.layout->addWidget(b.save);
    b.layout->addWidget(b.cancel);
    return b;
}

} // namespace SettingsForm
