/*
 * Writes a time of day with seconds even where the locale's short format leaves them out.
 */
#include "store/CallLogStore.h"

QString CallLogStore::timeText(const QTime& time, const QLocale& locale) {
    if (locale.language() == QLocale::C)
        return time.toString(QStringLiteral("H:mm:ss"));
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (!format.contains(u's')) {
        // Seconds go right after the minutes.
        const qsizetype minutes = format.lastIndexOf(u'm');
        // In "h:mm AP" the last m is at 3, giving "h:mm:ss AP".
        if (minutes >= 0)
            format.insert(minutes + 1, QStringLiteral(":ss"));
        else
            format = QStringLiteral("H:mm:ss");
    }
    return locale.toString(time, format);
}
