// Runs one report without a window and writes every print command it produces, in
// order, one per line (UTF-8), then "ERROR: <text>" when the run recorded a script
// error. Message boxes go to standard error and are answered with their default;
// QUERY dialogs are confirmed with their preset values.
//
//   qvrrun [-p VALUE]... [-P FILE] [-t DD.MM.YYYY] PROGRAMDIR|ADS.INI REPORT
//
// Exit status: 0 done, 1 the run stopped on an error, 2 bad usage.
#include "quillo/report/ReportEngine.h"
#include "quillo/report/ReportOutput.h"
#include "shared/InputFields.h"

#include "platform/Paths.h"
#include "platform/RegionalFormats.h"

#include <QCommandLineParser>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>

namespace {

// Used for help text and as the sink for every print command. It does not flush; stdout is flushed
// before each exit from the run.
void writeLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
}

// Returns 2 so that callers can return it directly as the bad-usage status.
int usage(const QString &message)
{
    std::fprintf(stderr, "qvrrun: %s\n"
                         "usage: qvrrun [-p VALUE]... [-P FILE] [-t DD.MM.YYYY] PROGRAMDIR|ADS.INI REPORT\n",
                 qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // The offscreen platform is the default so the tool runs without a display; a platform already
    // chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The measuring font of the word wrap needs the application's font database.
    QGuiApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addOption({{QStringLiteral("p"), QStringLiteral("param")}, QStringLiteral("A report parameter (repeatable)."),
                      QStringLiteral("VALUE")});
    parser.addOption({{QStringLiteral("P"), QStringLiteral("params-file")},
                      QStringLiteral("Report parameters, one per line (UTF-8, blanks kept)."), QStringLiteral("FILE")});
    parser.addOption({{QStringLiteral("t"), QStringLiteral("today")}, QStringLiteral("The date the run takes as today."),
                      QStringLiteral("DD.MM.YYYY")});
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("program"), QStringLiteral("Program folder or its Ads.INI."));
    parser.addPositionalArgument(QStringLiteral("report"), QStringLiteral("The report file (.QVR)."));
    // parse() rather than process(), so parse errors go through usage() and exit with 2.
    if (!parser.parse(app.arguments()))
        return usage(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        writeLine(parser.helpText());
        return 0;
    }
    const QStringList args = parser.positionalArguments();
    if (args.size() != 2)
        return usage(QStringLiteral("a program folder (or Ads.INI) and a report file are needed"));

    // When the path doesn't exist as spelled, findNoCase looks in its parent folder for the same
    // name in any letter case, such as "ADS.INI" for "Ads.ini".
    QFileInfo program(args[0]);
    if (!program.exists())
        program.setFile(Paths::findNoCase(program.absolutePath(), program.fileName()));
    // A folder becomes the program folder itself, and an ads.ini file in any case gives its own
    // folder. Anything else is bad usage.
    if (program.isDir()) {
        Paths::setProgramDir(program.absoluteFilePath());
    } else if (program.isFile() && program.fileName().compare(QLatin1String("ads.ini"), Qt::CaseInsensitive) == 0) {
        Paths::setProgramDir(program.absolutePath());
    } else {
        return usage(QStringLiteral("no program folder or Ads.INI: ") + args[0]);
    }

    // -p values come first, in their order, followed by the file's lines.
    QStringList params = parser.values(QStringLiteral("p"));
    if (parser.isSet(QStringLiteral("P"))) {
        QFile f(parser.value(QStringLiteral("P")));
        if (!f.open(QIODevice::ReadOnly))
            return usage(QStringLiteral("cannot read the parameter file: ") + f.fileName());
        QString text = QString::fromUtf8(f.readAll());
        // CRLF becomes LF, and only the one empty piece left after a final newline is dropped.
        // "a\n\nb\n" gives the parameters "a", "" and "b".
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QStringList lines = text.split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        params += lines;
    }

    RecordingReportOutput output;
    // Each print command goes to stdout as soon as the engine produces it.
    output.LineSink = writeLine;
    TFormFenwixReport engine(output);
    if (parser.isSet(QStringLiteral("t"))) {
        const QDate today = QDate::fromString(parser.value(QStringLiteral("t")), QStringLiteral("dd.MM.yyyy"));
        if (!today.isValid())
            return usage(QStringLiteral("today must be written dd.mm.yyyy"));
        // The engine's clock then always returns that day at midnight.
        engine.Clock = [today] { return QDateTime(today, QTime(0, 0)); };
    }
    // Returning true confirms the dialog. For each of the four inputs that holds a date, the text
    // is rebuilt from the date with the regional format, and a date of 0 gives empty text.
    engine.ExecuteInputs = [](TInputFields &fields) {
        std::fprintf(stderr, "QUERY %s: confirmed with the preset values\n", qPrintable(fields.CaptionText));
        for (int i = 1; i <= 4; ++i)
            if (fields.InputIsDate[i])
                fields.InputValue[i] = fields.InputDate[i] == 0
                                           ? QString()
                                           : RegionalFormats::instance().formatDate(fields.InputDate[i]);
        return true;
    };

    const QFileInfo report(args[1]);
    try {
        engine.StartReport(params, report.absolutePath(), report.fileName(), {}, 1, true);
    } catch (const EReportError &e) {
        // stdout is flushed first so that lines already printed appear before the error text when
        // both streams share a terminal.
        std::fflush(stdout);
        std::fprintf(stderr, "qvrrun: %s\n", qPrintable(e.message()));
        return 1;
    }
    // The ERROR line needs both the flag and a text. With the flag set but no text, the run still
    // exits with 1.
    if (engine.ErrorFlag && !engine.ErrorText.isEmpty())
        writeLine(QStringLiteral("ERROR: ") + engine.ErrorText);
    std::fflush(stdout);
    return engine.ErrorFlag ? 1 : 0;
}
