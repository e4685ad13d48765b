/*
 * Turns text into a printable sealed string and back, using one key file shared by both
 * directions. Sealing creates that file on first use; opening only reads it. A sealed value is the
 * prefix followed by the Base64 of nonce, authentication tag and ciphertext, so each value carries
 * the nonce needed to open it.
 */
#include "core/SecretStore.h"

#include "core/StoredFile.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

SecretStore::SecretStore(QString keyFile) : keyFile_(std::move(keyFile)) {}

std::optional<QByteArray> SecretStore::key(bool create) const {
    // sodium_init returns 1 when already initialised, so repeated calls pass.
    if (sodium_init() < 0)
        return std::nullopt;
    QFile file(keyFile_);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray k = file.readAll();
        if (k.size() == crypto_secretbox_KEYBYTES)
            return k;
        return std::nullopt; // a damaged key is never silently replaced: values sealed with it would be lost
    }
    // A key file that exists but cannot be read also stops here, so no new key overwrites it.
    if (!create || file.exists())
        return std::nullopt;
    QByteArray k(crypto_secretbox_KEYBYTES, '\0');
    crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(k.data()));
    // The key must be on disk before it is returned, or a value could be sealed under a key that
    // is then lost.
    if (!StoredFile::makeFolder(QFileInfo(keyFile_).absolutePath()) || !StoredFile::replace(keyFile_, k))
        return std::nullopt;
    return k;
}

std::optional<QString> SecretStore::seal(const QString& plain) const {
    const auto k = key(true);
    if (!k)
        return std::nullopt;
    const QByteArray message = plain.toUtf8();
    // 24 nonce bytes, 16 tag bytes, then the text: "abc" makes a 43-byte box.
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    // A nonce must not repeat under the same key, so each call draws a new one.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(message.constData()),
                          static_cast<unsigned long long>(message.size()), nonce,
                          reinterpret_cast<const unsigned char*>(k->constData()));
    return kPrefix + QString::fromLatin1(box.toBase64());
}

std::optional<QString> SecretStore::open(const QString& stored) const {
    if (!isSealed(stored))
        return stored;
    const auto k = key(false);
    if (!k)
        return std::nullopt;
    const QByteArray box = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1());
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Under 40 bytes the message size below would be negative; exactly 40 is a sealed empty text.
    if (box.size() < overhead)
        return std::nullopt;
    QByteArray message(box.size() - overhead, '\0');
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    // The tag is verified first, so a wrong key or altered box yields nullopt, not garbled text.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(message.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(box.size() - crypto_secretbox_NONCEBYTES),
                                   nonce, reinterpret_cast<const unsigned char*>(k->constData())) != 0)
        return std::nullopt;
    return QString::fromUtf8(message);
}
