#pragma once

#include "gui/GuiLayer.h"

#include <QListWidget>

// The row of the list box's selected item; -1 when none is selected. A right click never changes
// the selection, so commands act on the item selected before.
inline int SelectedIndex(const QListWidget* list) {
    const QListWidgetItem* item = list->currentItem();
    return item && item->isSelected() ? list->row(item) : -1;
}
