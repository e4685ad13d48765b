#pragma once

#include "core/DataDir.h"

#include <QList>
#include <QStringList>
#include <QTextStream>
#include <optional>

// The contact list as the main window shows it after loading, read without changing anything:
// a missing data folder or contact file is reported on err (nullopt), never created.
std::optional<QList<QStringList>> LoadListRows(const DataDir& data, QTextStream& err);
