/*
 * Saves bytes that could not be written when the program ends, and offers them back to the user at
 * the next start. Both functions go through the recovery copies beside the settings, which are the
 * only link between the two runs.
 */
#include "gui/WriteRecovery.h"

#include "core/RecoveryCopies.h"
#include "core/StoredFile.h"
#include "gui/Dialogs.h"
#include "gui/SignalShutdown.h"

#include <QDir>
#include <cstdio>

namespace WriteRecovery {

void failedAtExit(QWidget* parent, const QString& target, const QByteArray& bytes, const QString& error) {
    const auto copy = RecoveryCopies::besideSettings().keep(target, bytes);
    // The copy is attempted first because the wording depends on its outcome. arg() applies to the
    // literal alone, so a percent sign in error is left untouched.
    const QString text =
        copy
            ? error + QStringLiteral("\n没有写入的内容已保存在：%1\n下次启动程序时可以把它恢复到原来的文件。")
                          .arg(QDir::toNativeSeparators(*copy))
            : error + QStringLiteral("\n没有写入的内容也无法另存，已经丢失。");
    std::fprintf(stderr, "velmora: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    if (!SignalShutdown::underway())
        Dialogs::instance().message(parent, text, Dialogs::Icon::Stop);
}

bool offerAtStart(QWidget* parent, const QString& dataFolder) {
    const RecoveryCopies copies = RecoveryCopies::besideSettings();
    bool putBack = false;
    for (const RecoveryCopies::Copy& copy : copies.copiesFor(dataFolder)) {
        // Both paths go into one arg() call, so a "%2" inside the first path is not replaced by
        // the second.
        const QString text =
            QStringLiteral("上次程序结束时，无法写入文件：%1\n"
                           "当时没有写入的内容保存在：%2\n\n"
                           "要用保存的内容替换这个文件吗？")
                .arg(QDir::toNativeSeparators(copy.target), QDir::toNativeSeparators(copy.path));
        const int answer = Dialogs::instance().choose(
            parent, text, Dialogs::Icon::Stop,
            {QStringLiteral("恢复"), QStringLiteral("以后再说"), QStringLiteral("放弃保存的内容")});
        // Answers follow the button order: 0 restores, 2 discards, and anything else leaves the
        // copy for later.
        if (answer == 0) {
            if (copies.putInPlace(copy))
                putBack = true;
            else
                Dialogs::instance().message(parent,
                                            StoredFile::writeError(copy.target) +
                                                QStringLiteral("\n保存的内容仍在：%1，下次启动时会再次提示。")
                                                    .arg(QDir::toNativeSeparators(copy.path)),
                                            Dialogs::Icon::Stop);
        } else if (answer == 2) {
            copies.discard(copy);
        }
    }
    return putBack;
}

} // namespace WriteRecovery
