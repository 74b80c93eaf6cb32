/*
 * Checks the text layer the program reads and writes with: code page 1252 conversion, decoding of
 * text files, IniFile lookups and edits, the alias file handled by AliasList, case-blind path
 * lookup and day-count date values. Most tests write a file into a QTemporaryDir with writeAll,
 * act on it, and compare the exact bytes read back with readAll. Line endings, spacing and
 * untouched lines are therefore part of each check. Paths::setProgramDir is process-wide state,
 * and the alias tests that use relative folders set it right before they rely on it.
 */
#include "platform/AliasList.h"
#include "platform/Cp1252.h"
#include "platform/DateValue.h"
#include "platform/RegionalFormats.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Utf8Scan.h"
#include "support/Files.h"

#include <QtTest>
#include <QTemporaryDir>


class TestTextBase : public QObject
{
    Q_OBJECT

private slots:
    void cp1252RoundTripsAllBytes();
    void cp1252ReportsLoss();
    void textFileDecoding_data();
    void textFileDecoding();
    void iniReadsWithoutRegardToCase();
    void iniWriteKeepsOtherLines_data();
    void iniWriteKeepsOtherLines();
    void iniDeleteAndErase();
    void iniReplaceSection_data();
    void iniReplaceSection();
    void iniWriteStringsInOneSave();
    void iniRejectsUnstorableValues();
    void iniReportsFailedWrite();
    void aliasSectionSpellings_data();
    void aliasSectionSpellings();
    void aliasValueForms_data();
    void aliasValueForms();
    void aliasWriteAndRemoveKeepOthers();
    void aliasFileFromOtherSystems_data();
    void aliasFileFromOtherSystems();
    void iniWithByteOrderMark();
    void findNoCase();
    void dateValues_data();
    void dateValues();
};

// Every byte value decodes to one character and encodes back to the same byte. lost starts true so
// that the encoder is seen clearing it.
void TestTextBase::cp1252RoundTripsAllBytes()
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    const QString text = Cp1252::decode(all);
    QCOMPARE(text.size(), 256);
    QCOMPARE(text[0x80], QChar(0x20AC));
    // Byte 0x81 decodes to U+0081, unlike 0x80, and this keeps every byte reachable on the way
    // back.
    QCOMPARE(text[0x81], QChar(0x0081));
    QCOMPARE(text[0xC4], QChar(u'Ä'));
    bool lost = true;
    QCOMPARE(Cp1252::encode(text, &lost), all);
    QVERIFY(!lost);
}

void TestTextBase::cp1252ReportsLoss()
{
    bool lost = false;
    // A character outside the code page becomes '?' and sets lost. firstUnencodable returns the
    // index of the first such character: 2 for "ok" followed by one.
    QCOMPARE(Cp1252::encode(QStringLiteral("a\u0101b"), &lost), QByteArray("a?b"));
    QVERIFY(lost);
    QCOMPARE(Cp1252::firstUnencodable(QStringLiteral("ok\u4e00")), qsizetype(2));
    QVERIFY(Cp1252::canEncode(QStringLiteral("Größe €")));
}

// Text files from any editor: UTF-8 with or without its mark, or code page 1252.
void TestTextBase::textFileDecoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString notes = QStringLiteral("Größe Ölkessel\r\n");
    const QByteArray utf8 = notes.toUtf8();
    QTest::newRow("UTF-8 without mark") << utf8 << notes;
    QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF") + utf8 << notes;
    // The same text as 1252 bytes: DecodeTextFile must reach the same string from all four byte
    // forms.
    QTest::newRow("code page 1252") << Cp1252::encode(notes) << notes;
    QTest::newRow("ASCII") << QByteArray("Kessel 3\r\n") << QStringLiteral("Kessel 3\r\n");
}

void TestTextBase::textFileDecoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(DecodeTextFile(bytes), text);
}

void TestTextBase::iniReadsWithoutRegardToCase()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.ini");
    // Two sections differ only in case, and reads take the first one, so Comport is 3, not 9. The
    // spaces around 3 are dropped.
    QVERIFY(writeAll(path, "[Main]\r\nComport = 3 \r\nName=M\xfcller\r\n[main]\r\nComport=9\r\n"));
    IniFile ini(path);
    QCOMPARE(ini.readInteger("MAIN", "comport", 1), 3);
    QCOMPARE(ini.readString("main", "NAME"), QStringLiteral("Müller"));
    QCOMPARE(ini.readString("Main", "missing", "def"), QString("def"));
    // A non-zero number reads as true, while a value that is not a number gives the default, as
    // with 7 for Name.
    QCOMPARE(ini.readBool("Main", "Comport", false), true);
    QCOMPARE(ini.readInteger("Main", "Name", 7), 7);
}

