#include "gui/ProgramIcon.h"

#include <QImage>
#include <QPixmap>

// The resources live in a static library: nothing refers to their data, so the linker would
// drop them unless they are initialised explicitly.
static void initIconResources() {
    Q_INIT_RESOURCE(icons);
}

namespace {

struct ProgramIconPicture {
    int size;
    const quint32* pixels; // size x size, 32-bit ARGB
};
#include "ProgramIconPixels.inc"

} // namespace

namespace ProgramIcon {

namespace {

void ensureResources() {
    static const bool initialised = (initIconResources(), true);
    (void)initialised;
}

} // namespace

QIcon icon() {
    // One icon for every window, from the pictures drawn when the program was built. Never
    // destroyed, so it cannot outlive the application object's end in a destructor of its own.
    static const QIcon* const programIcon = [] {
        auto* icon = new QIcon;
        for (const ProgramIconPicture& picture : kProgramIconPictures)
            icon->addPixmap(QPixmap::fromImage(QImage(reinterpret_cast<const uchar*>(picture.pixels), picture.size,
                                                      picture.size, QImage::Format_ARGB32)));
        return icon;
    }();
    return *programIcon;
}

QCursor handCursor() {
    ensureResources();
    const QPixmap picture = QIcon(QStringLiteral(":/gui/hand.svg")).pixmap(32, 32);
    if (picture.isNull())
        return QCursor(Qt::PointingHandCursor);
    // Hot spot at the tip of the index finger.
    return QCursor(picture, 11 * picture.width() / 32, 1 * picture.height() / 32);
}

} // namespace ProgramIcon
