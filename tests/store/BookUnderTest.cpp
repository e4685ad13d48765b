#include "BookUnderTest.h"

#include "core/DataDir.h"

QList<BookUnderTest> booksUnderTest() {
    return {
        {QStringLiteral("data folder"),
         [](const QString& place) { return !DataDir(place).ensureFolders().has_value(); },
         [](const QString& place, QDate day) { return CustomerBook::openDataFolder(DataDir(place), day); }},
    };
}
