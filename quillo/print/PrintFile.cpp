#include "quillo/print/PrintFile.h"

#include "platform/Cp1252.h"
#include "platform/SaveFile.h"
#include "quillo/print/PrintCommand.h"
#include "quillo/print/PrintLogging.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

template<typename File>
QString FileError(const File &file)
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
    explicit PageStartFilter(TPrintOutput &output) : m_output(&output) { Track(); }
    // The output may have moved since the last line.
    void SetOutput(TPrintOutput &output) { m_output = &output; }

    void Add(const QString &line)
    {
        if (TPrintOutput::IsPlainPageBreak(line)) {
            if (Untouched())
                return;
        } else if (m_output->StoresInPage(line)) {
            if (Repeats(line)) {
                ++m_repeated;
                return;
            }
        }
        m_output->AddLine(line);
        Track();
    }

private:
    // Only the store's page-start lines on the page, and the file has not repeated them.
    bool Untouched() const { return m_repeated == 0 && OnlyStartLines(); }
    bool OnlyStartLines() const { return m_output->PageLineCount(m_page) == m_startLines.size(); }
    bool Repeats(const QString &line) const
    {
        return OnlyStartLines() && m_repeated < m_startLines.size() && line == m_startLines.at(m_repeated);
    }
    void Track()
    {
        if (m_output->StorePage() == m_page)
            return;
        m_page = m_output->StorePage();
        m_startLines = m_output->PageLines(m_page);
        m_repeated = 0;
    }

    TPrintOutput *m_output;
    int m_page = -1;
    QStringList m_startLines;
    qsizetype m_repeated = 0;
};

// A file's lines, read in blocks as they are asked for and fed one at a time through
// the page-start filter.
class FileInput : public TPrintOutput::Input
{
public:
    FileInput(TPrintOutput &output, const QString &fileName) : m_filter(output), m_file(fileName) {}

    bool Open() { return m_file.open(QIODevice::ReadOnly) && Fill(); }
    const QFile &File() const { return m_file; }

    // Lines end in CR LF; a lone CR or LF ends one too, as in files edited elsewhere.
    bool FeedLine(TPrintOutput &output) override
    {
        if (m_done)
            return false;
        m_filter.SetOutput(output);
        qsizetype i = m_pos;
        for (;;) {
            const char *data = m_buf.constData();
            const qsizetype n = m_buf.size();
            while (i < n && data[i] != '\r' && data[i] != '\n')
                ++i;
            // a CR as the last byte read may be followed by an LF not yet read
            if ((i < n - 1 || (i == n - 1 && data[i] == '\n') || m_atEnd))
                break;
            i -= m_pos;
            if (!Fill())
                return false;
        }
        const char *data = m_buf.constData();
        const qsizetype n = m_buf.size();
        m_filter.Add(Cp1252::decode(QByteArray::fromRawData(data + m_pos, i - m_pos)));
        if (i + 1 < n && data[i] == '\r' && data[i + 1] == '\n')
            ++i;
        m_pos = i + 1;
        m_done = m_atEnd && m_pos > n;
        return !m_done;
    }

private:
    // Keeps what is not fed yet and appends the next block; false on a read error.
    bool Fill()
    {
        m_buf.remove(0, m_pos);
        m_pos = 0;
        const qsizetype kept = m_buf.size();
        constexpr qsizetype kBlock = 64 * 1024;
        m_buf.resize(kept + kBlock);
        const qint64 got = m_file.read(m_buf.data() + kept, kBlock);
        if (got < 0) {
            qCWarning(lcPrint) << "print file not read:" << m_file.fileName() << m_file.errorString();
            m_buf.resize(kept);
            m_done = true;
            return false;
        }
        m_buf.resize(kept + got);
        m_atEnd = m_file.atEnd() || got == 0;
        if (m_atEnd)
            m_file.close();
        return true;
    }

    PageStartFilter m_filter;
    QFile m_file;
    QByteArray m_buf;
    qsizetype m_pos = 0;
    bool m_atEnd = false;
    bool m_done = false;
};

// Lines read at once after the first page, so a short file is read whole.
constexpr int kLinesReadAtOnce = 1000;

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
    using PrintCommand::Op;
    using PrintCommand::Plain;
    QStringList lines;
    lines << Plain(Op::HBegin) << output.HeaderLines() << Plain(Op::HEnd);
    lines << Plain(Op::SBegin) << output.Header2Lines() << Plain(Op::SEnd);
    lines << Plain(Op::FBegin) << output.FooterLines() << Plain(Op::FEnd);
    const QString pageEnd = PrintCommand::PageBreak();
    for (int page = 0; page <= output.LastPage(); ++page)
        lines << output.PageLines(page) << pageEnd;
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
    TSaveFile file(fileName);
    if (!file.open() || !file.write(bytes) || !file.commit()) {
        qCWarning(lcPrint) << "print file not saved:" << fileName << file.errorString();
        return ResultError(FileError(file) + QStringLiteral(": ") + fileName);
    }
    return saved;
}

Result<> Load(TPrintOutput &output, const QString &fileName)
{
    output.ResetOutput();
    auto input = std::make_unique<FileInput>(output, fileName);
    if (!input->Open()) {
        qCWarning(lcPrint) << "print file not read:" << fileName << input->File().errorString();
        const QString error = FileError(input->File()) + QStringLiteral(": ") + fileName;
        input.reset();
        output.ResetOutput();
        return ResultError(error);
    }
    // The first page now, and a short file whole; the rest as it is asked for.
    bool more = true;
    while (more && output.StorePage() == 0)
        more = input->FeedLine(output);
    for (int n = 0; more && n < kLinesReadAtOnce; ++n)
        more = input->FeedLine(output);
    if (more)
        output.SetPendingInput(std::move(input));
    return ResultOk;
}

} // namespace PrintFile
