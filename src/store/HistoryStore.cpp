/*
 * Formats the text of a new history entry.
 */
#include "store/HistoryStore.h"

#include "core/TextUtil.h"

QString HistoryStore::dateStamp(QDate date) {
    // Two digits each: 5 March 2024 becomes 24年03月05日.
    return QStringLiteral("%1年%2月%3日")
        .arg(date.year() % 100, 2, 10, QChar(u'0'))
        .arg(date.month(), 2, 10, QChar(u'0'))
        .arg(date.day(), 2, 10, QChar(u'0'));
}

QString HistoryStore::makeEntry(QDate date, const QString& memo) {
    return dateStamp(date) + u'-' + TextUtil::TrimBlanks(memo);
}
