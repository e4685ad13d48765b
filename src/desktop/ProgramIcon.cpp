#include "desktop/ProgramIcon.h"

#include <QPixmap>

// The resources live in a static library: nothing refers to their data, so the linker would
// drop them unless they are initialised explicitly.
static void initDesktopResources() {
    Q_INIT_RESOURCE(desktop);
}

namespace ProgramIcon {

namespace {

void ensureResources() {
    static const bool initialised = (initDesktopResources(), true);
    (void)initialised;
}

} // namespace

QIcon icon() {
    ensureResources();
    return QIcon(QStringLiteral(":/desktop/velmora.svg"));
}

QCursor handCursor() {
    ensureResources();
    const QPixmap picture = QIcon(QStringLiteral(":/desktop/hand.svg")).pixmap(32, 32);
    if (picture.isNull())
        return QCursor(Qt::PointingHandCursor);
    // Hot spot at the tip of the index finger.
    return QCursor(picture, 11 * picture.width() / 32, 1 * picture.height() / 32);
}

} // namespace ProgramIcon
