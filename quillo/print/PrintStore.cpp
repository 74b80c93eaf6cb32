#include "quillo/print/PrintOutput.h"

#include "shared/Funcs.h"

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

const QStringList kNoLines;

// The needed space of a "PG" line in whole mm; 0 or less: none.
int NeededSpace(const QString &line)
{
    return line.size() > 2 ? Int(line, Col::PageBreak::Needed) : 0;
}

// Commands the store consumes: they set the output or open and close a block.
bool IsControl(Op op)
{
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
    ResetOutput();
}

void TPrintOutput::ResetOutput()
{
    m_pageLines.clear();
    m_pageLines.resize(1);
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
    m_pageLines[0] << QStringLiteral("TD    ") << m_fonts[1].FontCommand;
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
    return !line.isEmpty() && !m_inHeader && !m_inHeader2 && !m_inFooter && !IsControl(OpOf(line));
}

bool TPrintOutput::IsPlainPageBreak(const QString &line)
{
    return OpOf(line) == Op::PG && NeededSpace(line) <= 0;
}

const QStringList &TPrintOutput::PageLines(int page) const
{
    if (page < 0 || page >= int(m_pageLines.size()))
        return kNoLines;
    return m_pageLines[size_t(page)];
}

void TPrintOutput::SetLandscape(bool landscape)
{
    if (landscape == m_landscape)
        return;
    m_landscape = landscape;
    InvalidateStates();
}

void TPrintOutput::AddLine(const QString &line)
{
    if (line.isEmpty())
        return;
    InvalidateStates();
    const Op op = OpOf(line);
    const bool tableTool = m_variant == PrintVariant::Tabwick;

    switch (op) {
    case Op::TI:
        m_title = Text(line, Col::Title::Text);
        m_caption = QStringLiteral("Ausgabe - ") + m_title;
        return;
    case Op::OR: {
        const QStringView o = View(line, Col::Orientation::Letter);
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
        m_inHeader = true;
        if (!tableTool)
            m_headerLines.clear();
        m_posY = m_marginTop;
        m_currentPart = 1;
        return;
    case Op::HEnd:
        m_inHeader = false;
        m_bodyTop = m_bodyTop2 = m_posY;
        m_currentPart = 2;
        return;
    case Op::SBegin:
        m_inHeader2 = true;
        if (!tableTool)
            m_header2Lines.clear();
        m_posY = m_marginTop;
        m_currentPart = 1;
        return;
    case Op::SEnd:
        m_inHeader2 = false;
        m_bodyTop2 = m_posY;
        m_posY = m_bodyTop;
        m_currentPart = 2;
        return;
    case Op::FBegin:
        m_inFooter = true;
        if (!tableTool)
            m_footerLines.clear();
        m_currentPart = 3;
        return;
    case Op::FEnd:
        m_inFooter = false;
        m_posY = m_bodyTop;
        m_currentPart = 2;
        return;
    case Op::PG: {
        const int needed = NeededSpace(line);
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
            m_pageLines[size_t(m_storePage)] << line;
            m_lastPage = m_storePage;
        }
        StoreEstimate(op, line);
        break;
    }

    if (!m_inFooter && m_posY > m_pageHeight - m_marginBottom - 3 * m_fonts[m_currentPart - 1].LineHeight)
        NewPage();
}

void TPrintOutput::StoreEstimate(PrintCommand::Op op, const QString &line)
{
    TFontRecord &body = m_fonts[1];
    TFontRecord &part = m_fonts[m_currentPart - 1];
    switch (op) {
    case Op::MP: m_savedY = m_posY; break;
    case Op::RP: m_posY = m_savedY; break;
    case Op::NL:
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
    ++m_storePage;
    if (int(m_pageLines.size()) <= m_storePage)
        m_pageLines.resize(size_t(m_storePage) + 1);
    m_posY = m_bodyTop2;
    TFontRecord &body = m_fonts[1];
    QStringList &page = m_pageLines[size_t(m_storePage)];
    page << body.FontCommand;
    body.LineHeight = LineHeightOf(Int(body.FontCommand, Col::Font::Size));
    body.ExtraSpacing = 0;
    page << body.TdCommand;
}
