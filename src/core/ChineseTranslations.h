#pragma once

#include <QString>

class QCoreApplication;

// Qt's own texts (standard buttons, file dialogs, the context menus of text boxes) in
// Simplified Chinese like the rest of the interface, whatever the system locale.
class ChineseTranslations {
public:
    // Installs Qt's Simplified Chinese catalogue into the application and keeps file dialogs
    // Qt's own, since a desktop's native dialog follows the system locale instead. Returns what
    // to tell the user when the catalogue could not be loaded, otherwise the empty text.
    static QString install(QCoreApplication& app);

    // Where Qt's catalogues lie (on Debian they come with qt6-translations-l10n).
    static QString catalogueFolder();
};