void TestTextBase::iniWriteKeepsOtherLines_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");
    // base mixes CRLF and LF lines, a comment line and a blank line between sections, and every
    // row keeps all of these.
    const QByteArray base = "; Kommentar\r\n[A]\r\nx = 1\r\ny=2\r\n\r\n[B]\nz=3\n";
    // Section and key are found without regard to case. The rewritten line keeps the file's
    // spelling x and drops the spaces around '='.
    QTest::newRow("replace in place, spelling kept")
        << base << "a" << "X" << "5" << QByteArray("; Kommentar\r\n[A]\r\nx=5\r\ny=2\r\n\r\n[B]\nz=3\n");
    // A new key goes after the section's last key, ahead of the blank line that separates the
    // section from [B].
    QTest::newRow("new key at end of section before blank line")
        << base << "A" << "w" << "4" << QByteArray("; Kommentar\r\n[A]\r\nx = 1\r\ny=2\r\nw=4\r\n\r\n[B]\nz=3\n");
    // Added lines end in CRLF even in a section whose lines end in LF.
    QTest::newRow("new key in last section with LF lines")
        << base << "b" << "q" << "7" << QByteArray("; Kommentar\r\n[A]\r\nx = 1\r\ny=2\r\n\r\n[B]\nz=3\nq=7\r\n");
    QTest::newRow("new section at end")
        << base << "C" << "k" << "v" << base + "\r\n[C]\r\nk=v\r\n";
    QTest::newRow("file without final line break")
        << QByteArray("[A]\r\nx=1") << "A" << "y" << "2" << QByteArray("[A]\r\nx=1\r\ny=2\r\n");
    // A missing file is created holding the section and key, with no mark in front.
    QTest::newRow("new file") << QByteArray() << "Main" << "k" << QStringLiteral("ä") << QByteArray("[Main]\r\nk=\xe4\r\n");
    // A file with a UTF-8 mark that also holds bytes of another code page.
    QTest::newRow("UTF-8 file with other bytes")
        << QByteArray("\xef\xbb\xbf[Main]\r\nName=M\xfcller\r\nCOM6=\xde\xde\r\n") << "Main" << "COM6" << "1"
        << QByteArray("\xef\xbb\xbf[Main]\r\nName=M\xfcller\r\nCOM6=1\r\n");
}

void TestTextBase::iniWriteKeepsOtherLines()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath("t.ini");
    if (!before.isEmpty())
        QVERIFY(writeAll(path, before));
    IniFile ini(path);
    const Result<> written = ini.writeString(section, key, value);
    QVERIFY2(written, qPrintable(written.error()));
    QCOMPARE(readAll(path), after);
    QCOMPARE(IniFile(path).readString(section, key), value);
}

void TestTextBase::iniDeleteAndErase()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.ini");
    QVERIFY(writeAll(path, "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n[C]\r\n"));
    IniFile ini(path);
    // deleteKey removes only the x line, and eraseSection removes [B] together with its keys. The
    // empty [C] stays.
    QVERIFY(ini.deleteKey("a", "X"));
    QVERIFY(ini.eraseSection("b"));
    QCOMPARE(readAll(path), QByteArray("[A]\r\ny=2\r\n[C]\r\n"));
    QCOMPARE(ini.readSections(), QStringList({"A", "C"}));
}

void TestTextBase::iniReplaceSection_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    const QByteArray keys = "Name=P\r\nDuplex=1\r\n";
    // A new file gets the section header in the spelling given and the keys in list order.
    QTest::newRow("new file") << QByteArray() << "[Printer]\r\n" + keys;
    // The old header spelling [printer] is kept and the old keys Old and Name are both dropped.
    // The blank line and both neighbours stay.
    QTest::newRow("section in the middle, separator and neighbours kept")
        << QByteArray("[A]\r\na=1\r\n\r\n[printer]\r\nOld=1\r\nName=X\r\n\r\n[B]\nb=2\n")
        << "[A]\r\na=1\r\n\r\n[printer]\r\n" + keys + "\r\n[B]\nb=2\n";
    QTest::newRow("last section without final line break")
        << QByteArray("[Printer]") << "[Printer]\r\n" + keys;
    QTest::newRow("section added after others") << QByteArray("[A]\na=1") << "[A]\na=1\r\n\r\n[Printer]\r\n" + keys;
}

