#pragma once

#include "core/DataDir.h"
#include "flatstore/HistoryFolder.h"
#include "reminders/ReminderRecord.h"
#include "support/TestData.h"

#include <QDate>
#include <QDir>

// A small book for the caller display: 张三 with a reminder and a history entry, 李四 whose
// phone is stored with blanks around it and who has a history entry of his own.
namespace CallerBook {

inline const QStringList kZhang{u"张三"_qs,         u"星河公司"_qs,    u"销售部"_qs, u"经理"_qs,
                                u"北京市朝阳区"_qs, QString(),         QString(),    u"100020"_qs,
                                u"01065881234"_qs,  u"13812345678"_qs, QString(),    QString()};
inline const QStringList kLi{u"李四"_qs,         u"海天贸易"_qs, QString(),          QString(),
                             QString(),          QString(),      QString(),          QString(),
                             u" 02150501234"_qs, QString(),      u"057187650000"_qs, QString()};

inline bool write(const DataDir& data) {
    if (!QDir().mkpath(data.history()))
        return false;
    const HistoryFolder history(data.history());
    return TestData::writeFile(data.personFile(),
                               TestData::contactRecord(kZhang) + TestData::contactRecord(kLi)) &&
           TestData::writeFile(data.reminderFile(),
                               ReminderRecord::make(u"张三"_qs, u"03月07日"_qs, u"生日"_qs).toBytes()) &&
           history.AppendHistory(u"张三"_qs, HistoryFolder::makeEntry(QDate(2024, 3, 5), u"报价"_qs)).ok &&
           history.AppendHistory(u"李四"_qs, HistoryFolder::makeEntry(QDate(2024, 4, 1), u"回访"_qs)).ok;
}

} // namespace CallerBook
