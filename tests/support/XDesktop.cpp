/*
 * Works a window through separate xdotool processes: each helper builds an argument list, run()
 * waits for the process, and the printed text is read back as window ids or a rectangle. Nothing
 * is kept between calls. An id from waitForOnly() goes as text into geometryOf() or typeInto(),
 * and the rectangle into click(). The calling thread is blocked meanwhile.
 */
#include "XDesktop.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

namespace XDesktop {

QString run(const QString& program, const QStringList& arguments, int* exitCode) {
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(30000);
    // After a crash exitCode() has no meaning, so -1 is given instead.
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString xdotool(const QStringList& arguments) {
    return run(QStringLiteral("xdotool"), arguments);
}

QStringList visibleNamed(const QString& title) {
    // With no match the output is empty; without SkipEmptyParts it would split into one empty
    // string and count as one window.
    return xdotool(
               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title})
        .split(u'\n', Qt::SkipEmptyParts);
}

QString waitFor(const std::function<QString()>& ask, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const QString answer = ask();
        // The time is checked after asking, so even a timeout of 0 asks once.
        if (!answer.isEmpty() || deadline.hasExpired())
            return answer;
        QThread::msleep(50);
    }
}

QString waitForOnly(const QString& title, int timeoutMs) {
    return waitFor(
        [&title] {
            const QStringList found = visibleNamed(title);
            return found.size() == 1 ? found.first() : QString();
        },
        timeoutMs);
}

QRect geometryOf(const QString& window) {
    // Moving keeps the size and resizing keeps the corner, so X=100 and WIDTH=50 give 100 to 149
    // in either order.
    QRect r;
    const QStringList lines =
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}).split(u'\n');
    for (const QString& line : lines) {
        const QString value = line.section(u'=', 1);
        if (line.startsWith(QStringLiteral("X=")))
            r.moveLeft(value.toInt());
        else if (line.startsWith(QStringLiteral("Y=")))
            r.moveTop(value.toInt());
        else if (line.startsWith(QStringLiteral("WIDTH=")))
            r.setWidth(value.toInt());
        else if (line.startsWith(QStringLiteral("HEIGHT=")))
            r.setHeight(value.toInt());
    }
    return r;
}

void click(const QRect& area) {
    xdotool({QStringLiteral("mousemove"), QString::number(area.center().x()),
             QString::number(area.center().y()), QStringLiteral("click"), QStringLiteral("1")});
}

void typeInto(const QString& window, const QString& text) {
    // The type command names no window and goes to the focused one, so --sync waits for the focus
    // first.
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
}

} // namespace XDesktop
