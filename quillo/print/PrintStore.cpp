/*
 * Stores print command lines for TPrintOutput. AddLine consumes control commands, collects lines
 * inside blocks into the header, second-header and footer lists, and appends the rest to the
 * current page. A rough estimate of the vertical position in mm decides when a page is full. Each
 * page is one string plus the offsets where its lines end. Pending input is read lazily: the
 * accessors first call ReadAll, which reads to the end unless a feed is running or a SoFar guard
 * is active.
 */
#include "quillo/print/PrintOutput.h"

#include "shared/Funcs.h"

#include <climits>

using PrintCommand::Int;
using PrintCommand::LineHeightOf;
using PrintCommand::MailField;
using PrintCommand::MailFieldOf;
using PrintCommand::Op;
using PrintCommand::OpOf;
using PrintCommand::Real;
using PrintCommand::Text;
using PrintCommand::View;
namespace Col = PrintCommand::Col;

namespace {

// The needed space of a "PG" line in whole mm; 0 or less: none.
int NeededSpace(const QString &line)
{
    // A line of only the command letters has no needed-space column, so it counts as none.
    return line.size() > 2 ? Int(line, Col::PageBreak::Needed) : 0;
}

// Commands the store consumes: they set the output or open and close a block.
bool IsControl(Op op)
{
    // AddLine returns on all of these except PG, which only decides a break, so none of them
    // reaches a page.
    switch (op) {
    case Op::TI: case Op::OR: case Op::PG:
    case Op::HBegin: case Op::HEnd: case Op::SBegin: case Op::SEnd: case Op::FBegin: case Op::FEnd:
        return true;
    default:
        return false;
    }
}

} // namespace

TPrintOutput::TPrintOutput(PrintVariant variant)
    : m_variant(variant)
{
    // ResetOutput gives the first page its start lines, so the store never has zero pages.
    ResetOutput();
}

TPrintOutputInput::TPrintOutputInput(const TPrintOutputInput &other)
{
    // The cast relies on other being the base of a TPrintOutput. Reading the source to its end
    // lets the members copy a complete store, and the copy's input stays empty.
    const_cast<TPrintOutput &>(static_cast<const TPrintOutput &>(other)).ReadUpToPage(INT_MAX);
}

TPrintOutputInput &TPrintOutputInput::operator=(const TPrintOutputInput &other)
{
    if (this != &other) {
        // Reads the source whole before the members are copied, and drops this output's input so
        // no old lines are fed onto the copied store.
        const_cast<TPrintOutput &>(static_cast<const TPrintOutput &>(other)).ReadUpToPage(INT_MAX);
        m_input.reset();
    }
    return *this;
}

void TPrintOutput::StoredPage::Append(const QString &line)
{
    // Ends holds cumulative end offsets: appending "AB" and then "CDE" gives Text "ABCDE" and Ends
    // {2, 5}.
    Text += line;
    Ends.push_back(quint32(Text.size()));
}

QString TPrintOutput::StoredPage::Line(size_t i) const
{
    const quint32 start = i == 0 ? 0 : Ends[i - 1];
    return QString(Text.constData() + start, qsizetype(Ends[i] - start));
}

void TPrintOutput::StoredPage::LineInto(size_t i, QString &out) const
{
    const quint32 start = i == 0 ? 0 : Ends[i - 1];
    // resize(0) keeps the capacity, so a loop that reuses out does not allocate for every line.
    out.resize(0);
    out.append(Text.constData() + start, qsizetype(Ends[i] - start));
}

void TPrintOutput::SetPendingInput(std::unique_ptr<Input> input)
{
    m_input = std::move(input);
}

