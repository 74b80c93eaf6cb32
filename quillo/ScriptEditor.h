#pragma once
// The editor control of one script tab: QScintilla with the script highlighting,
// rectangular (block) selection, overwrite on the Insert key, automatic indent, no
// wrap, the word separators tab, blank, ",", ".", ":", ";", and a caret that may
// stand beyond the end of its line (typing there fills the gap with blanks).
#include "quillo/KeywordFile.h"

#include <Qsci/qsciscintilla.h>

class TScriptLexer;

class TScriptEditor : public QsciScintilla
{
    Q_OBJECT
public:
    explicit TScriptEditor(const QFont &font, QWidget *parent = nullptr);

    void SetKeywordLists(const KeywordLists &lists);
    TScriptLexer *Lexer() const { return m_lexer; }
    void SetEditorFont(const QFont &font);
    QFont EditorFont() const;

    // The caret's line and column, both from 0; the column counts the positions
    // beyond the end of the line where the caret may stand.
    int CaretLine() const;
    int CaretColumn() const;

    // Searches forward from the caret without regard to letter case; a match is
    // selected (caret at its end) and scrolled into view. An empty text finds nothing.
    bool FindForward(const QString &text);
    // Replaces the selection; the caret stands after the new text.
    void ReplaceSelection(const QString &text);

signals:
    // The caret or the selection moved (also within the space beyond a line's end).
    void CaretMoved();

private:
    TScriptLexer *m_lexer;
};
