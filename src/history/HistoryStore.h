#pragma once

#include "core/FileResult.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

// One plain-text file per customer in the History folder: the entries oldest first, one per
// line, each ended by CR LF, in code page 936. A missing file is an empty history, and an empty
// history leaves no file behind.
class HistoryStore {
public:
    struct ReadResult {
        bool ok = true;
        QStringList entries;
        QString error; // names the file when !ok
    };
    using WriteResult = FileResult;

    explicit HistoryStore(QString folder);

    const QString& folder() const { return folder_; }

    // The file of a customer: the name trimmed of blanks at both ends, mapped by fileNameFor.
    QString path(const QString& name) const;

    ReadResult load(const QString& name) const;
    // Appends one entry as a line, creating the file when it is missing.
    WriteResult AppendHistory(const QString& name, const QString& entry) const;
    // Replaces the file with these entries; no entries removes it.
    WriteResult SaveHistory(const QString& name, const QStringList& entries) const;
    // Removes the customer's file; a missing file is no error.
    WriteResult RemoveHistory(const QString& name) const;

    // The file name inside the History folder for a name already trimmed of blanks. A name that
    // could leave the folder or that the file system cannot hold ("/", "\", ":", "*", "?", '"',
    // "<", ">", "|", a control character, an unpaired surrogate, or being "", "." or "..") becomes
    // ":" followed by the name with each such character and each "%" written as "%" and four
    // hex digits. No plain name holds ":", so such a file name never belongs to another customer.
    // Every other name is its own file name, as existing history files are named.
    static QString fileNameFor(const QString& trimmedName);
    // The name whose file this is, or nullopt when no name maps to it.
    static std::optional<QString> nameForFileName(const QString& fileName);

    // "yy年mm月dd日".
    static QString dateStamp(QDate date);
    // An entry made with the add button: the date stamp, "-", the memo trimmed of blanks.
    static QString makeEntry(QDate date, const QString& memo);

    // File content to entries and back. Lines end at CR LF, a lone CR or a lone LF; a last
    // line without its end still counts.
    static QStringList parse(const QByteArray& bytes);
    static QByteArray serialize(const QStringList& entries);
    // An entry as one line: CR and LF inside it would split it into two entries on reading.
    static QByteArray encodeLine(const QString& entry);

    // A folder copied from Windows with a zip tool or a Samba share may name a history file in
    // code page 936 bytes rather than UTF-8. That name, when the name needs it (not ASCII, not
    // mapped, every character in the code page); empty otherwise.
    static QByteArray gbkFileName(const QString& trimmedName);
    // The native path of the customer's GBK-named file when it exists and the UTF-8 one does
    // not: that file is then the customer's history.
    std::optional<QByteArray> gbkPathInUse(const QString& name) const;

    static QString readError(const QString& path);
    static QString writeError(const QString& path);
    static QString removeError(const QString& path);

private:
    // Before the first write: the GBK-named file in use takes the UTF-8 name, never replacing a
    // file of that name. The message naming the file when that fails.
    std::optional<QString> adoptGbkFile(const QString& name) const;
    QString gbkPathForMessages(const QString& name) const;

    QString folder_;
};