bool TPrintOutput::ReadMore(int lines)
{
    // m_feeding guards against re-entry, since FeedLine calls AddLine and the accessors. A nested
    // call returns without reading.
    if (!m_input || m_feeding)
        return m_input != nullptr;
    m_feeding = true;
    for (int i = 0; i < lines; ++i) {
        if (!m_input->FeedLine(*this)) {
            // Once FeedLine reports that nothing is left, the input is dropped, which ends
            // InputPending and any later reads.
            m_input.reset();
            break;
        }
    }
    m_feeding = false;
    return m_input != nullptr;
}

void TPrintOutput::ReadUpToPage(int page)
{
    // Reads 1000 lines per batch until the store has moved past page and page is at most
    // m_lastPage. For example, page 2 reads until m_storePage is 3. With INT_MAX the first test
    // always holds, so the whole input is read.
    while (m_input && !m_feeding && (m_storePage <= page || m_lastPage < page))
        ReadMore(1000);
}

void TPrintOutput::ReadAll() const
{
    // Skipped during a feed, because AddLine calls the accessors, and under SoFar. The const_cast
    // is there because reading on changes no answer.
    if (m_input && !m_feeding && !m_soFar)
        const_cast<TPrintOutput *>(this)->ReadUpToPage(INT_MAX);
}

void TPrintOutput::ResetOutput()
{
    // Dropped first, so no line of an earlier input is fed onto the fresh store.
    m_input.reset();
    m_pages.clear();
    // Page 0 always exists, so AddLine can index m_storePage without a check.
    m_pages.resize(1);
    m_headerLines.clear();
    m_header2Lines.clear();
    m_footerLines.clear();
    m_title.clear();
    m_caption = QStringLiteral("AUSGABE");
    m_storePage = 0;
    m_lastPage = 0;
    ShownPage = 0;
    m_landscape = false;
    m_pageHeight = 297;
    m_pageWidth = 210;
    m_inHeader = m_inHeader2 = m_inFooter = false;
    for (TFontRecord &f : m_fonts)
        f = TFontRecord();
    m_currentPart = 2;
    m_marginLeft = m_marginTop = m_marginBottom = 10;
    m_posY = m_bodyTop = m_bodyTop2 = m_marginTop;
    // These are page 0's start lines: blank borders, then the body font. A file saved from this
    // store repeats them, and PageStartFilter skips the copies.
    m_pages[0].Append(PrintCommand::BordersBlank());
    m_pages[0].Append(m_fonts[1].FontCommand);
    m_copies = 1;
    m_savedY = 0;
    m_mailMode = 0;
    m_mailTo.clear();
    InvalidateStates();
}

void TPrintOutput::SetCopies(int n)
{
    m_copies = Limit(n, 1, 99);
}

bool TPrintOutput::StoresInPage(const QString &line) const
{
    ReadAll();
    // AddLine drops empty lines, and inside a block it sends lines to the block lists instead of
    // the page.
    return !line.isEmpty() && !m_inHeader && !m_inHeader2 && !m_inFooter && !IsControl(OpOf(line));
}

bool TPrintOutput::IsPlainPageBreak(const QString &line)
{
    return OpOf(line) == Op::PG && NeededSpace(line) <= 0;
}

QStringList TPrintOutput::PageLines(int page) const
{
    QStringList lines;
    // PageLineCount reads on and gives 0 for an index out of range, so the loop does not run.
    const int n = PageLineCount(page);
    lines.reserve(n);
    for (int i = 0; i < n; ++i)
        lines << m_pages[size_t(page)].Line(size_t(i));
    return lines;
}

int TPrintOutput::PageLineCount(int page) const
{
    ReadAll();
    if (page < 0 || page >= int(m_pages.size()))
        return 0;
    return int(m_pages[size_t(page)].Ends.size());
}

QString TPrintOutput::PageLine(int page, int index) const
{
    if (index < 0 || index >= PageLineCount(page))
        return QString();
    return m_pages[size_t(page)].Line(size_t(index));
}

void TPrintOutput::SetLandscape(bool landscape)
{
    // Only a real change invalidates the start states. The page size fields keep what the last OR
    // set.
    if (landscape == m_landscape)
        return;
    m_landscape = landscape;
    InvalidateStates();
}