void TestTextBase::iniReplaceSection()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath("t.cfg");
    if (!before.isEmpty())
        QVERIFY(writeAll(path, before));
    IniFile ini(path);
    const Result<> written = ini.replaceSection("Printer", {{"Name", "P"}, {"Duplex", "1"}});
    QVERIFY2(written, qPrintable(written.error()));
    QCOMPARE(readAll(path), after);
    // Nothing is written when one entry cannot be stored.
    QVERIFY(!ini.replaceSection("Printer", {{"Name", "Q"}, {"Duplex", "a\nb"}}));
    QVERIFY(!ini.replaceSection("Printer", {{"Name", QStringLiteral("\u4e00")}}));
    QCOMPARE(readAll(path), after);
}

void TestTextBase::iniWriteStringsInOneSave()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.ini");
    QVERIFY(writeAll(path, "[Kora]\r\nlanguage=GERMAN\r\n\r\n[Main]\r\nComport=3\r\n"));
    IniFile ini(path);
    // Four edits go through one save. Matching ignores case but keeps the file's spelling, the new
    // maxBaud follows Comport, and [Neu] is appended after a blank line.
    const Result<> written = ini.writeStrings({{"kora", "LANGUAGE", "ENGLISH"},
                                               {"Main", "comport", "5"},
                                               {"Main", "maxBaud", "1"},
                                               {"Neu", "a", "b"}});
    QVERIFY2(written, qPrintable(written.error()));
    const QByteArray after = "[Kora]\r\nlanguage=ENGLISH\r\n\r\n[Main]\r\nComport=5\r\nmaxBaud=1\r\n\r\n[Neu]\r\na=b\r\n";
    QCOMPARE(readAll(path), after);
    // One entry that cannot be stored, before or after the file is read: none is written.
    QVERIFY(!ini.writeStrings({{"Main", "comport", "7"}, {"Main", "x", "a\nb"}}));
    QVERIFY(!ini.writeStrings({{"Main", "comport", "7"}, {"Main", "x", QStringLiteral("\u4e00")}}));
    QCOMPARE(readAll(path), after);
}

void TestTextBase::iniRejectsUnstorableValues()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.ini");
    IniFile ini(path);
    // A value with a line break is refused with a message, and no file is created for it or for
    // the next refusal.
    const Result<> broken = ini.writeString("A", "k", "zwei\r\nZeilen");
    QVERIFY(!broken);
    QVERIFY(!broken.error().isEmpty());
    QVERIFY(!ini.writeString("A", "k", QStringLiteral("\u4e00")));
    QVERIFY(!QFile::exists(path));
}

void TestTextBase::iniReportsFailedWrite()
{
    // Read-only even for root: a file of the kernel's, and a folder that is a file.
    QTemporaryDir dir;
    QVERIFY(writeAll(dir.filePath("plain"), "x"));
    const QStringList paths = {"/proc/version", dir.filePath("plain/t.ini")};
    for (const QString &path : paths) {
        const QByteArray before = readAll(path);
        IniFile ini(path);
        const Result<> written = ini.writeString("A", "x", "2");
        // For each path, the failure message names the path and the bytes read before stay as they
        // were.
        QVERIFY2(!written, qPrintable(path));
        QVERIFY(written.error().contains(path));
        QCOMPARE(readAll(path), before);
    }
    // Root ignores permission bits, so the permission cases run only for other users.
    if (geteuid() != 0) {
        // An unreadable file is not replaced by the few lines written.
        const QString hidden = dir.filePath("wo.ini");
        QVERIFY(writeAll(hidden, "[A]\r\nx=1\r\ny=2\r\n"));
        // Write-only: the file cannot be read, and writeString must fail rather than save a file
        // that holds x=2 alone.
        QFile::setPermissions(hidden, QFile::WriteOwner);
        IniFile unreadable(hidden);
        QVERIFY(!unreadable.writeString("A", "x", "2"));
        QFile::setPermissions(hidden, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(readAll(hidden), QByteArray("[A]\r\nx=1\r\ny=2\r\n"));

        const QString path = dir.filePath("ro.ini");
        QVERIFY(writeAll(path, "[A]\r\nx=1\r\n"));
        QFile::setPermissions(path, QFile::ReadOwner);
        IniFile ini(path);
        QVERIFY(!ini.writeString("A", "x", "2"));
        QCOMPARE(readAll(path), QByteArray("[A]\r\nx=1\r\n"));
    }
}

void TestTextBase::aliasSectionSpellings_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("DataBases") << QByteArray("[DataBases]");
    QTest::newRow("databases") << QByteArray("[databases]");
    QTest::newRow("DATABASES") << QByteArray("[DATABASES]");
}

