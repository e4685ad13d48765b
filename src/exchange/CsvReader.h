#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// The records of comma-separated (or tab-separated) text, read from its bytes: UTF-8, code page
// 936, GB18030 and BIG5 never hold a quote, a comma, a tab or a line end inside a character.
//
// A line ends at CR LF, LF or CR. A value that begins with a double quote runs to the quote that
// closes it (RFC 4180): it keeps its commas and line breaks, and "" inside it is one quote. A
// quote that does not close, or that closes with anything but a delimiter or a line end after
// it, leaves its line to be read as the Windows program reads it: split at every delimiter,
// quotes ordinary characters; the lines after it are read on their own. A value that does not
// begin with a quote is the text up to the next delimiter, quotes and all.
class CsvReader {
public:
    CsvReader(QByteArrayView text, char delimiter = ',');

    // Reads the next record, keeping the places of its first `keep` values (the others are only
    // counted, so a line of a million commas costs no memory). False at the end of the text.
    bool next(int keep);

    // The line the record begins on, counted from 1.
    qsizetype line() const { return line_; }
    // Values the record has, kept or not.
    qsizetype count() const { return count_; }
    // Whether the record is an empty line.
    bool blank() const { return count_ == 1 && values_.size() == 1 && values_.first().end == values_.first().start &&
                                !values_.first().quoted; }
    // Value i of the record (empty when it has none such, or it was not kept), quotes removed
    // and "" made one quote, at most maxBytes of it (after the blanks before it when skipBlanks).
    QByteArray value(int i, qsizetype maxBytes = -1, bool skipBlanks = false) const;

private:
    struct Span {
        qsizetype start = 0;
        qsizetype end = 0;
        bool quoted = false;
    };
    // Where the line that begins at pos ends, and where the next one begins.
    qsizetype lineEnd(qsizetype pos) const;
    qsizetype afterLineEnd(qsizetype pos) const;
    // Line ends between from and to.
    qsizetype lineEndsIn(qsizetype from, qsizetype to) const;
    // Reads a record as RFC 4180 does; false when a quoted value does not close properly.
    bool readQuoted(int keep);
    void readPlain(int keep);
    void keepValue(int keep, Span span);

    QByteArrayView text_;
    char delimiter_;
    qsizetype pos_ = 0;
    qsizetype nextLine_ = 1;
    qsizetype line_ = 0;
    qsizetype count_ = 0;
    QList<Span> values_;
};
