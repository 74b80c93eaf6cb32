#pragma once
// Report scripts on disk: code page 1252, read with any line end, written with CR LF
// after every line, atomically.
#include "platform/Result.h"

#include <QString>

namespace ScriptFile {

// The file's text with every line end (CR LF, CR, LF) as "\n".
Result<QString> Load(const QString &file);
// The bytes of a text: its lines, each followed by CR LF. Fails, naming the first line
// (from 1) and the character, when a character has no code page 1252 byte.
Result<QByteArray> Encode(const QString &text);
// Writes Encode(text) in place of the file; on failure the file is unchanged.
Result<> Save(const QString &file, const QString &text);

} // namespace ScriptFile
