/*
 * Splits delimited text into records, one per call of next(), without copying it: a record is a
 * list of byte offsets, and value() builds its bytes on request. next() tries readQuoted() first
 * and, when that fails, rewinds and lets readPlain() take a single line. Both fill values_ and
 * count_ through keepValue() and move pos_ and nextLine_ past the record. The reader holds a view,
 * so the bytes must outlive it.
 */
#include "exchange/CsvReader.h"

#include <cstring>

CsvReader::CsvReader(QByteArrayView text, char delimiter) : text_(text), delimiter_(delimiter) {}

qsizetype CsvReader::lineEnd(qsizetype pos) const {
    while (pos < text_.size() && text_[pos] != '\r' && text_[pos] != '\n')
        ++pos;
    return pos;
}

qsizetype CsvReader::afterLineEnd(qsizetype pos) const {
    if (pos < text_.size() && text_[pos] == '\r')
        ++pos;
    else if (pos < text_.size() && text_[pos] == '\n')
        return pos + 1;
    else
        return pos;
    if (pos < text_.size() && text_[pos] == '\n')
        ++pos;
    return pos;
}

// A CR directly before an LF is not counted, its LF is: "a\r\nb\rc" has two ends.
qsizetype CsvReader::lineEndsIn(qsizetype from, qsizetype to) const {
    qsizetype ends = 0;
    for (qsizetype i = from; i < to; ++i)
        if (text_[i] == '\n' || (text_[i] == '\r' && (i + 1 >= text_.size() || text_[i + 1] != '\n')))
            ++ends;
    return ends;
}

// count_ grows even when the span is not kept: with keep 2, a record of five values leaves two
// spans and a count of 5.
void CsvReader::keepValue(int keep, Span span) {
    if (count_++ < keep)
        values_.append(span);
}

// pos_ and nextLine_ change only on success, but values read before a failure stay in values_ and
// count_ until next() clears them.
bool CsvReader::readQuoted(int keep) {
    qsizetype pos = pos_;
    const qsizetype size = text_.size();
    for (;;) {
        if (pos < size && text_[pos] == '"') {
            // Runs to the quote that is not doubled.
            qsizetype close = pos + 1;
            for (;;) {
                const void* found = std::memchr(text_.data() + close, '"', size_t(size - close));
                if (!found)
                    return false;
                close = static_cast<const char*>(found) - text_.data();
                if (close + 1 < size && text_[close + 1] == '"') {
                    close += 2;
                    continue;
                }
                break;
            }
            const qsizetype after = close + 1;
            if (after < size && text_[after] != delimiter_ && text_[after] != '\r' && text_[after] != '\n')
                return false;
            // The span leaves out the outer quotes but still holds the doubled ones: "a""b" at
            // offset 0 gives 1 to 5, and value() joins the pair.
            keepValue(keep, {pos + 1, close, true});
            pos = after;
        } else {
            qsizetype end = pos;
            while (end < size && text_[end] != delimiter_ && text_[end] != '\r' && text_[end] != '\n')
                ++end;
            keepValue(keep, {pos, end, false});
            pos = end;
        }
        if (pos < size && text_[pos] == delimiter_) {
            // A delimiter promises one more value, so "a," at the end of the text goes round again
            // and adds an empty second one.
            ++pos;
            continue;
        }
        nextLine_ += lineEndsIn(pos_, pos) + (pos < size ? 1 : 0);
        pos_ = afterLineEnd(pos);
        return true;
    }
}

void CsvReader::readPlain(int keep) {
    const qsizetype end = lineEnd(pos_);
    qsizetype start = pos_;
    for (;;) {
        const void* found = std::memchr(text_.data() + start, delimiter_, size_t(end - start));
        const qsizetype stop = found ? static_cast<const char*>(found) - text_.data() : end;
        keepValue(keep, {start, stop, false});
        if (stop == end)
            break;
        start = stop + 1;
    }
    nextLine_ += 1;
    pos_ = afterLineEnd(end);
}

bool CsvReader::next(int keep) {
    if (pos_ >= text_.size())
        return false;
    line_ = nextLine_;
    values_.clear();
    count_ = 0;
    const qsizetype start = pos_;
    if (!readQuoted(keep)) {
        pos_ = start;
        nextLine_ = line_;
        values_.clear();
        count_ = 0;
        readPlain(keep);
    }
    return true;
}

QByteArray CsvReader::value(int i, qsizetype maxBytes, bool skipBlanks) const {
    if (i < 0 || i >= values_.size())
        return {};
    Span span = values_.at(i);
    while (skipBlanks && span.start < span.end && text_[span.start] == ' ')
        ++span.start;
    qsizetype length = span.end - span.start;
    // The limit cuts the raw bytes before doubled quotes are joined, so the result can be shorter
    // than maxBytes: a""b cut to 3 gives a".
    if (maxBytes >= 0 && length > maxBytes)
        length = maxBytes;
    const QByteArrayView raw = text_.sliced(span.start, length);
    if (!span.quoted)
        return raw.toByteArray();
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype k = 0; k < raw.size(); ++k) {
        out += raw[k];
        if (raw[k] == '"' && k + 1 < raw.size() && raw[k + 1] == '"')
            ++k;
    }
    return out;
}
