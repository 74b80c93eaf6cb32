/*
 * Sets up the QScintilla control for report scripts and wraps the raw Scintilla messages the
 * editor needs. The constructor fixes the line end, lexer, margins, virtual space and word
 * characters. SetKeywordLists and SetEditorFont hand changes to the lexer and recolour the text.
 * The caret and search methods read and move the main selection through Scintilla messages.
 */
#include "quillo/ScriptEditor.h"

#include "quillo/ScriptLexer.h"

namespace {

// Every printable ASCII character except the separators belongs to a word (bytes
// above 127 always do in UTF-8 documents).
QByteArray WordCharacters()
{
    QByteArray chars;
    // Starts at 0x21, so the blank and the tab are never word characters, whatever IsWordSeparator
    // says.
    for (char c = 0x21; c < 0x7F; ++c)
        if (!IsWordSeparator(c))
            chars.append(c);
    return chars;
}

} // namespace

TScriptEditor::TScriptEditor(const QFont &font, QWidget *parent)
    : QsciScintilla(parent), m_lexer(new TScriptLexer(this))
{
    setUtf8(true);
    // New lines get "\n", the same form ScriptFile::Load turns every line end into.
    setEolMode(EolUnix);
    m_lexer->SetEditorFont(font);
    setLexer(m_lexer);
    setCaretWidth(2);
    setAutoIndent(true);
    setWrapMode(WrapNone);
    // Margin 0 (line numbers) is hidden; margin 1 keeps a 12 pixel strip.
    setMarginWidth(0, 0);
    setMarginWidth(1, 12);
    // User-accessible virtual space lets the caret stand beyond a line's end, not only inside
    // rectangular selections.
    SendScintilla(SCI_SETVIRTUALSPACEOPTIONS, (unsigned long)(SCVS_RECTANGULARSELECTION | SCVS_USERACCESSIBLE));
    SendScintilla(SCI_SETRECTANGULARSELECTIONMODIFIER, (unsigned long)SCMOD_ALT);
    SendScintilla(SCI_SETMOUSESELECTIONRECTANGULARSWITCH, 1UL);
    SendScintilla(SCI_SETHSCROLLBAR, 1UL);
    // Tracking with a start width of 1 makes the horizontal scroll range grow to the widest line
    // drawn so far.
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1UL);
    SendScintilla(SCI_SETSCROLLWIDTH, 1UL);
    const QByteArray words = WordCharacters();
    SendScintilla(SCI_SETWORDCHARS, 0UL, words.constData());
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) { emit CaretMoved(); });
}

void TScriptEditor::SetKeywordLists(const KeywordLists &lists)
{
    m_lexer->SetLists(lists);
    // Taking the lexer again makes the editor read its new styles.
    setLexer(m_lexer);
    // setLexer resets the word characters to the lexer's.
    const QByteArray words = WordCharacters();
    SendScintilla(SCI_SETWORDCHARS, 0UL, words.constData());
    recolor();
}

void TScriptEditor::SetEditorFont(const QFont &font)
{
    m_lexer->SetEditorFont(font);
    recolor();
}

QFont TScriptEditor::EditorFont() const
{
    return m_lexer->defaultFont(TScriptLexer::kPlain);
}

int TScriptEditor::CaretLine() const
{
    // Positions are byte offsets into the UTF-8 document; Scintilla turns them into a line number
    // from 0.
    const long pos = SendScintilla(SCI_GETCURRENTPOS);
    return int(SendScintilla(SCI_LINEFROMPOSITION, (unsigned long)pos));
}

int TScriptEditor::CaretColumn() const
{
    const long pos = SendScintilla(SCI_GETCURRENTPOS);
    const long main = SendScintilla(SCI_GETMAINSELECTION);
    // The column of the real position plus the caret's virtual space; e.g. caret three places
    // beyond the end of "ab" gives 2 + 3 = 5.
    return int(SendScintilla(SCI_GETCOLUMN, (unsigned long)pos)
               + SendScintilla(SCI_GETSELECTIONNCARETVIRTUALSPACE, (unsigned long)main));
}

bool TScriptEditor::FindForward(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QByteArray needle = text.toUtf8();
    // The search never wraps: a match that lies only before the caret is not found.
    const long from = SendScintilla(SCI_GETCURRENTPOS);
    SendScintilla(SCI_SETTARGETSTART, (unsigned long)from);
    SendScintilla(SCI_SETTARGETEND, (unsigned long)SendScintilla(SCI_GETLENGTH));
    SendScintilla(SCI_SETSEARCHFLAGS, 0UL);
    // Flags 0 leave out SCFIND_MATCHCASE; on a match Scintilla moves the target to it and returns
    // its start.
    const long found = SendScintilla(SCI_SEARCHINTARGET, (unsigned long)needle.size(), needle.constData());
    if (found < 0)
        return false;
    const long end = SendScintilla(SCI_GETTARGETEND);
    // Selecting from the match start to the target end puts the caret at the match's end, so the
    // next call continues after it.
    SendScintilla(SCI_SETSEL, (unsigned long)found, end);
    SendScintilla(SCI_SCROLLCARET);
    return true;
}

void TScriptEditor::ReplaceSelection(const QString &text)
{
    replaceSelectedText(text);
}
