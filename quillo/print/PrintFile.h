#pragma once
// Print files: the stored output as text, one print command a line, code page 1252,
// CR LF. The header, second-header and footer blocks come first, between their
// bracket lines and always written, then every page closed by "PG".
#include "platform/Result.h"
#include "quillo/print/PrintOutput.h"

namespace PrintFile {

// File dialog filters and default suffixes of the two programs' print files.
QString Filter(PrintVariant variant);
QString DefaultSuffix(PrintVariant variant);

QStringList Lines(const TPrintOutput &output);

struct Saved
{
    bool CharactersLost = false; // characters outside code page 1252 became "?"
};

// Written atomically: a failed save leaves an existing file as it was.
Result<Saved> Save(const TPrintOutput &output, const QString &fileName);

// Resets the output and feeds the file's lines through AddLine, so a file written by
// hand or by another program paginates as the lines of a producer would. Files of our
// own come back page for page: a plain "PG" on a page that holds nothing but the
// page-start lines the store put there (an automatic break has just opened it) opens
// no further page, and lines at the start of a page that repeat those page-start
// lines are not stored twice. After a failure the output is empty.
Result<> Load(TPrintOutput &output, const QString &fileName);

} // namespace PrintFile
