#pragma once
// The lines of a job that another program sends to Quillo (see platform/jobs): the
// job's bytes in code page 1252 up to the first zero byte, lines ended by CR LF, CR or
// LF. Each line is a keyword, blanks and a rest. The keyword is the first word (leading
// blanks skipped, only the blank ends it, so a tab after it makes the line unknown),
// compared after key folding; the rest runs from the next non-blank to the line's end,
// blanks inside and at its end kept. Empty lines and unknown keywords are dropped.
#include <QByteArray>
#include <QList>
#include <QString>

enum class JobKeyword {
    Path,    // open the file in the editor, which keeps its visibility
    Par,     // append the rest to the job's report parameters
    Print,   // print at once instead of the preview
    Copies,  // number of copies: the rest read with ValInt
    Alias,   // append an alias line ("alias in the script;alias to use")
    Edit,    // show the editor and open the file
    Execute, // run the report named by the rest
    Close,   // end the program
};

struct JobAction
{
    JobKeyword Kind;
    QString Rest;

    // For PATH, EDIT and EXECUTE: the folder part of the rest (up to and including its
    // last "/" or "\", empty without one; "\" given as "/") and the file name after it.
    QString Folder() const;
    QString FileName() const;
};

// The actions of a job in the order of its lines. Pure: same bytes, same actions. It
// uses the program's one word splitter (InitGetWord), so it must not run between a
// caller's InitGetWord and that caller's last GetWord.
QList<JobAction> ParseJob(const QByteArray &job);
