/*
 * Registers a document type with a freedesktop desktop for the current user. registerType checks
 * the id, extension and program path, then builds the MIME package XML and the desktop entry, and
 * writes each file through writeFile in that order. Once both exist it refreshes the caches
 * through runIfPresent. desktopExecArg and escapeValue turn the program path into an Exec value:
 * the Exec quoting runs first and the value escaping second, so a backslash in the path ends up as
 * four backslashes in the file.
 */
#include "platform/DocumentTypes.h"

#include "platform/SaveFile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamWriter>

namespace DocumentTypes {

namespace {

bool writeFile(const QString &path, const QByteArray &data)
{
    // Creates the folder chain first, because a fresh data home may lack mime/packages or
    // applications; false when that fails or the save fails, and registerType turns this into its
    // own false.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    return bool(SaveWholeFile(path, data));
}

// The caches are optional: the desktop still finds the files without them.
void runIfPresent(const QString &tool, const QStringList &args)
{
    // A missing tool is no error: registerType has already written both files by the time this
    // runs.
    const QString path = QStandardPaths::findExecutable(tool);
    if (path.isEmpty())
        return;
    QProcess process;
    // Error output goes to our own stderr, and standard output is discarded, so no pipe fills up
    // that nobody reads.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(path, args);
    // Waits at most 30 s; a tool that hangs is killed and reaped, and registerType still returns
    // true.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
    }
}

// Desktop entry values: line breaks and backslashes escaped.
QString escapeValue(const QString &value)
{
    QString out;
    // Each special character becomes a two-character escape (a line break becomes backslash n), so
    // a value can never start a new key line in the entry.
    for (QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

QString mimeTypeFor(const QString &programId)
{
    // Example: the id "Tool2" gives "application/x-tool2"; only the case changes, so ids that
    // differ only in case share one MIME type.
    return QStringLiteral("application/x-") + programId.toLower();
}

QString desktopExecArg(const QString &arg)
{
    // Quoted always; inside quotes ", `, $ and \ take a backslash. "%" would start
    // a field code. The value escaping then doubles every backslash once more.
    QString quoted = QStringLiteral("\"");
    for (QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        // Example: "/opt/50%/run" becomes "/opt/50%%/run" inside the quotes, which the desktop
        // reads as a literal percent sign.
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // Worked example: the path a"b becomes "a\"b" after quoting and "a\\"b" after escapeValue.
    return escapeValue(quoted);
}

bool registerType(const QString &programId, const QString &description,
                  const QString &extension, const QString &programPath)
{
    // The id becomes a file name and part of the MIME type, so it must start with a letter or
    // digit and hold only letters, digits, dot, underscore, plus and minus; "../x" or an empty id
    // is refused.
    static const QRegularExpression idPattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._+-]*$"));
    // One leading dot is allowed, followed by at least one character that is neither a slash, a
    // backslash, a glob metacharacter nor whitespace, because the extension becomes a glob
    // pattern.
    static const QRegularExpression extPattern(QStringLiteral("^\\.?[^/\\\\*?\\[\\]\\s]+$"));
    // A line break in the program path would end the Exec line; nothing is written when any of
    // these checks fails.
    if (!idPattern.match(programId).hasMatch() || !extPattern.match(extension).hasMatch()
        || programPath.isEmpty() || programPath.contains(QLatin1Char('\n')) || programPath.contains(QLatin1Char('\r')))
        return false;

    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Without a writable data home there is nowhere to put either file.
    if (dataHome.isEmpty())
        return false;
    const QString mimeDir = dataHome + QStringLiteral("/mime");
    const QString appDir = dataHome + QStringLiteral("/applications");
    const QString mimeType = mimeTypeFor(programId);
    // Both "ext" and ".ext" give the glob "*.ext".
    const QString glob = QLatin1Char('*') + (extension.startsWith(QLatin1Char('.')) ? extension : QLatin1Char('.') + extension);

    QByteArray xml;
    {
        QXmlStreamWriter w(&xml);
        w.setAutoFormatting(true);
        w.writeStartDocument();
        w.writeStartElement(QStringLiteral("mime-info"));
        w.writeDefaultNamespace(QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
        w.writeStartElement(QStringLiteral("mime-type"));
        w.writeAttribute(QStringLiteral("type"), mimeType);
        w.writeTextElement(QStringLiteral("comment"), description);
        w.writeEmptyElement(QStringLiteral("glob"));
        w.writeAttribute(QStringLiteral("pattern"), glob);
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndDocument();
    }
    // The MIME package comes first, so a desktop entry is never written for a type that could not
    // be defined.
    if (!writeFile(mimeDir + QStringLiteral("/packages/") + programId + QStringLiteral(".xml"), xml))
        return false;

    // NoDisplay keeps the entry out of menus; %f after the quoted program asks the desktop to pass
    // a single file for each launch.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=%1\n"
                                         "Exec=%2 %f\n"
                                         "MimeType=%3;\n"
                                         "NoDisplay=true\n")
                              .arg(escapeValue(description), desktopExecArg(programPath), mimeType);
    if (!writeFile(appDir + QLatin1Char('/') + programId + QStringLiteral(".desktop"), entry.toUtf8()))
        return false;

    // The caches are rebuilt only after both files are written; each tool gets its own base
    // folder.
    runIfPresent(QStringLiteral("update-mime-database"), {mimeDir});
    runIfPresent(QStringLiteral("update-desktop-database"), {appDir});
    return true;
}

} // namespace DocumentTypes
