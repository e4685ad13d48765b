#pragma once

#include "gui/GuiLayer.h"

#include <QList>
#include <QPair>
#include <QString>

class QGridLayout;
class QHBoxLayout;
class QPushButton;
class QWidget;

// The shape the settings windows share: boxes under their labels, then a test button on the
// left and 保存 and 取消 on the right.
namespace SettingsForm {

// One row per box, its label (the box's buddy) before it; the boxes at least boxWidth wide.
QGridLayout* labelledRows(QWidget* parent, const QList<QPair<QString, QWidget*>>& rows, int boxWidth = 240);

struct Buttons {
    QPushButton* test = nullptr;   // cmdTest
    QPushButton* save = nullptr;   // cmdSave, the default
    QPushButton* cancel = nullptr; // cmdCancel
    QHBoxLayout* layout = nullptr;
};
Buttons buttons(QWidget* parent, const QString& testText);

} // namespace SettingsForm
