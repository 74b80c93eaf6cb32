/*
 * Turns the keyword lists into Scintilla styles and colours the text line by line. SetLists builds
 * the colour table, maps each word to a style either exactly or upper-cased, and keeps the
 * start/stop keys as UTF-8 bytes. styleText walks the bytes of whole lines, colouring keys, the
 * pieces between them and words, and stores each line's open key as its line state so a later call
 * can resume at any line. The default* and description overrides read the colour table back by
 * style number.
 */
#include "quillo/ScriptLexer.h"

#include "shared/Funcs.h"

#include <Qsci/qsciscintilla.h>

namespace {

// Style numbers 32..39 are Scintilla's own (default, line numbers, braces, ...).
int StyleNumber(int index)
{
    // Skips the eight reserved numbers: index 31 stays 31, index 32 becomes style 40.
    return index < 32 ? index : index + 8;
}

int StyleIndex(int style)
{
    if (style < 32)
        return style;
    // The inverse of StyleNumber; the reserved styles 32..39 map to no index.
    return style < 40 ? -1 : style - 8;
}

QColor FromBgr(int bgr)
{
    // The low byte is red and the third byte blue, e.g. 0x0000FF gives QColor(255, 0, 0).
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// Collects runs of one style so Scintilla gets one call per run.
class Styler
{
public:
    explicit Styler(TScriptLexer *lexer) : m_lexer(lexer) {}
    ~Styler() { Flush(); }
    void Add(int length, int style)
    {
        if (length <= 0)
            return;
        if (style != m_style)
            Flush();
        m_style = style;
        m_length += length;
    }
    void Flush()
    {
        if (m_length > 0)
            m_lexer->setStyling(m_length, m_style);
        m_length = 0;
    }

private:
    TScriptLexer *m_lexer;
    int m_style = 0;
    int m_length = 0;
};

} // namespace

bool IsWordSeparator(char c)
{
    return c == '\t' || c == ' ' || c == ',' || c == '.' || c == ':' || c == ';';
}

TScriptLexer::TScriptLexer(QObject *parent) : QsciLexerCustom(parent)
{
    // Index 0 is the plain style: no colours of its own, so black on white.
    m_styles.append(Colours{});
    m_font = QFont(QStringLiteral("Liberation Mono"), 10);
}

int TScriptLexer::StyleFor(const Colours &colours)
{
    // Colours equal to the default, both -1, reuse the plain style instead of taking a slot.
    if (colours == Colours{})
        return kPlain;
    const int found = int(m_styles.indexOf(colours));
    if (found >= 0)
        return StyleNumber(found);
    // Style numbers stop at 255, so at most 248 colour pairs get their own style; later new pairs
    // fall back to plain.
    if (StyleNumber(int(m_styles.size())) > 255)
        return kPlain;
    m_styles.append(colours);
    return StyleNumber(int(m_styles.size()) - 1);
}

void TScriptLexer::SetLists(const KeywordLists &lists)
{
    m_lists = lists;
    // The colour table is rebuilt from scratch, so style numbers from earlier lists lose their
    // meaning.
    m_styles = {Colours{}};
    m_exact.clear();
    m_folded.clear();
    m_keyStyles.clear();
    m_startKeys.clear();
    m_stopKeys.clear();
    for (int i = 0; i < lists.Keywords.size(); ++i) {
        const KeywordEntry &k = lists.Keywords.at(i);
        if (k.Word.isEmpty())
            continue;
        const int style = StyleFor({k.Attributes[5], k.Attributes[4]});
        // Bit 0 of Attributes[0] selects exact matching; without it the word is looked up by its
        // UpperUml form. For either map the first entry of a word wins.
        if (k.Attributes[0] & 1) {
            if (!m_exact.contains(k.Word))
                m_exact.insert(k.Word, {i, style});
        } else {
            const QString folded = UpperUml(k.Word);
            if (!m_folded.contains(folded))
                m_folded.insert(folded, {i, style});
        }
    }
    for (const StartStopKey &k : lists.StartStopKeys) {
        m_keyStyles << StyleFor({k.Attributes[5], k.Attributes[4]});
        m_startKeys << k.Start.toUtf8();
        m_stopKeys << k.Stop.toUtf8();
    }
}

int TScriptLexer::KeywordStyle(const QString &word) const
{
    const auto exact = m_exact.constFind(word);
    const auto folded = m_folded.constFind(UpperUml(word));
    if (exact == m_exact.cend() && folded == m_folded.cend())
        return -1;
    // When both maps match, the entry earlier in the list wins; e.g. exact "Sum" at index 3 and
    // folded "SUM" at index 1 give "Sum" the style of index 1.
    if (folded == m_folded.cend() || (exact != m_exact.cend() && exact->first < folded->first))
        return exact->second;
    return folded->second;
}

void TScriptLexer::SetEditorFont(const QFont &font)
{
    m_font = font;
    setFont(font, -1);
}

QString TScriptLexer::description(int style) const
{
    const int index = StyleIndex(style);
    if (index < 0 || index >= m_styles.size())
        return QString();
    return index == 0 ? QStringLiteral("Text") : QStringLiteral("Hervorhebung %1").arg(index);
}

QColor TScriptLexer::defaultColor(int style) const
{
    const int index = StyleIndex(style);
    if (index > 0 && index < m_styles.size() && m_styles.at(index).Text != -1)
        return FromBgr(m_styles.at(index).Text);
    return QColor(Qt::black);
}

QColor TScriptLexer::defaultPaper(int style) const
{
    const int index = StyleIndex(style);
    if (index > 0 && index < m_styles.size() && m_styles.at(index).Back != -1)
        return FromBgr(m_styles.at(index).Back);
    return QColor(Qt::white);
}

QFont TScriptLexer::defaultFont(int) const
{
    return m_font;
}

int TScriptLexer::KeyAt(const QByteArray &text, qsizetype pos) const
{
    for (int k = 0; k < m_startKeys.size(); ++k) {
        const QByteArray &key = m_startKeys.at(k);
        // Keys with an empty start or stop are skipped; among the rest the first in list order
        // wins, so an earlier short key hides a later longer one with the same beginning.
        if (!key.isEmpty() && !m_stopKeys.at(k).isEmpty() && text.mid(pos, key.size()) == key)
            return k;
    }
    return -1;
}

void TScriptLexer::styleText(int start, int end)
{
    QsciScintilla *ed = editor();
    if (!ed)
        return;
    const long length = ed->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    int line = int(ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, (unsigned long)start));
    // Styling always starts at a line's beginning so the previous line's state applies.
    start = int(ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)line));
    const int lastLine = int(ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, (unsigned long)end));
    end = int(qMin<long>(length, ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)(lastLine + 1))));
    // When the end found is not beyond the start, the rest of the document is styled.
    if (end <= start)
        end = int(length);
    const QByteArray text = ed->bytes(start, end).left(end - start);
    int state = line > 0 ? int(ed->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, (unsigned long)(line - 1))) : 0;
    // A state outside the current key list, e.g. left from longer lists before SetLists, counts as
    // no open key.
    if (state < 0 || state > m_startKeys.size())
        state = 0;

    startStyling(start);
    Styler out(this);
    const auto endLine = [&] {
        ed->SendScintilla(QsciScintillaBase::SCI_SETLINESTATE, (unsigned long)line, long(state));
        ++line;
    };
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = text.at(i);
        if (IsLineEnd(c)) {
            const qsizetype width = (c == '\r' && i + 1 < n && text.at(i + 1) == '\n') ? 2 : 1;
            // A line end inside an open piece takes the key's style so the piece is coloured
            // across lines.
            out.Add(int(width), state > 0 ? KeyStyle(state - 1) : kPlain);
            i += width;
            endLine();
            continue;
        }
        // Inside a piece only its stop key is looked for; other keys and separators take the
        // piece's style.
        if (state > 0) {
            const QByteArray &stop = m_stopKeys.at(state - 1);
            const int style = KeyStyle(state - 1);
            if (text.mid(i, stop.size()) == stop) {
                out.Add(int(stop.size()), style);
                i += stop.size();
                state = 0;
            } else {
                out.Add(1, style);
                ++i;
            }
            continue;
        }
        const int key = KeyAt(text, i);
        if (key >= 0) {
            out.Add(int(m_startKeys.at(key).size()), KeyStyle(key));
            i += m_startKeys.at(key).size();
            // The state keeps the key's list index plus one, 0 being reserved for no open key.
            state = key + 1;
            continue;
        }
        if (IsWordSeparator(c)) {
            out.Add(1, kPlain);
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        // A word ends at a line end, a separator or the start of a key, so in "abc'x'" the word is
        // "abc".
        while (j < n && !IsLineEnd(text.at(j)) && !IsWordSeparator(text.at(j)) && KeyAt(text, j) < 0)
            ++j;
        const int style = KeywordStyle(QString::fromUtf8(text.constData() + i, j - i));
        out.Add(int(j - i), style < 0 ? kPlain : style);
        i = j;
    }
    // The last line may have no line end, so its state is stored here.
    if (end >= length)
        endLine();
}
