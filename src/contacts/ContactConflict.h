#pragma once

#include "store/ContactRecord.h"

#include <QStringList>

// A save that found the contact changed by another desk since it was shown: what to tell the
// user, and what the boxes hold when the user keeps what was typed. Texts are compared without
// the blanks that pad them.
namespace ContactConflict {

// The buttons of each question, the first the default.
QStringList changedButtons();
QStringList removedButtons();
enum ChangedAnswer { ShowCurrent = 0, KeepTyped = 1 };
enum RemovedAnswer { SaveAsNew = 0, DropTyped = 1 };

// Names every field the other desk changed with its value before and now, and marks those the
// user changed too.
QString changedMessage(const ContactRecord& shown, const ContactRecord& now, const ContactRecord& typed);
QString removedMessage();

// What the user typed, where the user changed a field; the field as it now stands elsewhere.
ContactRecord merged(const ContactRecord& shown, const ContactRecord& now, const ContactRecord& typed);

} // namespace ContactConflict
