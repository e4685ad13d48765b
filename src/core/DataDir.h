#pragma once

#include <QString>
#include <optional>

// The data folder ("Data") and the paths of every stored file in it.
class DataDir {
public:
    // chosen: the folder was named on the command line (--data), so whatever starts the
    // program again on the user's behalf must name it too.
    explicit DataDir(QString root, bool chosen = false);

    // The folder to use: overridePath when given; otherwise "Data" beside the executable when
    // that folder exists, or when the executable's folder is writable and not a system folder
    // such as /usr/bin (a portable install); otherwise $XDG_DATA_HOME/<executable base name>/Data.
    static DataDir resolve(const QString& overridePath = QString());
    // The same for the program programName in executableFolder: velmora-cli reads the folder of
    // velmora installed beside it.
    static DataDir resolve(const QString& overridePath, const QString& executableFolder,
                           const QString& programName);
    static QString executableFolder();

    const QString& root() const { return root_; }
    bool chosenOnCommandLine() const { return chosen_; }
    // The folder that holds the data folder (what a user backs up, and where dialogs start).
    QString parentFolder() const;
    // What the backup pointer opens: the executable's folder when Data lies beside it (the user
    // sees Data there), otherwise the data folder itself, since its parent means nothing to
    // the user (~/.local/share/velmora) or may be anything (--data).
    QString backupFolder() const;
    QString history() const;
    QString logFiles() const;
    QString personFile() const;
    QString reminderFile() const;
    QString reminderBackup() const;
    QString todayList() const;
    QString lockFile() const;

    // The shared customer book this desk works on (a PostgreSQL URL as libpq reads it), or empty
    // when the book is this folder's files. The folder still holds the desk's own files: its
    // lock, today's reminder list and, for a file book, everything else.
    const QString& serverBook() const { return serverBook_; }
    void setServerBook(const QString& url) { serverBook_ = url; }

    // Creates Data, Data/History and Data/LogFiles where missing. Returns the folder that could
    // not be created, or nullopt when all exist.
    std::optional<QString> ensureFolders() const;

private:
    QString root_;
    bool chosen_ = false;
    QString serverBook_;
};