void TPrintOutput::AddLine(const QString &line)
{
    if (line.isEmpty())
        return;
    // Empty lines return before this point. Reading the pending input first puts a newly added
    // line after every line of the file.
    ReadAll();
    const Op op = OpOf(line);
    const bool tableTool = m_variant == PrintVariant::Tabwick;

    switch (op) {
    case Op::TI:
        m_title = Text(line, Col::Title::Text);
        m_caption = QStringLiteral("Ausgabe - ") + m_title;
        return;
    case Op::OR: {
        InvalidateStates();
        const QStringView o = View(line, Col::Orientation::Letter);
        // Any other letter changes nothing, but the start states are still invalidated.
        if (o == QLatin1String("L") || o == QLatin1String("l")) {
            m_landscape = true;
            m_pageHeight = 210;
            m_pageWidth = 297;
        } else if (o == QLatin1String("P") || o == QLatin1String("p")) {
            m_landscape = false;
            m_pageHeight = 297;
            m_pageWidth = 210;
        }
        return;
    }
    case Op::HBegin:
        InvalidateStates();
        m_inHeader = true;
        // In Quillo each begin replaces the block; in Tabwick blocks collect.
        if (!tableTool)
            m_headerLines.clear();
        m_posY = m_marginTop;
        m_currentPart = 1;
        return;
    case Op::HEnd:
        InvalidateStates();
        m_inHeader = false;
        m_bodyTop = m_bodyTop2 = m_posY;
        m_currentPart = 2;
        return;
    case Op::SBegin:
        InvalidateStates();
        m_inHeader2 = true;
        if (!tableTool)
            m_header2Lines.clear();
        m_posY = m_marginTop;
        m_currentPart = 1;
        return;
    case Op::SEnd:
        InvalidateStates();
        m_inHeader2 = false;
        // NewPage starts later pages at m_bodyTop2, while the current page carries on below the
        // first header.
        m_bodyTop2 = m_posY;
        m_posY = m_bodyTop;
        m_currentPart = 2;
        return;
    case Op::FBegin:
        InvalidateStates();
        m_inFooter = true;
        if (!tableTool)
            m_footerLines.clear();
        m_currentPart = 3;
        return;
    case Op::FEnd:
        InvalidateStates();
        m_inFooter = false;
        m_posY = m_bodyTop;
        m_currentPart = 2;
        return;
    default:
        break;
    }

    // A page line, or a break, changes no page before the store page: their start
    // states stay. Blocks and the orientation change them all.
    if (m_inHeader || m_inHeader2 || m_inFooter)
        InvalidateStates();
    switch (op) {
    case Op::PG: {
        const int needed = NeededSpace(line);
        // A needed space breaks only when less than that is left: with height 297, bottom margin
        // 10 and 40 needed, it breaks once m_posY exceeds 247.
        if (needed <= 0 || m_posY > m_pageHeight - m_marginBottom - needed)
            NewPage();
        break;
    }
    default:
        if (m_inHeader) {
            m_headerLines << line;
        } else if (m_inHeader2) {
            m_header2Lines << line;
        } else if (m_inFooter) {
            m_footerLines << line;
        } else {
            m_pages[size_t(m_storePage)].Append(line);
            // NewPage's start lines do not move m_lastPage, so a closing PG adds no empty page to
            // the count.
            m_lastPage = m_storePage;
        }
        StoreEstimate(op, line);
        break;
    }

    // Breaks when fewer than three lines of the current part's height fit above the bottom margin.
    // The footer is exempt, since FEnd resets the estimate anyway.
    if (!m_inFooter && m_posY > m_pageHeight - m_marginBottom - 3 * m_fonts[m_currentPart - 1].LineHeight)
        NewPage();
}

