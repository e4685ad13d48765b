#pragma once

#include "gui/GuiLayer.h"

#include <QIdentityProxyModel>

// The columns of Qt's file dialog in Chinese whatever the session's locale: Qt's file list takes
// its dates and sizes from the system locale (English under C, the locale of cron, "env -i" and
// minimal systems) and its type names from a catalogue that Debian's Chinese translation leaves
// out ("Folder"). Only the dialog is changed: the call log keeps the system locale's time.
class ChineseFileColumns : public QIdentityProxyModel {
    Q_OBJECT
public:
    // The columns of Qt's file list.
    enum Column { Name, Size, Type, Modified };

    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // "文件夹" for a folder, "CSV 文件" for a file by its last suffix, "文件" without one.
    static QString typeText(bool folder, const QString& fileName);
    static QString dateText(const QDateTime& time);
};
