#pragma once

#include "core/FileResult.h"
#include "store/HistoryStore.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// One plain-text file per customer in the History folder: the entries oldest first, one per
// line, each ended by CR LF, in code page 936. A missing file is an empty history, and an empty
// history leaves no file behind.
class HistoryFolder : public HistoryStore {
    Q_OBJECT
public:
    struct ReadResult {
        bool ok = true;
        QStringList entries;
        QString error; // names the file when !ok
    };
    using WriteResult = FileResult;

    explicit HistoryFolder(QString folder, QObject* parent = nullptr);

    // The histories of a data folder.
    Entries historyOf(const QString& name) const override;
    StoreResult addEntry(const QString& name, const QString& entry) override;
    StoreResult modifyEntry(const QString& name, int index, const QString& was, const QString& now) override;
    StoreResult deleteEntry(const QString& name, int index, const QString& was) override;
    StoreResult removeCustomer(const QString& name) override;
    static QString changedMeanwhileMessage(const QString& path);

    const QString& folder() const { return folder_; }

    // The file of a customer: the name trimmed of blanks at both ends, mapped by
    // HistoryFileName::fileNameFor.
    QString path(const QString& name) const;

    ReadResult load(const QString& name) const;
    // Appends one entry as a line, creating the file when it is missing.
    WriteResult AppendHistory(const QString& name, const QString& entry) const;
    // Replaces the file with these entries; no entries removes it.
    WriteResult SaveHistory(const QString& name, const QStringList& entries) const;
    // Removes the customer's file; a missing file is no error.
    WriteResult RemoveHistory(const QString& name) const;



    // File content to entries and back. Lines end at CR LF, a lone CR or a lone LF; a last
    // line without its end still counts.
    static QStringList parse(const QByteArray& bytes);
    static QByteArray serialize(const QStringList& entries);
    // An entry as one line: CR and LF inside it would split it into two entries on reading.
    static QByteArray encodeLine(const QString& entry);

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
    // Entry `index` of the customer's file, still reading `was`, changed by `change`; the file is
    // then rewritten. A conflict, writing nothing, when the entry no longer reads so.
    StoreResult changeEntry(const QString& name, int index, const QString& was,
                            const std::function<void(QStringList&)>& change);
    QString gbkPathForMessages(const QString& name) const;

    QString folder_;
};
