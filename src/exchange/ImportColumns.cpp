/*
 * Pairs the first rows of a CSV file with a column map and keeps that map for later files with the
 * same headings. The constructor takes the remembered map or, failing that, the one the headings
 * suggest; landing() applies the current map to a row, and remember() stores it. What is stored is
 * written by mapText() and checked by mapFrom() before it is used again.
 */
#include "exchange/ImportColumns.h"

#include "core/Settings.h"
#include "exchange/CsvImport.h"
#include "exchange/PersonName.h"

#include <QCryptographicHash>

namespace {

const QString kGroup = QStringLiteral("ImportColumns");
// A header of more columns than this is not shown whole.
constexpr int kColumnsShown = 256;

// The separator keeps the headings "ab", "c" apart from "a", "bc". Changing it or the hash would
// leave the maps already stored unfound.
QString keyOf(const QStringList& headings) {
    const QByteArray digest =
        QCryptographicHash::hash(headings.join(QChar(0x1F)).toUtf8(), QCryptographicHash::Sha1).toHex();
    return QString::fromLatin1(digest);
}

// "c0 c1 … c11 family given", kNone as -1.
QString mapText(const CsvColumnMap& map) {
    QStringList numbers;
    for (const int c : map.column)
        numbers.append(QString::number(c));
    numbers.append(QString::number(map.familyColumn));
    numbers.append(QString::number(map.givenColumn));
    return numbers.join(u' ');
}

// Takes exactly 14 numbers, each from -1 to 255; anything else gives nullopt, and the constructor
// falls back on the headings.
std::optional<CsvColumnMap> mapFrom(const QString& text) {
    const QStringList numbers = text.split(u' ', Qt::SkipEmptyParts);
    if (numbers.size() != kContactFieldCount + 2)
        return std::nullopt;
    std::array<int, kContactFieldCount + 2> values{};
    for (int i = 0; i < numbers.size(); ++i) {
        bool ok = false;
        values[i] = numbers.at(i).toInt(&ok);
        if (!ok || values[i] < CsvColumnMap::kNone || values[i] >= kColumnsShown)
            return std::nullopt;
    }
    CsvColumnMap map;
    for (int f = 0; f < kContactFieldCount; ++f)
        map.column[f] = values[f];
    map.familyColumn = values[kContactFieldCount];
    map.givenColumn = values[kContactFieldCount + 1];
    map.byHeading = true;
    return map;
}

} // namespace

ImportColumns::ImportColumns(const QByteArray& bytes, const Settings& settings, int rows) {
    // One row more than asked for, as the first is the header: 10 rows mean 11 read. An empty
    // preview leaves both headings and rows empty.
    const QList<QStringList> preview = CsvImport::PreviewRows(bytes, rows + 1, kColumnsShown);
    headings_ = preview.value(0);
    rows_ = preview.mid(1);
    // The widest row counts, so columns beyond the header can be chosen too.
    for (const QStringList& row : preview)
        columns_ = qMax(columns_, int(row.size()));
    map_ = remembered(headings_, settings).value_or(CsvColumnMap::forHeadings(headings_));
}

bool ImportColumns::needed() const {
    return map_.byHeading;
}

ContactRecord ImportColumns::landing(int r) const {
    const QStringList& values = rows_.at(r);
    ContactRecord raw;
    // value() gives an empty string for kNone and for a column this row is too short to have.
    for (int f = 0; f < kContactFieldCount; ++f)
        raw[f] = values.value(map_.column[f]);
    if (map_.column[kName] == CsvColumnMap::kNone)
        raw[kName] = PersonName::Join(values.value(map_.familyColumn), values.value(map_.givenColumn));
    return CsvImport::FitImported(raw);
}

bool ImportColumns::remember(const Settings& settings) const {
    return settings.SaveSetting(keyOf(headings_), mapText(map_), kGroup);
}

std::optional<CsvColumnMap> ImportColumns::remembered(const QStringList& headings, const Settings& settings) {
    if (!settings.Contains(keyOf(headings), kGroup))
        return std::nullopt;
    return mapFrom(settings.GetSetting(keyOf(headings), QString(), kGroup));
}
