/*
 * Collects pointers to a main window's controls so that a test can drive and inspect them. The
 * constructor does the lookup, so each call of controls() searches the window again. The window
 * keeps ownership, and the pointers are good only while its controls exist.
 */
#pragma once

#include <memory>

// Pointers need no more than these names. A test that calls into a control includes that control's
// own header.
class FrmMain;
class CSysTray;
class ListView;
class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class RecordPanel;

// The main window's controls, found by their object names: the window keeps its controls to
// itself, and a test reaches them the way any outside tool would.
struct MainWindowControls {
    explicit MainWindowControls(const FrmMain& window);

    RecordPanel* panel;
    ListView* ListView1;
    QLabel* lblRemind;
    QListWidget* lstRemind;
    QLabel* lblHistory;
    QListWidget* lstHistory;
    QLineEdit* txtMemo;
    QPushButton* cmdAddHistory;
    QLabel* lblStatus;
    QListWidget* lstStatus;
    QLineEdit* txtTemp0;
    CSysTray* cSysTray1;
    QMenu* mnuCustomer;
    QAction* mnuAdd;
    QAction* mnuModify;
    QAction* mnuDelete;
    QAction* mnuFind;
    QAction* mnuImport;
    QAction* mnuOutport;
    QAction* mnuImportVCard;
    QAction* mnuOutportVCard;
    QAction* mnuEmail;
    QMenu* mnuSettings;
    QAction* mnuModem;
    QAction* mnuIP;
    QAction* mnuStartUp;
    QAction* mnuMailServer;
    QMenu* mnuRemind;
    QAction* mnuToday;
    QAction* mnuAddR;
    QAction* mnuDeleteR;
    QMenu* mnuHelp;
    QAction* mnuAbout;
    QAction* mnuIntroduction;
    QAction* mnuBackup;
    QMenu* mnuSubMenu;
    QAction* mnuSModify;
    QAction* mnuSDelete;
    QMenu* mnuReminder;
    QAction* mnuAddDate;
    QAction* mnudeletedate;
    QMenu* mnuCallList;
    QAction* mnuDialBack;
    QAction* mnuPrint;
    QAction* mnuOldRecords;
};

inline MainWindowControls controls(const FrmMain& window) {
    return MainWindowControls(window);
}
// The pointer is dereferenced at once, so the window must already have been created.
inline MainWindowControls controls(const FrmMain* window) {
    return MainWindowControls(*window);
}
// Borrows the window for the lookup only; ownership stays with the caller's unique_ptr.
inline MainWindowControls controls(const std::unique_ptr<FrmMain>& window) {
    return MainWindowControls(*window);
}
