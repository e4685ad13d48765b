// Writes the code page 936 decoding table as C++ source, from the system's iconv converter,
// when the program is built: the program then decodes by lookup and never builds the table.
//   cp936_table_gen OUTPUT
#include "core/Cp936Escape.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <cstdio>
#include <iconv.h>
#include <vector>

namespace {

constexpr int kTrails = 0xFE - 0x40 + 1;

class IconvConverter {
public:
    IconvConverter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~IconvConverter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd_);
    }
    IconvConverter(const IconvConverter&) = delete;
    IconvConverter& operator=(const IconvConverter&) = delete;
    iconv_t handle() {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return cd_;
    }

private:
    iconv_t cd_;
};

iconv_t encoder() {
    thread_local IconvConverter c("CP936", "UTF-32LE");
    return c.handle();
}

// The bytes of one code point in code page 936: 0 when it has none, the byte itself below 0x100,
// else lead byte * 256 + trail byte.
char16_t encodeCodePoint(char32_t codePoint) {
    if (codePoint == 0)
        return 0;
    iconv_t cd = encoder();
    char32_t in32 = codePoint;
    char* in = reinterpret_cast<char*>(&in32);
    size_t inLeft = sizeof(in32);
    unsigned char bytes[4] = {};
    char* o = reinterpret_cast<char*>(bytes);
    size_t outLeft = sizeof(bytes);
    if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1))
        return 0;
    const size_t produced = sizeof(bytes) - outLeft;
    if (produced == 1)
        return bytes[0];
    if (produced == 2 && bytes[0] >= 0x81)
        return static_cast<char16_t>(bytes[0] << 8 | bytes[1]);
    return 0;
}

iconv_t decoder() {
    thread_local IconvConverter c("UTF-16LE", "CP936");
    return c.handle();
}

// Converts `count` units of `unitBytes` bytes each; unit k's character (0 when it is none, or
// when it does not give exactly one UTF-16 unit) goes to out[k].
void convertUnits(const QByteArray& units, int unitBytes, char16_t* out) {
    const int count = static_cast<int>(units.size() / unitBytes);
    int k = 0;
    while (k < count) {
        iconv_t cd = decoder();
        char* in = const_cast<char*>(units.constData()) + static_cast<qsizetype>(k) * unitBytes;
        size_t inLeft = static_cast<size_t>(count - k) * unitBytes;
        std::vector<char16_t> buffer(static_cast<size_t>(count - k) * 2 + 2);
        char* o = reinterpret_cast<char*>(buffer.data());
        size_t outLeft = buffer.size() * sizeof(char16_t);
        const size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
        const size_t produced = (buffer.size() * sizeof(char16_t) - outLeft) / sizeof(char16_t);
        const int done = static_cast<int>((static_cast<size_t>(count - k) * unitBytes - inLeft) / unitBytes);
        if (produced == static_cast<size_t>(done)) {
            std::copy_n(buffer.begin(), done, out + k);
        } else {
            // A unit gave more than one UTF-16 unit somewhere: convert these one at a time.
            for (int u = k; u < k + done; ++u)
                convertUnits(units.mid(static_cast<qsizetype>(u) * unitBytes, unitBytes), unitBytes, out + u);
        }
        k += done;
        if (rc == static_cast<size_t>(-1) && k < count)
            out[k++] = 0; // not a character: skip the whole unit
    }
}

void appendArray(QByteArray& out, const char* name, const char16_t* values, size_t count) {
    out += "inline constexpr char16_t " + QByteArray(name) + "[" + QByteArray::number(qulonglong(count)) +
           "] = {";
    for (size_t i = 0; i < count; ++i) {
        out += (i % 16 == 0) ? "\n   " : "";
        out += " 0x" + QByteArray::number(values[i], 16) + ",";
    }
    out += "\n};\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cp936_table_gen OUTPUT\n");
        return 2;
    }
    // Bytes 0x80..0xFF that are characters of their own; lead bytes alone are incomplete, never
    // characters, so each byte is converted alone.
    std::array<char16_t, 128> singles{};
    for (int b = 0x80; b <= 0xFF; ++b)
        convertUnits(QByteArray(1, static_cast<char>(b)), 1, &singles[static_cast<size_t>(b - 0x80)]);
    // Lead 0x81..0xFE x trail 0x40..0xFE, one iconv call per lead byte; 0 = not a character.
    std::vector<char16_t> pairs(static_cast<size_t>(0xFE - 0x81 + 1) * kTrails, 0);
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        QByteArray units;
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            units.append(static_cast<char>(lead)).append(static_cast<char>(trail));
        convertUnits(units, 2, &pairs[static_cast<size_t>((lead - 0x81) * kTrails)]);
    }
    // Escaped bytes stand for invalid input; a table entry must never produce one.
    for (char16_t& c : pairs)
        if (isEscapedByte(c))
            c = 0;
    if (std::count_if(pairs.begin(), pairs.end(), [](char16_t c) { return c != 0; }) < 20000) {
        std::fprintf(stderr, "cp936_table_gen: the system's CP936 converter gives too few characters\n");
        return 1;
    }

    // Every code point of the basic plane but the surrogates; the code page has none beyond it.
    std::vector<char16_t> encoded(0x10000, 0);
    for (char32_t u = 1; u < 0x10000; ++u)
        if (u < 0xD800 || u > 0xDFFF)
            encoded[u] = encodeCodePoint(u);

    QByteArray out = "// Generated by cp936_table_gen from the system's CP936 converter. Do not edit.\n"
                     "#pragma once\n\nnamespace Cp936Table {\n\n";
    out += "inline constexpr int kTrails = " + QByteArray::number(kTrails) + ";\n";
    appendArray(out, "kSingles", singles.data(), singles.size());
    appendArray(out, "kPairs", pairs.data(), pairs.size());
    appendArray(out, "kEncoded", encoded.data(), encoded.size());
    out += "\n} // namespace Cp936Table\n";
    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        std::fprintf(stderr, "cp936_table_gen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
