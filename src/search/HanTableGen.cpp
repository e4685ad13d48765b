// Writes the table of Chinese characters that search keys are made from: every Mandarin reading
// the Unihan data gives a character (tone marks dropped, ü written v), the surname readings of
// ICU's Han-Latin/Names rules, and OpenCC's traditional-to-simplified form of each character.
// Run at build time, so that the program itself neither parses Unihan nor loads OpenCC.
//
// usage: han_table_gen Unihan_Readings.txt[.bz2] OUTPUT.inc

#include <archive.h>
#include <archive_entry.h>
#include <opencc/opencc.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

QByteArray readMaybeCompressed(const char* path) {
    // libarchive's raw format unpacks a bare .bz2 (or reads a plain file as it is).
    archive* a = archive_read_new();
    archive_read_support_filter_all(a);
    archive_read_support_format_raw(a);
    QByteArray bytes;
    archive_entry* entry = nullptr;
    if (archive_read_open_filename(a, path, 1 << 16) == ARCHIVE_OK &&
        archive_read_next_header(a, &entry) == ARCHIVE_OK) {
        char buffer[1 << 16];
        la_ssize_t n = 0;
        while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, static_cast<qsizetype>(n));
        if (n < 0)
            bytes.clear();
    }
    archive_read_free(a);
    return bytes;
}

// "zhāng" -> "zhang", "lǘ" -> "lv"; empty when something other than a plain syllable is left.
QString toneless(const QString& reading) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status))
        return {};
    const icu::UnicodeString in(reinterpret_cast<const UChar*>(reading.utf16()),
                                static_cast<int32_t>(reading.size()));
    const icu::UnicodeString decomposed = nfd->normalize(in, status);
    if (U_FAILURE(status))
        return {};
    QString out;
    for (int32_t i = 0; i < decomposed.length(); ++i) {
        const char16_t c = decomposed.charAt(i);
        if (c == u'\u0308' && out.endsWith(u'u'))
            out.back() = u'v';
        else if (c >= u'a' && c <= u'z')
            out.append(QChar(c));
        else if (c >= u'A' && c <= u'Z')
            out.append(QChar(c + (u'a' - u'A')));
        else if (c < u'\u0300' || c > u'\u036f')
            return {};
    }
    return out;
}

using Readings = QMap<char32_t, QStringList>;

void addReading(Readings& readings, char32_t codePoint, const QString& marked) {
    const QString plain = toneless(marked);
    if (!plain.isEmpty() && !readings[codePoint].contains(plain))
        readings[codePoint].append(plain);
}

// kMandarin holds readings; kHanyuPinyin, kXHC1983 and kTGHZ2013 hold "places:reading,reading".
bool readUnihan(const char* path, Readings& readings) {
    const QByteArray bytes = readMaybeCompressed(path);
    if (bytes.isEmpty())
        return false;
    const QStringList fields{QStringLiteral("kMandarin"), QStringLiteral("kHanyuPinyin"),
                             QStringLiteral("kXHC1983"), QStringLiteral("kTGHZ2013")};
    for (const QByteArray& line : bytes.split('\n')) {
        if (!line.startsWith("U+"))
            continue;
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() < 3 || !fields.contains(QString::fromLatin1(parts[1])))
            continue;
        bool ok = false;
        const auto codePoint = static_cast<char32_t>(parts[0].mid(2).toUInt(&ok, 16));
        if (!ok)
            continue;
        for (const QString& item : QString::fromUtf8(parts[2]).split(u' ', Qt::SkipEmptyParts)) {
            const QString list = item.section(u':', -1);
            for (const QString& reading : list.split(u',', Qt::SkipEmptyParts))
                addReading(readings, codePoint, reading);
        }
    }
    return !readings.isEmpty();
}

// Lines of the rules such as "﷑{单} > shàn;" or "曾 > zēng;": the character and its surname reading.
bool readSurnames(Readings& readings) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> names(
        icu::Transliterator::createInstance("Han-Latin/Names", UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !names)
        return false;
    icu::UnicodeString rulesText;
    names->toRules(rulesText, false);
    const QString rules = QString::fromUtf16(rulesText.getBuffer(), rulesText.length());
    static const QRegularExpression rule(QStringLiteral(R"(^(?:[^{>]*\{)?(\p{Han})[^>]*>\s*([^;\s]+)\s*;)"),
                                         QRegularExpression::MultilineOption);
    int found = 0;
    for (auto it = rule.globalMatch(rules); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        addReading(readings, m.captured(1).toUcs4().value(0), m.captured(2));
        ++found;
    }
    return found > 0;
}

QMap<char32_t, char32_t> simplifiedForms(const Readings& readings) {
    QMap<char32_t, char32_t> simplified;
    opencc::SimpleConverter t2s("t2s.json");
    for (auto it = readings.keyBegin(); it != readings.keyEnd(); ++it) {
        const char32_t c = *it;
        const QString text = QString::fromUcs4(&c, 1);
        const QList<uint> out = QString::fromStdString(t2s.Convert(text.toStdString())).toUcs4();
        if (out.size() == 1 && out[0] != c)
            simplified.insert(c, out[0]);
    }
    return simplified;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: han_table_gen Unihan_Readings.txt[.bz2] OUTPUT.inc\n");
        return 2;
    }
    Readings readings;
    if (!readUnihan(argv[1], readings)) {
        std::fprintf(stderr, "han_table_gen: no readings in %s\n", argv[1]);
        return 1;
    }
    if (!readSurnames(readings)) {
        std::fprintf(stderr, "han_table_gen: ICU has no Han-Latin/Names rules\n");
        return 1;
    }
    QMap<char32_t, char32_t> simplified;
    try {
        simplified = simplifiedForms(readings);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "han_table_gen: OpenCC t2s: %s\n", e.what());
        return 1;
    }

    QStringList syllables;
    for (const QStringList& list : readings)
        for (const QString& s : list)
            if (!syllables.contains(s))
                syllables.append(s);
    syllables.sort();

    QSaveFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "han_table_gen: cannot write %s\n", argv[2]);
        return 1;
    }
    QTextStream out(&file);
    out << "// Generated by han_table_gen from Unihan, ICU Han-Latin/Names and OpenCC t2s. Do not edit.\n";
    out << "inline constexpr std::string_view kSyllables[] = {\n";
    for (const QString& s : syllables)
        out << "  \"" << s << "\",\n";
    out << "};\n";
    out << "inline constexpr std::uint16_t kReadings[] = {\n";
    QList<int> first;
    int at = 0;
    for (const QStringList& list : readings) {
        first.append(at);
        out << ' ';
        for (const QString& s : list)
            out << ' ' << syllables.indexOf(s) << ',';
        out << '\n';
        at += static_cast<int>(list.size());
    }
    out << "};\n";
    out << "inline constexpr HanEntry kHan[] = {\n";
    int i = 0;
    for (auto it = readings.cbegin(); it != readings.cend(); ++it, ++i)
        out << "  {0x" << QString::number(it.key(), 16) << ", " << first[i] << ", " << it.value().size()
            << "},\n";
    out << "};\n";
    out << "inline constexpr SimplifiedEntry kSimplified[] = {\n";
    for (auto it = simplified.cbegin(); it != simplified.cend(); ++it)
        out << "  {0x" << QString::number(it.key(), 16) << ", 0x" << QString::number(it.value(), 16)
            << "},\n";
    out << "};\n";
    out.flush();
    return file.commit() ? 0 : 1;
}
