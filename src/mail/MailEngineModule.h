#pragma once

#include "mail/MailEngine.h"

#include <QString>
#include <memory>

// Finds and loads the mail engine module, once per process. It is looked for only beside the
// program, at ../lib/velmora/velmora-mail.so from the folder of the running executable (the
// same place in the build tree and in the installed package): never at a path that the
// environment or the working folder could change.
namespace MailEngineModule {

// Where the module is looked for when the executable lies in executableFolder.
QString pathFor(const QString& executableFolder);

struct Module {
    CreateMailEngine create = nullptr; // null when the module could not be used
    QString error;                     // for the user, when create is null
};
// Loads the module at path (never unloaded: VMime keeps process-wide state).
Module load(const QString& path);

struct Loaded {
    std::unique_ptr<MailEngine> engine; // null when the module could not be loaded
    QString error;                      // for the user, when engine is null
};
// A new engine from the module beside the running program.
Loaded create(const MailSettings& settings, MailSettings::Transport transport, const QString& sendmailPath);

} // namespace MailEngineModule
