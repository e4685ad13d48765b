#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// A group mail written but not sent when the program had to end without asking (a signal, the
// end of the session). It is kept beside the settings and offered again when the group mail
// window next opens.
struct MailDraft {
    QString subject;
    QString content;
    QStringList attachments;

    bool isEmpty() const { return subject.isEmpty() && content.isEmpty() && attachments.isEmpty(); }

    // Where the draft is kept: beside the settings store, private to the user.
    static QString defaultPath();
    // The kept draft; nullopt when there is none or it cannot be read.
    static std::optional<MailDraft> load(const QString& path);
    bool save(const QString& path) const;
    static bool remove(const QString& path);
};
