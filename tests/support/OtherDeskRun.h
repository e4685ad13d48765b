#pragma once

#include "store/ServerAddress.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Runs velmora_test_desk (another desk, in a process of its own) on the book at `address`; its
// error output, or empty when every step was saved.
inline QString runOtherDesk(const ServerAddress& address, const QStringList& arguments) {
    QProcess desk;
    const QString bin = QProcessEnvironment::systemEnvironment().value(QStringLiteral("VELMORA_BIN_DIR"));
    desk.start(bin + QStringLiteral("/velmora_test_desk"), QStringList{address.url(true)} + arguments);
    if (!desk.waitForFinished(60000)) {
        desk.kill();
        desk.waitForFinished(5000);
        return QStringLiteral("the other desk did not finish: ") + desk.errorString();
    }
    const QString errors = QString::fromUtf8(desk.readAllStandardError());
    if (desk.exitStatus() != QProcess::NormalExit || desk.exitCode() != 0)
        return errors.isEmpty() ? QStringLiteral("the other desk failed") : errors;
    return {};
}
