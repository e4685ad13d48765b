#include "telephony/Tapi.h"

#include "core/Cp936.h"

#include <QtEndian>

namespace Tapi {

VarRecord::VarRecord(quint32 totalSize) : bytes_(static_cast<qsizetype>(totalSize), '\0') {
    setField(0, totalSize);
}

quint32 VarRecord::field(int offset) const {
    if (offset < 0 || offset + 4 > bytes_.size())
        return 0;
    return qFromLittleEndian<quint32>(bytes_.constData() + offset);
}

void VarRecord::setField(int offset, quint32 value) {
    if (offset < 0 || offset + 4 > bytes_.size())
        return;
    qToLittleEndian<quint32>(value, bytes_.data() + offset);
}

void VarRecord::reset(quint32 fixedSize) {
    const quint32 total = static_cast<quint32>(bytes_.size());
    bytes_.fill('\0');
    setField(0, total);
    setField(4, fixedSize);
    setField(8, qMin(fixedSize, total));
}

void VarRecord::putText(const QByteArray& text, int sizeField, int offsetField) {
    const quint32 size = static_cast<quint32>(text.size()) + 1; // with the terminating zero
    const quint32 used = dwUsedSize();
    setField(4, dwNeededSize() + size);
    if (used + size > static_cast<quint32>(bytes_.size())) {
        setField(sizeField, 0);
        setField(offsetField, 0);
        return;
    }
    std::copy(text.cbegin(), text.cend(), bytes_.begin() + used);
    bytes_[static_cast<qsizetype>(used + size - 1)] = '\0';
    setField(sizeField, size);
    setField(offsetField, used);
    setField(8, used + size);
}

QString VarRecord::textAt(quint32 offset, quint32 size) const {
    const qsizetype total = bytes_.size();
    if (size == 0 || offset >= static_cast<quint32>(total))
        return QString();
    const qsizetype begin = static_cast<qsizetype>(offset);
    // size + 1 bytes at most, computed without overflow for a size near the 32-bit limit.
    const qsizetype limit = qMin<qint64>(total, static_cast<qint64>(begin) + static_cast<qint64>(size) + 1);
    qsizetype end = begin;
    while (end < limit && bytes_.at(end) != '\0')
        ++end;
    return Cp936::decode(bytes_.constData() + begin, end - begin);
}

QString resultHex(qint32 result) {
    return QString::number(static_cast<quint32>(result), 16).toUpper();
}

} // namespace Tapi
