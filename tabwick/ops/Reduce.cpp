/*
 * Splits each line at blanks and ";", keeps the first word as the file and the second as the date
 * field, and drops lines without a first word.
 */
#include "tabwick/ops/Reduce.h"

#include "shared/Funcs.h"

QList<TReduceEntry> ParseReduceList(const QStringList &lines)
{
    QList<TReduceEntry> out;
    const TCharSet separators(" ;");
    for (const QString &line : lines) {
        InitGetWord(line, separators);
        TReduceEntry e;
        e.File = GetWord();
        e.DateField = GetWord();
        if (!e.File.isEmpty())
            out << e;
    }
    return out;
}
