/*
 * Finds a main window's controls by object name and stores them as typed pointers. The constructor
 * makes one find() call for each member, and find() ends the program when a control is missing. A
 * finished object therefore holds no null pointers, and tests can use its members without checking
 * them.
 */
#include "MainWindowControls.h"

#include "app/FrmMain.h"
#include "contacts/RecordPanel.h"
#include "desktop/CSysTray.h"
#include "gui/ListView.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

namespace {

// A control that is not there is a fault of the test or of the window: the test cannot go on.
template <class T>
T* find(const FrmMain& window, const char* name) {
    // Searches all descendants, not just direct children, and needs both the name and the type to
    // fit: a control with the right name but another class counts as missing.
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    // qFatal does not return, and its message names the control that was looked for.
    if (!found)
        qFatal("the main window has no %s", name);
    return found;
}

} // namespace

// The compiler cannot check these strings against the object names set in the window, so a rename
// there shows up only when a test runs. All lookups happen at once: a single missing control stops
// even a test that never uses it. Members are initialised in the order the header declares them,
// so the message names the first one missing in that order.
MainWindowControls::MainWindowControls(const FrmMain& window)
    : panel(find<RecordPanel>(window, "RecordPanel")),
      ListView1(find<ListView>(window, "ListView1")),
      lblRemind(find<QLabel>(window, "lblRemind")),
      lstRemind(find<QListWidget>(window, "lstRemind")),
      lblHistory(find<QLabel>(window, "lblHistory")),
      lstHistory(find<QListWidget>(window, "lstHistory")),
      txtMemo(find<QLineEdit>(window, "txtMemo")),
      cmdAddHistory(find<QPushButton>(window, "cmdAddHistory")),
      lblStatus(find<QLabel>(window, "lblStatus")),
      lstStatus(find<QListWidget>(window, "lstStatus")),
      txtTemp0(find<QLineEdit>(window, "txtTemp0")),
      cSysTray1(find<CSysTray>(window, "cSysTray1")),
      mnuCustomer(find<QMenu>(window, "mnuCustomer")),
      mnuAdd(find<QAction>(window, "mnuAdd")),
      mnuModify(find<QAction>(window, "mnuModify")),
      mnuDelete(find<QAction>(window, "mnuDelete")),
      mnuFind(find<QAction>(window, "mnuFind")),
      mnuImport(find<QAction>(window, "mnuImport")),
      mnuOutport(find<QAction>(window, "mnuOutport")),
      mnuImportVCard(find<QAction>(window, "mnuImportVCard")),
      mnuOutportVCard(find<QAction>(window, "mnuOutportVCard")),
      mnuEmail(find<QAction>(window, "mnuEmail")),
      mnuSettings(find<QMenu>(window, "mnuSettings")),
      mnuModem(find<QAction>(window, "mnuModem")),
      mnuIP(find<QAction>(window, "mnuIP")),
      mnuStartUp(find<QAction>(window, "mnuStartUp")),
      mnuMailServer(find<QAction>(window, "mnuMailServer")),
      mnuRemind(find<QMenu>(window, "mnuRemind")),
      mnuToday(find<QAction>(window, "mnuToday")),
      mnuAddR(find<QAction>(window, "mnuAddR")),
      mnuDeleteR(find<QAction>(window, "mnuDeleteR")),
      mnuHelp(find<QMenu>(window, "mnuHelp")),
      mnuAbout(find<QAction>(window, "mnuAbout")),
      mnuIntroduction(find<QAction>(window, "mnuIntroduction")),
      mnuBackup(find<QAction>(window, "mnuBackup")),
      mnuSubMenu(find<QMenu>(window, "mnuSubMenu")),
      mnuSModify(find<QAction>(window, "mnuSModify")),
      mnuSDelete(find<QAction>(window, "mnuSDelete")),
      mnuReminder(find<QMenu>(window, "mnuReminder")),
      mnuAddDate(find<QAction>(window, "mnuAddDate")),
      mnudeletedate(find<QAction>(window, "mnudeletedate")),
      mnuCallList(find<QMenu>(window, "mnuCallList")),
      mnuDialBack(find<QAction>(window, "mnuDialBack")),
      mnuPrint(find<QAction>(window, "mnuPrint")),
      mnuOldRecords(find<QAction>(window, "mnuOldRecords")) {}
