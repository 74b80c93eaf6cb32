// The keyword file: its exact bytes, what a damaged file keeps, where it is kept,
// and the highlighting that the editor builds from it.
#include "quillo/EditorStandIns.h"

#include "quillo/KeywordFile.h"
#include "quillo/ScriptEditor.h"
#include "quillo/ScriptLexer.h"

#include <QCryptographicHash>
#include <QtTest>

class TestKeywordFile : public QObject
{
    Q_OBJECT

private slots:
    // The file as the editor writes it from its built-in lists. Length and hash come
    // from the table of the lists, encoded independently of this code:
    //   python3: i(v) = b'\x02'+pack('<b',v) | b'\x03'+pack('<h',v) | b'\x04'+pack('<i',v)
    //            (the shortest that holds v); s(t) = b'\x06'+bytes([len])+t.encode('cp1252');
    //   b'\x01' + per word s(word)+i(a)+i(0)+i(1)+i(0)+i(-1)+i(colour) + b'\x00'
    //   + b'\x01' + per key s(start)+s(stop)+i(0)+i(0)+i(1)+i(0)+i(-1)+i(colour)
    //     + (b'\x09' if flag else b'\x08') + b'\x00'
    //   with the twelve words TEXT..MARGIN and the keys "'" (16711680, true) and
    //   "%" (8421504, false): 310 bytes, sha256 942df3d2...6d67cc6c.
    void builtinFileBytes()
    {
        const QByteArray bytes = KeywordFile::Encode(KeywordFile::Builtin());
        QCOMPARE(bytes.size(), 310);
        QCOMPARE(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(),
                 QByteArray("942df3d2ffb8c544c417c3c74f44c4cc3d2c274a5d49958f57ca7b446d67cc6c"));
        // The first entry in full: the word, then 2 0 1 0 -1 128 (128 needs two bytes).
        QCOMPARE(bytes.left(20), QByteArray::fromHex("01060454455854020202000201020002ff038000"));
    }

    // Every value form: long strings, all three integer widths at their edges, both
    // booleans, code page 1252 text.
    void roundTrip()
    {
        KeywordLists lists;
        lists.Keywords.append({QStringLiteral("Größe€"), {1, -128, 127, -129, 32767, -32769}});
        lists.Keywords.append({QString(300, QLatin1Char('W')), {0, 0, 0, 0, 2147483647, -2147483647 - 1}});
        lists.StartStopKeys.append({QStringLiteral("{"), QStringLiteral("}"), {1, 2, 3, 4, 5, 6}, true});
        lists.StartStopKeys.append({QStringLiteral("(*"), QStringLiteral("*)"), {0, 0, 0, 0, -1, 255}, false});
        bool complete = false;
        QCOMPARE(KeywordFile::Decode(KeywordFile::Encode(lists), &complete), lists);
        QVERIFY(complete);
    }

    void damagedFileKeepsWhatWasRead_data()
    {
        QTest::addColumn<int>("cut");
        QTest::addColumn<int>("keywords");
        QTest::addColumn<int>("keys");
        const QByteArray full = KeywordFile::Encode(KeywordFile::Builtin());
        const int secondList = int(full.indexOf(QByteArray("\x00\x01", 2))) + 1;
        QTest::newRow("empty") << 0 << 0 << 0;
        QTest::newRow("inside the third word") << 1 + 2 * 19 + 5 << 2 << 0;
        QTest::newRow("end of the first list missing") << secondList - 1 << 12 << 0;
        QTest::newRow("inside the second key") << int(full.size()) - 4 << 12 << 1;
        QTest::newRow("last end byte missing") << int(full.size()) - 1 << 12 << 2;
    }
    void damagedFileKeepsWhatWasRead()
    {
        QFETCH(int, cut);
        QFETCH(int, keywords);
        QFETCH(int, keys);
        const KeywordLists &builtin = KeywordFile::Builtin();
        bool complete = true;
        const KeywordLists read = KeywordFile::Decode(KeywordFile::Encode(builtin).left(cut), &complete);
        QVERIFY(!complete);
        QCOMPARE(read.Keywords, builtin.Keywords.mid(0, keywords));
        QCOMPARE(read.StartStopKeys, builtin.StartStopKeys.mid(0, keys));
    }

    void wrongValueTypeStops()
    {
        QByteArray bytes = KeywordFile::Encode(KeywordFile::Builtin());
        bytes[1] = 9; // a boolean where the first word's text belongs
        bool complete = true;
        const KeywordLists read = KeywordFile::Decode(bytes, &complete);
        QVERIFY(!complete);
        QVERIFY(read.Keywords.isEmpty());
    }

