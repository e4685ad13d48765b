// Writes a data folder for the whole-process start benchmark: a contact file of realistic
// Chinese customers, and optionally a reminder file and one history file per customer.
//   startup_fixture DATA_FOLDER CONTACTS [REMINDERS] [HISTORY_FILES]
#include "core/Cp936.h"
#include "store/ContactRecord.h"
#include "flatstore/HistoryFolder.h"
#include "reminders/ReminderRecord.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <cstdio>

namespace {

// Fills a data folder with made-up customers computed from their index alone, so equal arguments
// give equal files. The word lists feed nameOf and contactBytes, and digits supplies stable
// pseudo-random numbers. main creates the folders first, then writes the contact book, the
// reminders and the history files, stopping at the first failure. Reminders and histories call
// nameOf with the same indices as the book, which ties them to its customers.
const QStringList kSurnames = QStringLiteral(
    "王 李 张 刘 陈 杨 黄 赵 吴 周 徐 孙 马 朱 胡 郭 何 高 林 罗 郑 梁 谢 宋 唐 许 韩 冯 邓 曹 彭 曾 肖 田 董 袁 潘 于 蒋 蔡")
                                  .split(u' ');
const QStringList kGiven1 =
    QStringLiteral("建 国 志 明 秀 伟 海 晓 丽 小 文 永 德 春 玉 金 红 立 新 俊 子 雪 家 思 嘉 雨 宏 天 佳 振")
        .split(u' ');
const QStringList kGiven2 =
    QStringLiteral("华 平 强 芳 军 英 敏 杰 涛 辉 琳 静 超 勇 艳 斌 磊 洋 燕 鹏 婷 宇 峰 霞 刚 颖 浩 健 娜 波")
        .split(u' ');
const QStringList kCities = QStringLiteral("北京 上海 广州 深圳 杭州 南京 成都 武汉 西安 天津 苏州 重庆").split(u' ');
// Parallel to kCities, as is kPostcodes: contactBytes reads all three with one index, so a city
// added to one list needs an entry in the others.
const QStringList kAreaCodes =
    QStringLiteral("010 021 020 0755 0571 025 028 027 029 022 0512 023").split(u' ');
const QStringList kPostcodes =
    QStringLiteral("100022 200040 510620 518048 310012 210008 610041 430071 710061 300051 215021 400010")
        .split(u' ');
// contactBytes indexes this list and the next five with literal moduli (12, 12, 8, 8, 7, 7); a
// shortened list would be read past its end.
const QStringList kTrades = QStringLiteral("华远 恒通 鑫达 宏图 金鼎 东方 瑞丰 联创 天成 博雅 盛世 永信").split(u' ');
const QStringList kKinds =
    QStringLiteral("商贸 电子 机械 建材 物流 食品 服装 软件 医药 印务 化工 家具").split(u' ');
const QStringList kDistricts = QStringLiteral("朝阳区 海淀区 浦东新区 天河区 南山区 西湖区 鼓楼区 武侯区").split(u' ');
const QStringList kRoads = QStringLiteral("建国路 中山路 人民路 解放路 长江路 和平路 新华路 文化路").split(u' ');
const QStringList kDepartments = QStringLiteral("销售部 采购部 财务部 技术部 市场部 办公室 总经办").split(u' ');
const QStringList kTitles = QStringLiteral("经理 主管 总监 会计 工程师 总经理 助理").split(u' ');
const QStringList kMemos = QStringLiteral("生日 公司周年庆 合同续签 回访客户 送货 结账 年检").split(u' ');

// The i-th customer's name: one in four has a one-character given name (1200 of them), the
// others two characters, spread so neighbours do not share a surname; distinct for i < 4800.
QString nameOf(int i) {
    if (i % 4 == 0 && i / 4 < 1200)
        return kSurnames[(i / 4) % 40] + kGiven1[(i / 4 / 40) % 30];
    // 36000 is 40 * 30 * 30, the number of full names, and shares no factor with 7919, so indices
    // below 36000 give different n. For i = 1, n = 7919 picks entries 39, 17 and 6: 蔡立敏. The
    // product is taken in 64 bits because it outgrows int for large i.
    const int n = static_cast<int>((static_cast<long long>(i) * 7919) % 36000);
    return kSurnames[n % 40] + kGiven1[(n / 40) % 30] + kGiven2[n / 1200];
}

// Seeds a generator from i and salt; a different salt per field keeps one customer's numbers from
// being copies of each other.
QString digits(int i, int salt, int count) {
    quint64 x = static_cast<quint64>(i) * 2654435761u + static_cast<quint64>(salt) * 40503u + 12345u;
    QString out;
    for (int k = 0; k < count; ++k) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        // Takes high bits, since the low bits of a generator modulo 2^64 repeat after short
        // periods.
        out += QChar(u'0' + static_cast<char16_t>((x >> 33) % 10));
    }
    return out;
}

