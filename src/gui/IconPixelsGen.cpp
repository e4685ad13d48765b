// Writes the program icon's pictures as C++ arrays of 32-bit ARGB pixels, when the program is
// built: the program makes its icon from them without an image reader (whose first use looks
// through every image format plugin on the system) before its first window shows.
//   icon_pixels_gen OUTPUT PNG...
#include <QByteArray>
#include <QImage>
#include <QSaveFile>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: icon_pixels_gen OUTPUT PNG...\n");
        return 2;
    }
    QByteArray out = "// Made by icon_pixels_gen when the program was built.\n";
    QByteArray table = "static const ProgramIconPicture kProgramIconPictures[] = {\n";
    for (int i = 2; i < argc; ++i) {
        const QImage image = QImage(QString::fromLocal8Bit(argv[i])).convertToFormat(QImage::Format_ARGB32);
        if (image.isNull() || image.width() != image.height()) {
            std::fprintf(stderr, "icon_pixels_gen: %s is not a square picture\n", argv[i]);
            return 1;
        }
        const QByteArray name = "kPixels" + QByteArray::number(image.width());
        out += "static const quint32 " + name + "[] = {";
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                out += ((y * image.width() + x) % 8 == 0 ? "\n   " : "") + QByteArray(" 0x") +
                       QByteArray::number(line[x], 16).rightJustified(8, '0') + ",";
        }
        out += "\n};\n";
        table += "    {" + QByteArray::number(image.width()) + ", " + name + "},\n";
    }
    out += table + "};\n";
    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        std::fprintf(stderr, "icon_pixels_gen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
