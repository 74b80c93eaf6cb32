#pragma once
// Highlighting of report scripts from the lists of the keyword file: words (ended by
// the editor's word separators) and start/stop keys, whose pieces ("'…'", "%…%") may
// run over several lines. A line's state at its end is the start/stop key still open
// (its list index + 1, 0 none), so restyling can begin at any line.
#include "quillo/KeywordFile.h"

#include <Qsci/qscilexercustom.h>

#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QList>

class TScriptLexer : public QsciLexerCustom
{
    Q_OBJECT
public:
    explicit TScriptLexer(QObject *parent = nullptr);

    // Replaces the lists (an empty set highlights nothing); the editor then has to
    // take the lexer again (setLexer) for the new styles.
    void SetLists(const KeywordLists &lists);
    const KeywordLists &Lists() const { return m_lists; }
    // The style of words and pieces that have no colours of their own.
    static constexpr int kPlain = 0;
    // The style given to a keyword (-1 when the word is none).
    int KeywordStyle(const QString &word) const;
    // The style of the start/stop key `index`.
    int KeyStyle(int index) const { return m_keyStyles.value(index, kPlain); }

    void SetEditorFont(const QFont &font);

    const char *language() const override { return "Report script"; }
    QString description(int style) const override;
    QColor defaultColor(int style) const override;
    QColor defaultPaper(int style) const override;
    QFont defaultFont(int style) const override;
    void styleText(int start, int end) override;

private:
    struct Colours
    {
        int Text = -1;
        int Back = -1;
        bool operator==(const Colours &) const = default;
    };
    int StyleFor(const Colours &colours);
    // The start/stop key that begins at `pos` of `text` (its index), or -1.
    int KeyAt(const QByteArray &text, qsizetype pos) const;

    KeywordLists m_lists;
    QList<Colours> m_styles;            // by style number; index 0 the plain style
    QHash<QString, QPair<int, int>> m_exact;  // word -> (list index, style)
    QHash<QString, QPair<int, int>> m_folded; // upper-cased word -> (list index, style)
    QList<int> m_keyStyles;
    QList<QByteArray> m_startKeys;
    QList<QByteArray> m_stopKeys;
    QFont m_font;
};

// The editor's word separators: they end a word, for highlighting and word moves.
bool IsWordSeparator(char c);