void TestTextBase::aliasSectionSpellings()
{
    QFETCH(QByteArray, header);
    QTemporaryDir dir;
    const QString path = dir.filePath("Ads.INI");
    // [Other] also holds a Kora key that must not count. The alias section is found in any case
    // spelling, and names keep the file's spelling.
    QVERIFY(writeAll(path, "[Other]\r\nKora=x\r\n" + header + "\r\nKORA=/srv/daten;A\r\nALT=/srv/alt\r\n"));
    QCOMPARE(AliasList::aliases(path), QStringList({"KORA", "ALT"}));
    const AliasEntry e = AliasList::read("kora", path);
    QCOMPARE(e.folder(), QString("/srv/daten"));
    QCOMPARE(AliasList::folderOf("Kora", path), QString("/srv/daten/"));
}

void TestTextBase::aliasValueForms_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("editorType");
    QTest::addColumn<QString>("engineType");
    QTest::addColumn<QString>("connection"); // R, L, I allowed by the report connection
    // An empty flags string allows remote and local, giving RL; the other rows allow exactly the
    // letters in flags.
    QTest::newRow("bare folder") << "/d" << "" << "/d" << "" << "" << "RL";
    QTest::newRow("NTX") << "/d;N" << "R" << "/d" << "N" << "N" << "R";
    // A lower-case letter sets only engineType, in upper case, and leaves editorType null, while N
    // in the row above sets both.
    QTest::newRow("lower-case letter") << "/d;c" << "LI" << "/d" << "" << "C" << "LI";
    QTest::newRow("nothing after separator") << "/d;" << "RLI" << "/d" << "" << "" << "RLI";
}

void TestTextBase::aliasValueForms()
{
    QFETCH(QString, value);
    QFETCH(QString, flags);
    QFETCH(QString, folder);
    QFETCH(QString, editorType);
    QFETCH(QString, engineType);
    QFETCH(QString, connection);
    AliasEntry e;
    e.value = value;
    e.flags = flags;
    QCOMPARE(e.folder(), folder);
    QCOMPARE(e.editorType().isNull() ? QString() : QString(e.editorType()), editorType);
    QCOMPARE(e.engineType().isNull() ? QString() : QString(e.engineType()), engineType);
    const AliasServers s = e.connectionServers();
    QString got;
    if (s.remote) got += 'R';
    if (s.local) got += 'L';
    if (s.internet) got += 'I';
    QCOMPARE(got, connection);
    const AliasServers listed = e.listedServers();
    QCOMPARE(listed.remote || listed.local || listed.internet, !flags.isEmpty());
}

void TestTextBase::aliasWriteAndRemoveKeepOthers()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Ads.INI");
    QVERIFY(writeAll(path, "[Foo]\r\na=1\r\n[DataBases]\r\nA=/a;A\r\nB=/b;A\r\nC=/c;A\r\n[DataBasesFlags]\r\nA=L\r\nB=R\r\nC=\r\n"));
    // Removing b drops its line from both sections. NEU, given a null type letter, is stored as
    // /neu;A, with its flags RL in the flags section.
    QVERIFY(AliasList::remove("b", path));
    QVERIFY(AliasList::write("NEU", "/neu", QChar(), "RL", path));
    QCOMPARE(AliasList::aliases(path), QStringList({"A", "C", "NEU"}));
    QCOMPARE(AliasList::read("NEU", path).value, QString("/neu;A"));
    QCOMPARE(readAll(path), QByteArray("[Foo]\r\na=1\r\n[DataBases]\r\nA=/a;A\r\nC=/c;A\r\nNEU=/neu;A\r\n"
                                      "[DataBasesFlags]\r\nA=L\r\nC=\r\nNEU=RL\r\n"));
    // A missing alias reads as empty; a relative folder counts from the program folder.
    QVERIFY(AliasList::read("KEINER", path).value.isEmpty());
    QVERIFY(AliasList::folderOf("KEINER", path).isEmpty());
    Paths::setProgramDir(dir.path());
    // Daten resolves against the folder set just above, giving dir/Daten/ with the trailing slash.
    QVERIFY(AliasList::write("KORA", "Daten", QLatin1Char('A'), "L", path));
    QCOMPARE(AliasList::folderOf("Kora", path), dir.path() + "/Daten/");
}