    // Written to the program folder when it may be; else to the user's data folder.
    // Read from the program folder first.
    void whereTheFileIsKept()
    {
        ProgramFolder program;
        const QString dataFile =
            Paths::withSlash(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)) + "NimbraKey.bin";
        QFile::remove(dataFile);
        QVERIFY(!KeywordFile::Exists());
        QVERIFY(KeywordFile::WriteKeywordFile());
        QCOMPARE(KeywordFile::Locate(), program.path("NimbraKey.bin"));
        QCOMPARE(KeywordFile::ReadKeywordFile(), KeywordFile::Builtin());

        // A file of the user's data folder is read only while the program folder has none.
        KeywordLists other;
        other.Keywords.append({QStringLiteral("NUR"), {0, 0, 0, 0, -1, 1}});
        QVERIFY(ProgramFolder::write(dataFile, KeywordFile::Encode(other)));
        QCOMPARE(KeywordFile::ReadKeywordFile(), KeywordFile::Builtin());
        QVERIFY(QFile::remove(program.path("NimbraKey.bin")));
        QCOMPARE(KeywordFile::ReadKeywordFile(), other);

        QFile::remove(dataFile);
        // A program folder that cannot take the file (here: one that is not there).
        Paths::setProgramDir(program.path("fehlt"));
        const Result<> written = KeywordFile::WriteKeywordFile();
        QVERIFY2(written, qPrintable(written.error()));
        QCOMPARE(KeywordFile::Locate(), dataFile);
        QFile::remove(dataFile);
    }

    // Words match by the case rule of their entry; literals and comments run over
    // lines; a word ends at the editor's separators.
    void highlighting()
    {
        KeywordLists lists = KeywordFile::Builtin();
        lists.Keywords.append({QStringLiteral("Exakt"), {1, 0, 1, 0, -1, 255}});
        TScriptEditor editor(QFont(QStringLiteral("Liberation Mono"), 10));
        editor.SetKeywordLists(lists);
        editor.setText(QStringLiteral("text 'a\nb;c' Exakt EXAKT %x\ny% FIELD;TABLE.NEWS ä"));
        editor.recolor();
        TScriptLexer *lexer = editor.Lexer();
        const QString text = editor.text();
        const auto styleAt = [&](const QString &piece, int offset = 0) {
            const int pos = int(text.indexOf(piece)) + offset;
            return int(editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT,
                                            (unsigned long)text.left(pos).toUtf8().size()));
        };
        const int darkRed = lexer->KeywordStyle(QStringLiteral("TEXT"));
        QVERIFY(darkRed != TScriptLexer::kPlain);
        QCOMPARE(styleAt("text"), darkRed); // compared in upper case
        QCOMPARE(styleAt("'a"), lexer->KeyStyle(0));
        QCOMPARE(styleAt("b;c'"), lexer->KeyStyle(0)); // the literal's second line
        QCOMPARE(styleAt("b;c'", 3), lexer->KeyStyle(0));
        QCOMPARE(styleAt(" Exakt"), TScriptLexer::kPlain);
        QCOMPARE(styleAt("Exakt"), lexer->KeywordStyle(QStringLiteral("Exakt")));
        QCOMPARE(styleAt("EXAKT"), TScriptLexer::kPlain); // exact case only
        QCOMPARE(styleAt("y%"), lexer->KeyStyle(1));
        QCOMPARE(styleAt("FIELD"), darkRed);
        QCOMPARE(styleAt("TABLE"), darkRed); // ";" and "." separate words
        QCOMPARE(styleAt("NEWS"), TScriptLexer::kPlain);
        QCOMPARE(styleAt("ä"), TScriptLexer::kPlain);
        QVERIFY(lexer->KeyStyle(0) != lexer->KeyStyle(1));

        // Closing the literal early restyles the lines after it.
        editor.SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, 8UL, "'");
        editor.recolor();
        const QString changed = editor.text();
        const int b = int(changed.indexOf("b;c"));
        QCOMPARE(int(editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, (unsigned long)b)), TScriptLexer::kPlain);
    }

    void noKeywordFileNoHighlighting()
    {
        TScriptEditor editor(QFont(QStringLiteral("Liberation Mono"), 10));
        editor.SetKeywordLists({});
        editor.setText(QStringLiteral("TEXT 'a'"));
        editor.recolor();
        for (int pos = 0; pos < 8; ++pos)
            QCOMPARE(int(editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, (unsigned long)pos)), 0);
    }
};

QTEST_MAIN(TestKeywordFile)
#include "tst_keywordfile.moc"
