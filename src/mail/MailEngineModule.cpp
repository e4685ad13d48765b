/*
 * Turns the engine module's file into MailEngine objects: create() loads the module at the first
 * call in the process, keeps the outcome, and afterwards only calls its entry point.
 */
#include "mail/MailEngineModule.h"

#include "core/ProgramFolder.h"
#include "core/ProgramModule.h"

#include <QDir>

namespace MailEngineModule {

QString pathFor(const QString& executableFolder) {
    return ProgramModule::pathFor(executableFolder, QStringLiteral("velmora-mail.so"));
}

Module load(const QString& path) {
    const ProgramModule::Loaded loaded =
        ProgramModule::load(path, kMailEngineInterfaceSymbol, kMailEngineInterface, kCreateMailEngineSymbol);
    Module module;
    module.create = reinterpret_cast<CreateMailEngine>(loaded.entry);
    // A broken module gets the message that asks for a new installation; any other failure passes
    // on the loader's own text.
    if (loaded.broken)
        module.error = QStringLiteral("邮件组件 %1 已损坏或与本程序的版本不符，请重新安装本程序")
                           .arg(QDir::toNativeSeparators(path));
    else if (!module.create)
        module.error = QStringLiteral("无法加载邮件组件 %1：%2").arg(QDir::toNativeSeparators(path), loaded.error);
    return module;
}

Loaded create(const MailSettings& settings, MailSettings::Transport transport, const QString& sendmailPath) {
    // The running program itself, whatever started it and from where.
    static const Module module = load(pathFor(ProgramFolder::running()));
    // A failed load is kept in the static as well, so later calls return the same error until the
    // program is restarted.
    if (!module.create)
        return {nullptr, module.error};
    std::unique_ptr<MailEngine> engine(module.create(settings, transport, sendmailPath));
    if (!engine)
        return {nullptr, QStringLiteral("内存不足")};
    return {std::move(engine), QString()};
}

} // namespace MailEngineModule
