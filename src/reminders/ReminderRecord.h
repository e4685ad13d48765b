#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <string_view>
#include <unordered_map>

// One reminder. In memory each text is a fixed field of characters (cut and blank-padded to its
// width); in the reminder file the same widths are bytes of code page 936.
struct ReminderRecord {
    static constexpr int kNameWidth = 10;
    static constexpr int kDateWidth = 8;
    static constexpr int kMemoWidth = 40;
    static constexpr int kSize = 60; // bytes in the file
    static constexpr int kNameOffset = 0;
    static constexpr int kDateOffset = 10;
    static constexpr int kMemoOffset = 18;
    static constexpr int kDeletedOffset = 58;

    QString name; // always kNameWidth characters
    QString date; // always kDateWidth characters
    QString memo; // always kMemoWidth characters
    bool deleted = false;

    // A record from texts, each cut to what its field keeps in the file (fieldText): the table
    // holds what the next start reads back, so a customer finds its reminders before and after.
    static ReminderRecord make(const QString& name, const QString& date, const QString& memo);

    // The 60 bytes of the file: texts cut to whole characters and blank-padded; the deleted
    // flag as a 16-bit little-endian integer, -1 (FF FF) when deleted.
    QByteArray toBytes() const;
    // Reads 60 bytes: each text with trailing blanks and NULs removed, then padded again; any
    // non-zero flag counts as deleted.
    static ReminderRecord fromBytes(const char* bytes);
    // True when the date field of these 60 bytes is eight zero bytes: the end of the data.
    static bool isEndMark(const char* bytes);

    // The text cut to width characters (never between the halves of a surrogate pair) and
    // padded with blanks to width.
    static QString fixedChars(const QString& text, int width);
    // The text as a field of width bytes keeps it: cut to the whole code page 936 characters
    // that fit, padded with blanks to width characters.
    static QString fieldText(const QString& text, int width);
    // The name a customer's reminders are filed under: the trimmed name cut to the name field's
    // bytes, without trailing blanks. Customers whose names cut to the same text share them.
    static QString filedName(const QString& trimmedName);

    // For a whole file: most records share their texts (a customer's name, a date, a memo), so
    // each distinct field is converted once. Same results as toBytes and fromBytes. The bytes
    // given to fromBytes and the records given to toBytes must outlive the converter: what it
    // has seen is keyed by views into them.
    class Converter {
    public:
        QByteArray toBytes(const ReminderRecord& record);
        ReminderRecord fromBytes(const char* bytes);

    private:
        QString text(int field, const char* bytes);
        QByteArray field(int field, const QString& text);
        std::array<std::unordered_map<std::string_view, QString>, 3> texts_;
        std::array<std::unordered_map<std::u16string_view, QByteArray>, 3> fields_;
    };
};
