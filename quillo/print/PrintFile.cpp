#include "quillo/print/PrintFile.h"

#include "platform/Cp1252.h"
#include "quillo/print/PrintLogging.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString FileError(const QFileDevice &file)
{
    switch (file.error()) {
    case QFileDevice::OpenError:
        return QFileInfo::exists(file.fileName()) ? QStringLiteral("Dateizugriff verweigert") : QStringLiteral("Datei nicht gefunden");
    case QFileDevice::PermissionsError:
        return QStringLiteral("Dateizugriff verweigert");
    default:
        return file.errorString();
    }
}

// Feeds a print file to the store. The writer closes every page with "PG", and every
// page after the first begins with the page-start lines the store put there; the store
// puts them there again while loading, and its automatic break may already have opened
// the next page when a page's last line arrives.
class PageStartFilter
{
public:
    explicit PageStartFilter(TPrintOutput &output) : m_output(output) { Track(); }

    void Add(const QString &line)
    {
        if (TPrintOutput::IsPlainPageBreak(line)) {
            if (Untouched())
                return;
        } else if (m_output.StoresInPage(line)) {
            if (Repeats(line)) {
                ++m_repeated;
                return;
            }
        }
        m_output.AddLine(line);
        Track();
    }

private:
    // Only the store's page-start lines on the page, and the file has not repeated them.
    bool Untouched() const { return m_repeated == 0 && OnlyStartLines(); }
    bool OnlyStartLines() const { return m_output.PageLines(m_page).size() == m_startLines.size(); }
    bool Repeats(const QString &line) const
    {
        return OnlyStartLines() && m_repeated < m_startLines.size() && line == m_startLines.at(m_repeated);
    }
    void Track()
    {
        if (m_output.StorePage() == m_page)
            return;
        m_page = m_output.StorePage();
        m_startLines = m_output.PageLines(m_page);
        m_repeated = 0;
    }

    TPrintOutput &m_output;
    int m_page = -1;
    QStringList m_startLines;
    qsizetype m_repeated = 0;
};

} // namespace

namespace PrintFile {

QString Filter(PrintVariant variant)
{
    return variant == PrintVariant::Tabwick ? QStringLiteral("Druckdateien (*.prn);;Alle Dateien (*.*)")
                                            : QStringLiteral("Druckdateien (*.pmt);;Alle Dateien (*.*)");
}

QString DefaultSuffix(PrintVariant variant)
{
    return variant == PrintVariant::Tabwick ? QStringLiteral("prn") : QStringLiteral("pmt");
}

QStringList Lines(const TPrintOutput &output)
{
    QStringList lines;
    lines << QStringLiteral("H+") << output.HeaderLines() << QStringLiteral("H-");
    lines << QStringLiteral("S+") << output.Header2Lines() << QStringLiteral("S-");
    lines << QStringLiteral("F+") << output.FooterLines() << QStringLiteral("F-");
    for (int page = 0; page <= output.LastPage(); ++page)
        lines << output.PageLines(page) << QStringLiteral("PG");
    return lines;
}

Result<Saved> Save(const TPrintOutput &output, const QString &fileName)
{
    Saved saved;
    QByteArray bytes;
    for (const QString &line : Lines(output)) {
        bool lost = false;
        bytes += Cp1252::encode(line, &lost);
        bytes += "\r\n";
        saved.CharactersLost = saved.CharactersLost || lost;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcPrint) << "print file not saved:" << fileName << file.errorString();
        return ResultError(FileError(file) + QStringLiteral(": ") + fileName);
    }
    return saved;
}

Result<> Load(TPrintOutput &output, const QString &fileName)
{
    output.ResetOutput();
    QFile file(fileName);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        qCWarning(lcPrint) << "print file not read:" << fileName << file.errorString();
        return ResultError(FileError(file) + QStringLiteral(": ") + fileName);
    }
    // Lines end in CR LF; a lone CR or LF ends one too, as in files edited elsewhere.
    PageStartFilter reader(output);
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        reader.Add(Cp1252::decode(bytes.mid(start, i - start)));
        if (i + 1 < n && bytes[i] == '\r' && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    return ResultOk;
}

} // namespace PrintFile
