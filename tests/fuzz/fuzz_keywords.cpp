// The editor's keyword file: any bytes decode to what can be read of them, what was
// read encodes and decodes to the same lists, and the editor highlights a script
// with them.
#include "FuzzSupport.h"

#include "quillo/KeywordFile.h"
#include "quillo/ScriptLexer.h"

#include <Qsci/qsciscintilla.h>

#include <cstdio>

namespace {

QsciScintilla *g_editor = nullptr;
TScriptLexer *g_lexer = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::Init(argc, argv, Fuzz::App::Widgets);
    g_editor = new QsciScintilla;
    g_editor->setUtf8(true);
    g_editor->setText(QStringLiteral("% Kopf\r\n  über zwei Zeilen %\r\nTABLE 1 'DATEN' 'SELECT * FROM Kunden';\r\n"
                                     "ALLRECORDS 1; FIELD 1 L 20 ID; TEXT V 'a' + T1.Name1; NEXTRECORD;\r\n"
                                     "IF NOT DEVELOP { TEXT V 'x'; }; END;\n'offen\r\n"));
    g_lexer = new TScriptLexer(g_editor);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    bool complete = false;
    const KeywordLists lists = KeywordFile::Decode(Fuzz::Bytes(data, size), &complete);
    bool again = false;
    if (KeywordFile::Decode(KeywordFile::Encode(lists), &again) != lists || !again) {
        std::fprintf(stderr, "the lists read do not survive encoding\n");
        abort();
    }
    g_lexer->SetLists(lists);
    g_editor->setLexer(g_lexer);
    g_lexer->styleText(0, g_editor->length());
    return 0;
}
