#include "reminders/ReminderRecord.h"

#include "common/Cp936.h"
#include "common/TextUtil.h"

QString ReminderRecord::fixedChars(const QString& text, int width) {
    qsizetype keep = qMin<qsizetype>(text.size(), width);
    if (keep > 0 && keep < text.size() && text.at(keep - 1).isHighSurrogate() &&
        text.at(keep).isLowSurrogate())
        --keep;
    return text.left(keep) + QString(width - keep, u' ');
}

ReminderRecord ReminderRecord::make(const QString& name, const QString& date, const QString& memo) {
    ReminderRecord r;
    r.name = fixedChars(name, kNameWidth);
    r.date = fixedChars(date, kDateWidth);
    r.memo = fixedChars(memo, kMemoWidth);
    return r;
}

QByteArray ReminderRecord::toBytes() const {
    QByteArray bytes;
    bytes.reserve(kSize);
    bytes += Cp936::fixedField(name, kNameWidth);
    bytes += Cp936::fixedField(date, kDateWidth);
    bytes += Cp936::fixedField(memo, kMemoWidth);
    const char flag = deleted ? '\xFF' : '\0';
    bytes += flag;
    bytes += flag;
    return bytes;
}

ReminderRecord ReminderRecord::fromBytes(const char* bytes) {
    auto field = [bytes](int offset, int width) {
        return fixedChars(TextUtil::TrimTrailing(Cp936::decode(bytes + offset, width)), width);
    };
    ReminderRecord r;
    r.name = field(kNameOffset, kNameWidth);
    r.date = field(kDateOffset, kDateWidth);
    r.memo = field(kMemoOffset, kMemoWidth);
    r.deleted = bytes[kDeletedOffset] != 0 || bytes[kDeletedOffset + 1] != 0;
    return r;
}

bool ReminderRecord::isEndMark(const char* bytes) {
    for (int i = 0; i < kDateWidth; ++i)
        if (bytes[kDateOffset + i] != 0)
            return false;
    return true;
}
