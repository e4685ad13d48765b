#pragma once

#include "store/HistoryStore.h"

#include <QObject>
#include <QStringList>
#include <optional>

class RecordPanel;
class QAction;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QWidget;

// The history side of the main window: lstHistory shows the customer last loaded, txtMemo and
// cmdAddHistory add to it, the pop-up menu mnuSubMenu modifies or deletes an entry. Every
// change reaches the customer's file at once.
class HistoryCommands : public QObject {
    Q_OBJECT
public:
    // The main window's controls this side works with.
    struct Controls {
        QListWidget* lstHistory;
        QLineEdit* txtMemo;
        QPushButton* cmdAddHistory;
        QMenu* mnuSubMenu;
        QAction* mnuSModify;
        QAction* mnuSDelete;
    };

    // Attaches to the controls and enables the commands; the customer is the one the record
    // panel shows. Messages go to window, which owns this object.
    HistoryCommands(QWidget* window, const RecordPanel* panel, const Controls& controls, HistoryStore& store);

    // The customer whose entries lstHistory holds; nullopt after ClearHistory.
    const std::optional<QString>& listedName() const { return listedName_; }

public slots:
    // ClearHistory, then the entries of the customer's file in file order.
    void LoadHistory(const QString& trimmedName);
    void ClearHistory();
    // Removes the history of a deleted customer.
    void RemoveHistoryFile(const QString& name);

public:
    bool AppendHistory(const QString& trimmedName, const QString& entry);

    // The sentence naming the characters that a history file cannot hold, and what to do.
    static QString unstorableMessage(const QString& sentence);

    void cmdAddHistory_Click();
    void lstHistory_DblClick();
    void lstHistory_MouseDown(int button, QPoint position);
    void mnuSModify_Click();
    void mnuSDelete_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report(const QString& error);

    QWidget* window_;
    const RecordPanel* panel_;
    HistoryStore& store_;
    QListWidget* list_;
    // Kept from construction: the filter still sees the viewport's last events while the list is
    // destroyed, when the list itself can no longer be asked for it.
    QWidget* listViewport_ = nullptr;
    QLineEdit* memo_;
    QPushButton* add_;
    QMenu* menu_;
    std::optional<QString> listedName_;
};
