#pragma once

#include <QString>
#include <QStringList>

// Rules of group mail that need no window.
namespace GroupMail {

// Appended to every group mail: five empty lines, a rule and the disclaimer naming the
// product's home page. Lines end with CR LF.
QString Footer(const QString& homePage);

// The addresses to mail, in row order, from the e-mail cells of the contact list: a cell
// counts when, with trailing blanks and NULs removed, it is not empty and holds an "@".
// Equal addresses stay: each row gets its own mail.
QStringList Recipients(const QStringList& emailCells);

} // namespace GroupMail
