#pragma once

#include "gui/GuiLayer.h"

#include <QString>
#include <QStringList>
#include <optional>

class Settings;
class QWidget;

// Customer data is personal data: the data folder and what is in it should be readable by its
// user only. The program creates them so; a folder that came from elsewhere (copied from another
// system, made by an earlier version) may be open to every account on the machine. It is never
// changed silently: the user is asked once whether to make it private.
class DataPrivacy {
public:
    explicit DataPrivacy(QString root);

    // The folder itself and every folder and file below it that the group or others may use,
    // without following links.
    QStringList openPaths() const;
    // Whether openPaths() would list anything; stops at the first such path and reads each
    // entry once, since every start asks it of a folder that may hold thousands of history files.
    bool anyOpen() const;
    // Takes the group's and others' permissions off them; the paths that could not be changed.
    QStringList makePrivate() const;

    static QString questionText(const QString& root);
    static QString failureText(const QStringList& paths);
    // The buttons of the question: make private (the default), keep as it is.
    static QStringList answers();

    // At start: when the folder is open to others and the question was never answered, asks it
    // and remembers the answer, so it is asked once (a box closed without an answer asks again
    // at the next start). knownOpen: anyOpen() as asked just before (on another thread).
    void checkAtStart(QWidget* parent, const Settings& settings,
                      std::optional<bool> knownOpen = std::nullopt) const;

    // The setting that remembers the answer, and its values.
    static inline const QString kSettingKey = QStringLiteral("DataAccess");
    static inline const QString kMadePrivate = QStringLiteral("private");
    static inline const QString kKeptOpen = QStringLiteral("kept");

private:
    QString root_;
};
