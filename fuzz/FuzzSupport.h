#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

// What every fuzz target needs: a failed property stops the run with a report (libFuzzer then
// saves the input), a scratch folder for file round trips, and Qt set up once.
namespace FuzzSupport {

[[noreturn]] void fail(const char* condition, const char* file, int line);

// Creates the application object on the first call.
void ensureApplication();

// A private folder for the target's files: on a RAM disk when there is one, since the stored
// files are synced on every rewrite. Removed when the run ends normally.
const QString& scratchFolder();

// Replaces the file's content; aborts the run when the scratch folder cannot be written.
void writeFile(const QString& path, const QByteArray& bytes);
// The file's content; empty when it is missing.
QByteArray readFile(const QString& path);

inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

} // namespace FuzzSupport

// A property that must hold for every input.
#define FUZZ_CHECK(condition)                                                                                \
    ((condition) ? static_cast<void>(0) : FuzzSupport::fail(#condition, __FILE__, __LINE__))
