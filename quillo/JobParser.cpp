/*
 * Splits a job's bytes into lines and turns each known keyword into a JobAction that carries the
 * rest of the line. The word splitter is shared program state. Folder and FileName hand the rest
 * to ReportPath.
 */
#include "quillo/JobParser.h"

#include "quillo/ReportPath.h"

#include "platform/Cp1252.h"
#include "shared/Funcs.h"

#include <array>
#include <utility>

namespace {

// All names are distinct, so their order does not matter, and a keyword not in the table produces
// no action.
constexpr std::array<std::pair<const char *, JobKeyword>, 8> kKeywords{{
    {"PATH", JobKeyword::Path},
    {"PAR", JobKeyword::Par},
    {"PRINT", JobKeyword::Print},
    {"COPIES", JobKeyword::Copies},
    {"ALIAS", JobKeyword::Alias},
    {"EDIT", JobKeyword::Edit},
    {"EXECUTE", JobKeyword::Execute},
    {"CLOSE", JobKeyword::Close},
}};

} // namespace

QString JobAction::Folder() const
{
    return ReportPath::Folder(Rest);
}

QString JobAction::FileName() const
{
    return ReportPath::FileName(Rest);
}

QList<JobAction> ParseJob(const QByteArray &job)
{
    // Bytes after the first zero byte are never decoded.
    const qsizetype end = job.indexOf('\0');
    const QString text = Cp1252::decode(end < 0 ? job : job.left(end));

    QList<JobAction> actions;
    const auto takeLine = [&actions](const QString &line) {
        InitGetWord(line, TCharSet(" "));
        // The keyword is folded before it is compared, so it is matched against the upper-case
        // names in the table.
        const QString keyword = UmlautToAscii(GetWord());
        const QString rest = GetRest();
        for (const auto &[name, kind] : kKeywords) {
            if (keyword == QLatin1String(name)) {
                actions.append({kind, rest});
                return;
            }
        }
    };

    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        takeLine(text.mid(start, i - start));
        // CR LF counts as one line end, so "A\r\nB" gives two lines; "\n\n" gives empty lines,
        // which takeLine drops.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // Takes a last line that has no line end.
    if (start < text.size())
        takeLine(text.mid(start));
    return actions;
}