void TestTextBase::aliasFileFromOtherSystems_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("aliases");
    QTest::addColumn<QString>("folder"); // of the first alias, relative to the program folder
    QTest::newRow("byte-order mark")
        << QByteArray("\xef\xbb\xbf[DataBases]\r\nKORA=Daten;A\r\nALT=Alt;A\r\n") << QStringList{"KORA", "ALT"} << "Daten/";
    // With KORA and Kora both present, aliases lists one name in the first spelling, and folderOf
    // takes Daten, not Falsch.
    QTest::newRow("key listed twice, first wins")
        << QByteArray("[DataBases]\r\nKORA=Daten;A\r\nALT=Alt;A\r\nKora=Falsch;A\r\n") << QStringList{"KORA", "ALT"}
        << "Daten/";
    QTest::newRow("Windows folder")
        << QByteArray("[DataBases]\r\nKORA=.\\Daten\\Kunden\\;A\r\n") << QStringList{"KORA"} << "Daten/Kunden/";
}

void TestTextBase::aliasFileFromOtherSystems()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, aliases);
    QFETCH(QString, folder);
    QTemporaryDir dir;
    Paths::setProgramDir(dir.path());
    const QString path = dir.filePath("Ads.INI");
    QVERIFY(writeAll(path, file));
    QCOMPARE(AliasList::aliases(path), aliases);
    QCOMPARE(AliasList::folderOf(aliases.first(), path), dir.path() + "/" + folder);
    QVERIFY(AliasList::remove(aliases.first(), path));
    QCOMPARE(AliasList::aliases(path), aliases.mid(1));
}

void TestTextBase::iniWithByteOrderMark()
{
    // Saved as UTF-8 by an editor: read as UTF-8 and written back in that form.
    QTemporaryDir dir;
    const QString path = dir.filePath("Ads.INI");
    QVERIFY(writeAll(path, "\xef\xbb\xbf[DataBases]\r\nKORA=/srv/d\xc3\xa4ten;A\r\n"));
    QCOMPARE(AliasList::read("KORA", path).folder(), QStringLiteral("/srv/däten"));
    // The existing UTF-8 line keeps its bytes and the new folder is written in UTF-8 behind the
    // kept mark. The new flags section follows a blank line.
    QVERIFY(AliasList::write("NEU", QStringLiteral("/srv/grün"), QLatin1Char('A'), "L", path));
    QCOMPARE(readAll(path), QByteArray("\xef\xbb\xbf[DataBases]\r\nKORA=/srv/d\xc3\xa4ten;A\r\nNEU=/srv/gr\xc3\xbcn;A\r\n"
                                      "\r\n[DataBasesFlags]\r\nNEU=L\r\n"));
    QCOMPARE(IniFile(path).readSections(), QStringList({"DataBases", "DataBasesFlags"}));
}

void TestTextBase::findNoCase()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("Report");
    QVERIFY(writeAll(dir.filePath("Report/KSM.qvr"), "x"));
    // resolveNoCase matches every path part without regard to case and returns the spelling found
    // on disk.
    QCOMPARE(Paths::resolveNoCase(dir.path(), "report/ksm.QVR"), dir.path() + "/Report/KSM.qvr");
    QCOMPARE(Paths::findNoCase(dir.path(), "fehlt.txt"), dir.path() + "/fehlt.txt");
    QVERIFY(!Paths::existsNoCase(dir.path(), "fehlt.txt"));
}

void TestTextBase::dateValues_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // Date values count days from 30.12.1899, the epoch row, and the fraction is the time of day.
    // 13:45 added to the day gives 05.03.2001 13:45:00.
    const double d = DateValue::fromDate(QDate(2001, 3, 5));
    QTest::newRow("13:45 stays 13:45") << d + DateValue::encodeTime(13, 45, 0, 0) << "05.03.2001 13:45:00";
    QTest::newRow("epoch") << 0.0 << "30.12.1899";
    // -1.25 is day -1, 29.12.1899, plus a quarter day counted forward from midnight, so 06:00, not
    // 18:00.
    QTest::newRow("before epoch, time counts forward") << -1.25 << "29.12.1899 06:00:00";
    // A fraction a hair short of one day rounds up to the next midnight and prints as a date
    // alone.
    QTest::newRow("rounds up to midnight") << d + 0.9999999999 << "06.03.2001";
    QTest::newRow("whole day") << d << "05.03.2001";
}

void TestTextBase::dateValues()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(RegionalFormats::instance().formatDateTime(value), text);
    // Encoding the decoded value gives it back to the millisecond.
    const double back = DateValue::fromDateTime(DateValue::toDateTime(value));
    QVERIFY(qAbs(back - value) * DateValue::kMsPerDay < 1.0);
}

QTEST_GUILESS_MAIN(TestTextBase)
#include "tst_textbase.moc"
