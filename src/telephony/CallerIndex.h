#pragma once

#include "store/ContactStore.h"
#include "telephony/CallerMatch.h"

#include <QHash>
#include <QObject>

// Which contact a caller is, answered from an index of every contact's numbers instead of a
// walk down the list: a shared book of 100 000 contacts answers as fast as a small one. The
// answer is MatchCaller's over the store's list in its order. The index is made at the first
// call, follows contacts added at the end, and is made again at the next call after any other
// change of the book.
class CallerIndex : public QObject {
    Q_OBJECT
public:
    explicit CallerIndex(const ContactStore& store, QObject* parent = nullptr);

    struct Found {
        NumberClass numberClass = NumberClass::Landline;
        ContactId id = 0; // 0: nobody matches
    };
    Found find(const QString& number, const QString& ownAreaCode);

private:
    // Each compared cell's text (exact: trimmed; comparable: ComparableNumber) to the first
    // contact's position in the list, per class of columns.
    struct Keys {
        QHash<QString, qsizetype> mobile;
        QHash<QString, qsizetype> landline;
    };
    void rebuild();
    void addRows(qsizetype from);
    void changed(const ContactChange& change);

    const ContactStore& store_;
    QList<ContactId> ids_;
    Keys exact_;
    Keys comparable_;
    QString areaCode_;
    bool stale_ = true;
};
