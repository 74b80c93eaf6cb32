#pragma once
// What every fuzz target shares: the start (offscreen Qt, quiet logging, messages
// answered No), the target's work folder below the allowed temporary folder (see
// WriteGuard.cpp), files written from the input, and copies of the delivered tables.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace Fuzz {

// Widgets: the target links fuzz_widgets (add_fuzz_target(... WIDGETS)).
enum class App { Core, Gui, Widgets };

// Once, from LLVMFuzzerInitialize: the application object of the given kind.
void Init(int *argc, char ***argv, App app);

// The target's own folder (made at Init, removed at exit), ending without "/".
QString WorkDir();

inline QByteArray Bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Writes the bytes to `name` in `folder` (WorkDir when empty); the file's path.
QString WriteFile(const QString &name, const QByteArray &bytes, const QString &folder = QString());

// Copies the delivered tables (the build's dist/Daten/*.adt) into `folder`.
void CopyDeliveredTables(const QString &folder);

// Splits the input at every occurrence of `separator` (at most `parts` pieces, the
// last one taking the rest): several files from one input.
QList<QByteArray> SplitInput(const QByteArray &bytes, const QByteArray &separator, int parts);

// The pieces of the input each ended by `end` (kept); the last may lack it.
QList<QByteArray> PiecesEndedBy(const QByteArray &bytes, char end);

} // namespace Fuzz
