#pragma once
// The list of the data reduction (REDUCE.CFG): one table a line, its file name and
// the date field that decides a record's age, separated by blanks and ";".
#include <QList>
#include <QString>
#include <QStringList>

struct TReduceEntry
{
    QString File;      // the table's file name as written ("Kunden.adt")
    QString DateField; // empty when the line names none
};

// The lines in order; lines without a word are left out, further words ignored.
QList<TReduceEntry> ParseReduceList(const QStringList &lines);
