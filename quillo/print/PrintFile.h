#pragma once
// Print files: the stored output as text, one print command a line, code page 1252,
// CR LF. The header, second-header and footer blocks come first, between their
// bracket lines and always written, then every page closed by "PG".
#include "quillo/print/PrintOutput.h"

namespace PrintFile {

// File dialog filters and default suffixes of the two programs' print files.
QString Filter(PrintVariant variant);
QString DefaultSuffix(PrintVariant variant);

QStringList Lines(const TPrintOutput &output);

struct Result
{
    bool Ok = true;
    QString Error;              // when not Ok
    bool CharactersLost = false; // saved, but characters outside code page 1252 became "?"
};

// Written atomically: a failed save leaves an existing file as it was.
Result Save(const TPrintOutput &output, const QString &fileName);
// Resets the output and reads the file into it; every "PG" line starts a page and
// nothing else does. After a failure the output is empty.
Result Load(TPrintOutput &output, const QString &fileName);

} // namespace PrintFile
