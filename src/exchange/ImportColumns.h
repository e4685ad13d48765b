#pragma once

#include "exchange/CsvHeadings.h"
#include "store/ContactRecord.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <optional>

class Settings;

// What the import's preview shows of a CSV file and the columns the user chose for it. A choice
// is remembered per header (settings group ImportColumns, keyed by a digest of the headings),
// so the next file with the same header lands the same way.
class ImportColumns {
public:
    // The headings and first rows of the file, and the map to start from: the one remembered
    // for this header, else the one its headings choose.
    ImportColumns(const QByteArray& bytes, const Settings& settings, int rows = 10);

    const QStringList& headings() const { return headings_; }
    const QList<QStringList>& rows() const { return rows_; }
    int columnCount() const { return columns_; }
    const CsvColumnMap& map() const { return map_; }
    void setMap(const CsvColumnMap& map) { map_ = map; }

    // Whether the file needs the preview: its columns are taken by heading (known headings other
    // than the program's own, or a remembered choice); other files are read by position as the
    // Windows program reads them.
    bool needed() const;
    // Row r (from 0) as it will land in the twelve fields.
    ContactRecord landing(int r) const;

    // Keeps the map for files with these headings.
    bool remember(const Settings& settings) const;
    static std::optional<CsvColumnMap> remembered(const QStringList& headings, const Settings& settings);

private:
    QStringList headings_;
    QList<QStringList> rows_;
    int columns_ = 0;
    CsvColumnMap map_;
};