void TPrintOutput::StoreEstimate(PrintCommand::Op op, const QString &line)
{
    // NL and LH act on the body record; ZE, TD and the text commands act on the record of the
    // current part.
    TFontRecord &body = m_fonts[1];
    TFontRecord &part = m_fonts[m_currentPart - 1];
    switch (op) {
    case Op::MP: m_savedY = m_posY; break;
    case Op::RP: m_posY = m_savedY; break;
    case Op::NL:
        // The extra spacing is used once: LH adds 0.5 mm to the next NL only.
        m_posY += body.LineHeight + body.ExtraSpacing;
        body.ExtraSpacing = 0;
        break;
    case Op::YY: m_posY = m_marginTop + Int(line, Col::Move::EstimateMm); break;
    case Op::YPlus: m_posY += Int(line, Col::Move::EstimateMm); break;
    case Op::YMinus: m_posY -= Int(line, Col::Move::EstimateMm); break;
    case Op::LH: body.ExtraSpacing = 0.5; break;
    case Op::MT: m_marginTop = Int(line, Col::Margin::Mm); break;
    case Op::ML: m_marginLeft = Int(line, Col::Margin::Mm); break;
    case Op::MB: m_marginBottom = Int(line, Col::Margin::Mm); break;
    case Op::ZE:
        part.LineHeight = LineHeightOf(Int(line, Col::Font::Size));
        // Keeps the leading columns up to Kept; NewPage repeats this command at every page start.
        part.FontCommand = line.left(Col::Font::Kept);
        break;
    case Op::TL: case Op::TR: case Op::TM: case Op::TPlus:
        if (part.BorderTop)
            part.ExtraSpacing = 0.5;
        break;
    case Op::TD:
        part.BorderTop = View(line, Col::Borders::EstimateLetters).contains(QLatin1Char('O'));
        part.TdCommand = line.left(Col::Borders::Kept);
        break;
    case Op::EM:
        if (m_variant != PrintVariant::Quillo)
            break;
        switch (MailFieldOf(line)) {
        case MailField::Address: m_mailTo = Text(line, Col::Mail::Text); break;
        case MailField::Action: m_mailMode = Int(line, Col::Mail::Mode); break;
        default: break;
        }
        break;
    default:
        break;
    }
}

// No cap on the page count: a fixed number of pages silently piled everything after
// the last one onto it, below its bottom margin.
void TPrintOutput::NewPage()
{
    // The page left behind is complete: it gives back what growing it reserved, and the
    // next one reserves about as much, since pages of one output are much alike.
    StoredPage &done = m_pages[size_t(m_storePage)];
    const qsizetype chars = done.Text.size();
    const size_t lines = done.Ends.size();
    // Trims only when the spare room exceeds an eighth: 8000 characters in room for 9500 are
    // squeezed, but room for 8900 is kept.
    if (done.Text.capacity() > chars + chars / 8)
        done.Text.squeeze();
    if (done.Ends.capacity() > lines + lines / 8)
        done.Ends.shrink_to_fit();
    ++m_storePage;
    if (int(m_pages.size()) <= m_storePage)
        m_pages.resize(size_t(m_storePage) + 1);
    m_posY = m_bodyTop2;
    TFontRecord &body = m_fonts[1];
    // The reference is taken after the resize, which may move the pages.
    StoredPage &page = m_pages[size_t(m_storePage)];
    // For example, 8000 characters on the finished page make the next one reserve 8500.
    page.Text.reserve(chars + chars / 16);
    page.Ends.reserve(lines + lines / 16);
    // These are the page-start lines that PageStartFilter compares a loaded file against.
    page.Append(body.FontCommand);
    // The line height comes back from the repeated font command, and pending extra spacing is
    // dropped at the break.
    body.LineHeight = LineHeightOf(Int(body.FontCommand, Col::Font::Size));
    body.ExtraSpacing = 0;
    page.Append(body.TdCommand);
}
