/*
 * Keeps one unsent group mail as a JSON object in a file and reads it back. Loading treats a file
 * that cannot be read, is not a JSON object or holds an empty mail alike: there is no draft.
 */
#include "mail/MailDraft.h"

#include "core/Settings.h"
#include "core/StoredFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kSubject = QStringLiteral("subject");
const QString kContent = QStringLiteral("content");
const QString kAttachments = QStringLiteral("attachments");

} // namespace

QString MailDraft::defaultPath() {
    return Settings().configFolder() + QStringLiteral("/GroupMailDraft.json");
}

std::optional<MailDraft> MailDraft::load(const QString& path) {
    const auto bytes = StoredFile::readAll(path);
    if (!bytes)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
    // Text that fails to parse gives a null document, which is caught here too.
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    // A missing key or a value of another type reads as empty.
    MailDraft draft{o.value(kSubject).toString(), o.value(kContent).toString(), {}};
    for (const QJsonValue& a : o.value(kAttachments).toArray())
        draft.attachments.append(a.toString());
    if (draft.isEmpty())
        return std::nullopt;
    return draft;
}

bool MailDraft::save(const QString& path) const {
    const QJsonObject o{
        {kSubject, subject}, {kContent, content}, {kAttachments, QJsonArray::fromStringList(attachments)}};
    // The folder must exist before the file is written; if it cannot be made, the write is not
    // tried.
    return StoredFile::makeFolder(QFileInfo(path).absolutePath()) &&
           StoredFile::replace(path, QJsonDocument(o).toJson());
}

bool MailDraft::remove(const QString& path) {
    return StoredFile::remove(path);
}
