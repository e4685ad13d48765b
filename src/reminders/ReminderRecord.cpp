/*
 * Converts reminders between the fixed-width texts kept in memory and the 60-byte records of the
 * file. Each direction runs through one template, recordBytes or recordFrom, which sets the field
 * order and handles the deleted flag but takes the conversion of a single field as a parameter.
 * The plain toBytes and fromBytes pass encodeField and decodeField; Converter passes lookups that
 * call these same two for a text not seen before, so both routes share one layout.
 */
#include "reminders/ReminderRecord.h"

#include "core/Cp936.h"
#include "core/TextUtil.h"

QString ReminderRecord::fixedChars(const QString& text, int width) {
    qsizetype keep = qMin<qsizetype>(text.size(), width);
    // If the cut would split a surrogate pair, it moves back by one and the padding fills the gap:
    // at width 10 with a pair at positions 9 and 10, keep becomes 9 and one blank follows.
    if (keep > 0 && keep < text.size() && text.at(keep - 1).isHighSurrogate() &&
        text.at(keep).isLowSurrogate())
        --keep;
    return text.left(keep) + QString(width - keep, u' ');
}

// Cuts by bytes, then pads by characters: ten two-byte characters at width 10 keep five and gain
// five blanks.
QString ReminderRecord::fieldText(const QString& text, int width) {
    return fixedChars(Cp936::cutText(text, width), width);
}

QString ReminderRecord::filedName(const QString& trimmedName) {
    // Trimming comes after the cut because the cut itself can expose a blank: "ABCDEFGHI JK" cut
    // to 10 bytes ends in one.
    return TextUtil::TrimTrailing(Cp936::cutText(trimmedName, kNameWidth));
}

ReminderRecord ReminderRecord::make(const QString& name, const QString& date, const QString& memo) {
    ReminderRecord r;
    r.name = fieldText(name, kNameWidth);
    r.date = fieldText(date, kDateWidth);
    r.memo = fieldText(memo, kMemoWidth);
    return r;
}

namespace {

// Both arrays are indexed by field number (0 name, 1 date, 2 memo), the numbers recordBytes and
// recordFrom pass.
constexpr int kOffsets[] = {ReminderRecord::kNameOffset, ReminderRecord::kDateOffset,
                            ReminderRecord::kMemoOffset};
constexpr int kWidths[] = {ReminderRecord::kNameWidth, ReminderRecord::kDateWidth,
                           ReminderRecord::kMemoWidth};

QByteArray encodeField(int field, const QString& text) {
    return Cp936::fixedField(text, kWidths[field]);
}

// Takes the start of the record, not of the field. A memo of 20 two-byte characters fills its 40
// bytes and comes back as 20 characters and 20 blanks.
QString decodeField(int field, const char* bytes) {
    const int width = kWidths[field];
    return ReminderRecord::fixedChars(TextUtil::TrimTrailing(Cp936::decode(bytes + kOffsets[field], width)),
                                      width);
}

// Nothing is padded here, so fieldBytes must return the exact width of each field for the sum 10 +
// 8 + 40 + 2 to hold.
template <typename FieldBytes> QByteArray recordBytes(const ReminderRecord& r, FieldBytes fieldBytes) {
    QByteArray bytes;
    bytes.reserve(ReminderRecord::kSize);
    bytes += fieldBytes(0, r.name);
    bytes += fieldBytes(1, r.date);
    bytes += fieldBytes(2, r.memo);
    const char flag = r.deleted ? '\xFF' : '\0';
    bytes += flag;
    bytes += flag;
    return bytes;
}

template <typename FieldText> ReminderRecord recordFrom(const char* bytes, FieldText fieldText) {
    ReminderRecord r;
    r.name = fieldText(0, bytes);
    r.date = fieldText(1, bytes);
    r.memo = fieldText(2, bytes);
    r.deleted = bytes[ReminderRecord::kDeletedOffset] != 0 || bytes[ReminderRecord::kDeletedOffset + 1] != 0;
    return r;
}

} // namespace

QByteArray ReminderRecord::toBytes() const {
    return recordBytes(*this, encodeField);
}

ReminderRecord ReminderRecord::fromBytes(const char* bytes) {
    return recordFrom(bytes, decodeField);
}

QByteArray ReminderRecord::Converter::toBytes(const ReminderRecord& record) {
    return recordBytes(record, [this](int f, const QString& text) { return field(f, text); });
}

ReminderRecord ReminderRecord::Converter::fromBytes(const char* bytes) {
    return recordFrom(bytes, [this](int f, const char* b) { return text(f, b); });
}

QString ReminderRecord::Converter::text(int field, const char* bytes) {
    // A standard hash over a view of the bytes: Qt's byte-array hash and a copy of each key
    // made this lookup most of the time a 20000-reminder start spends reading its file.
    const std::string_view raw(bytes + kOffsets[field], static_cast<size_t>(kWidths[field]));
    auto [it, added] = texts_[field].try_emplace(raw);
    if (added)
        it->second = decodeField(field, bytes);
    return it->second;
}

QByteArray ReminderRecord::Converter::field(int field, const QString& text) {
    const QStringView view(text);
    const std::u16string_view key(view.utf16(), static_cast<size_t>(view.size()));
    // There is one map per field because the same text encodes to a different length in each.
    auto [it, added] = fields_[field].try_emplace(key);
    if (added)
        it->second = encodeField(field, text);
    return it->second;
}

// Only zero bytes count: a date field of blanks, as an empty date is written, does not end the
// data.
bool ReminderRecord::isEndMark(const char* bytes) {
    for (int i = 0; i < kDateWidth; ++i)
        if (bytes[kDateOffset + i] != 0)
            return false;
    return true;
}