QByteArray contactBytes(int i) {
    const int city = i % kCities.size();
    // The order must follow kContactFields, whose widths are applied by position below. City,
    // trade and kind turn over like digits of a number: i = 157 gives 上海恒通电子有限公司, and the
    // combinations repeat after 1728.
    const QString fields[kContactFieldCount] = {
        nameOf(i),
        kCities[city] + kTrades[(i / 12) % 12] + kKinds[(i / 144) % 12] + QStringLiteral("有限公司"),
        kDepartments[i % 7],
        kTitles[(i / 7) % 7],
        kCities[city] + QStringLiteral("市") + kDistricts[(i / 3) % 8] + kRoads[(i / 5) % 8] +
            QString::number(1 + i % 300) + QStringLiteral("号"),
        QStringLiteral("www.%1.com.cn").arg(QStringLiteral("c") + digits(i, 5, 5)),
        QStringLiteral("kehu%1@163.com").arg(i),
        kPostcodes[city],
        kAreaCodes[city] + u'-' + digits(i, 1, 8),
        QStringLiteral("13") + digits(i, 2, 9),
        i % 4 == 0 ? kAreaCodes[city] + u'-' + digits(i, 3, 8) : QString(),
        i % 5 == 0 ? kAreaCodes[city] + u'-' + digits(i, 4, 8) : QString(),
    };
    QByteArray record;
    for (int k = 0; k < kContactFieldCount; ++k)
        record += Cp936::fixedField(fields[k], kContactFields[k].width);
    return record;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: startup_fixture DATA_FOLDER CONTACTS [REMINDERS] [HISTORY_FILES]\n");
        return 2;
    }
    const QDir data(args[1]);
    const int contacts = args[2].toInt();
    const int reminders = args.size() > 3 ? args[3].toInt() : 0;
    const int histories = args.size() > 4 ? args[4].toInt() : 0;
    // Creates the data folder too, as the parent of History, so it must precede the file writes.
    if (!QDir().mkpath(data.filePath(QStringLiteral("History"))))
        return 1;

    QByteArray book;
    book.reserve(contacts * kContactRecordSize);
    for (int i = 0; i < contacts; ++i)
        book += contactBytes(i);
    if (!writeFile(data.filePath(QStringLiteral("Person.txt")), book))
        return 1;

    if (reminders > 0) {
        QByteArray file;
        const QDate start(2024, 1, 1);
        for (int r = 0; r < reminders; ++r) {
            // 37 shares no factor with 366, the days of 2024, so the first 366 reminders fall on
            // different days; r = 10 gives 01月05日.
            const QDate day = start.addDays(static_cast<int>((static_cast<long long>(r) * 37) % 366));
            const QString date = QStringLiteral("%1月%2日")
                                     .arg(day.month(), 2, 10, QChar(u'0'))
                                     .arg(day.day(), 2, 10, QChar(u'0'));
            // qMax avoids a remainder by zero when the book is empty.
            file += ReminderRecord::make(nameOf(r % qMax(contacts, 1)), date, kMemos[r % kMemos.size()]).toBytes();
        }
        if (!writeFile(data.filePath(QStringLiteral("Reminder")), file))
            return 1;
    }

    const HistoryFolder history(data.filePath(QStringLiteral("History")));
    for (int i = 0; i < histories && i < contacts; ++i) {
        QStringList entries;
        // One to six entries in successive months; days stop at 28 so that February's dates are
        // valid.
        for (int e = 0; e < 1 + i % 6; ++e)
            entries << HistoryFolder::makeEntry(QDate(2023, 1 + e, 1 + i % 28),
                                               QStringLiteral("电话联系，洽谈第%1批订货事宜").arg(e + 1));
        if (!writeFile(history.path(nameOf(i)), HistoryFolder::serialize(entries)))
            return 1;
    }
    return 0;
}
