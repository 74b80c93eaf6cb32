/*
 * Checks the tools that reach outside the program: message boxes, shell error texts, path joining,
 * starting programs and documents, and registering a file type for the desktop. Program starts are
 * observed through small shell scripts written into a temporary folder. These scripts record their
 * working folder and arguments to a file. PATH and XDG_DATA_HOME are set through EnvGuard so the
 * tools find those scripts and write below the temporary folder. init gives every slot a fresh
 * RecordingMessageService, so each slot compares exactly the boxes it caused.
 */
#include "platform/DocumentTypes.h"
#include "platform/MessageService.h"
#include "shared/Tools.h"
#include "support/EnvGuard.h"

#include <QtTest>

namespace {

using Kind = MessageService::Kind;

// Adds the sh line itself and makes the file executable for its owner; returns false if the open
// or the permission change fails.
bool writeScript(const QString &path, const QByteArray &body)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("#!/bin/sh\n" + body);
    f.close();
    return f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

// Writes its working folder and its arguments, one "[arg]" a line, next to itself;
// the rename makes the file appear complete.
const QByteArray kRecorder =
    "d=\"${0%/*}\"\n"
    "{ pwd -P; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > \"$d/out.tmp\"\n"
    "mv \"$d/out.tmp\" \"$d/out.txt\"\n";

// Empty lines are dropped, so the trailing newline adds no entry; a missing file gives an empty
// list.
QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestTools : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void messageBoxesGoThroughTheService();
    void shellErrorText_data();
    void shellErrorText();
    void joinPath_data();
    void joinPath();

    void executeFileRunsWithArgsAndFolder_data();
    void executeFileRunsWithArgsAndFolder();
    void executeFileFindsBareNameInPath();
    void startFailuresTellTheUser_data();
    void startFailuresTellTheUser();
    void openDocumentPassesAbsolutePath();
    void openDocumentWithoutOpener();

    void desktopExecArg_data();
    void desktopExecArg();
    void registerFileType();
    void registerFileTypeFailure_data();
    void registerFileTypeFailure();

private:
    RecordingMessageService *m_messages = nullptr;
    MessageService *m_previous = nullptr;
};

// install returns the service it replaces, which cleanup puts back.
void TestTools::init()
{
    m_messages = new RecordingMessageService;
    m_previous = MessageService::install(m_messages);
}

// The previous service goes back before the recorder is deleted, so no installed pointer is left
// to freed memory.
void TestTools::cleanup()
{
    MessageService::install(m_previous);
    delete m_messages;
    m_messages = nullptr;
}

// answers are handed out in order, so the first AskYesNo gets true and the second false. ShowInfo
// returns ModalResult::Ok. All four boxes are logged with their kind in call order.
void TestTools::messageBoxesGoThroughTheService()
{
    m_messages->answers = {true, false};
    QVERIFY(AskYesNo(QStringLiteral("Löschen?")));
    QVERIFY(!AskYesNo(QStringLiteral("Wirklich?")));
    ShowError(QStringLiteral("kaputt"));
    QCOMPARE(ShowInfo(QStringLiteral("fertig")), ModalResult::Ok);
    const QList<RecordingMessageService::Entry> expected = {
        {Kind::Confirmation, QStringLiteral("Löschen?")},
        {Kind::Confirmation, QStringLiteral("Wirklich?")},
        {Kind::Error, QStringLiteral("kaputt")},
        {Kind::Information, QStringLiteral("fertig")},
    };
    QCOMPARE(m_messages->entries, expected);
}

// Codes 0, 2, 3, 11 and 21 have their own text. Other codes, such as 1, 31, 32 and -1, get the
// generic text with the number, and 33 counts as success with an empty text.
void TestTools::shellErrorText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0") << 0 << "Zuwenig Speicher, Anwendung zerstört oder Relokationswerte ungültig";
    QTest::newRow("2") << 2 << "Anwendung nicht gefunden";
    QTest::newRow("3") << 3 << "Verzeichnis nicht gefunden.";
    QTest::newRow("11") << 11 << "Ungültige ausführbare Anwendnung.";
    QTest::newRow("21") << 21 << "Anwendung benötigt Windows-32-Bit-Erweiterungen.";
    QTest::newRow("1 not in the table") << 1 << "Ausführungsfehler 1";
    QTest::newRow("31") << 31 << "Ausführungsfehler 31";
    QTest::newRow("32") << 32 << "Ausführungsfehler 32";
    QTest::newRow("-1") << -1 << "Ausführungsfehler -1";
    QTest::newRow("33 is success") << 33 << "";
}

void TestTools::shellErrorText()
{
    QFETCH(int, code);
    QFETCH(QString, expected);
    QCOMPARE(ShellErrorText(code), expected);
}

// JoinPath adds one '/' only when folder lacks it. It returns name alone when name is absolute or
// folder is empty, and treats a drive-letter name as relative. The long row checks that neither
// part is cut.
void TestTools::joinPath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    const QString longFolder = QStringLiteral("/daten/") + QString(200, QLatin1Char('f'));
    const QString longName = QString(200, QLatin1Char('n')) + QStringLiteral(".txt");
    QTest::newRow("separator added") << "/daten" << "a.txt" << "/daten/a.txt";
    QTest::newRow("separator present") << "/daten/" << "a.txt" << "/daten/a.txt";
    QTest::newRow("absolute name") << "/daten" << "/x/a.txt" << "/x/a.txt";
    QTest::newRow("empty folder") << "" << "a.txt" << "a.txt";
    QTest::newRow("relative folder") << "daten" << "sub/a.txt" << "daten/sub/a.txt";
    QTest::newRow("drive letter is no root here") << "/daten" << "C:\\x.txt" << "/daten/C:\\x.txt";
    QTest::newRow("long parts kept whole") << longFolder << longName << longFolder + QLatin1Char('/') + longName;
}

void TestTools::joinPath()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(JoinPath(folder, name), expected);
}

// Parameters are split at runs of blanks, and double quotes group a part containing blanks. No
// shell expansion happens, so $HOME, ; and * reach the script literally. The 300-character row
// checks that a long argument arrives whole.
void TestTools::executeFileRunsWithArgsAndFolder_data()
{
    QTest::addColumn<QString>("params");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("two words") << "eins zwei" << QStringList{"[eins]", "[zwei]"};
    QTest::newRow("quotes group") << "\"mit blank\" x" << QStringList{"[mit blank]", "[x]"};
    QTest::newRow("runs of blanks") << "  a   b  " << QStringList{"[a]", "[b]"};
    QTest::newRow("no parameters") << "" << QStringList{};
    QTest::newRow("umlauts") << "Müller Größe" << QStringList{"[Müller]", "[Größe]"};
    QTest::newRow("shell characters stay text") << "$HOME;rm *" << QStringList{"[$HOME;rm]", "[*]"};
    const QString longArg(300, QLatin1Char('x'));
    QTest::newRow("longer than 79") << longArg << QStringList{QLatin1Char('[') + longArg + QLatin1Char(']')};
}

// The script sits in bin while the working folder, whose name holds a blank, is separate. So the
// first recorded line proves the folder change rather than the script's own location.
void TestTools::executeFileRunsWithArgsAndFolder()
{
    QFETCH(QString, params);
    QFETCH(QStringList, args);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("bin")));
    QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("work folder")));
    const QString script = tmp.filePath(QStringLiteral("bin/record.sh"));
    const QString work = tmp.filePath(QStringLiteral("work folder"));
    QVERIFY(writeScript(script, kRecorder));

    QVERIFY(ExecuteFile(script, params, work));
    const QString out = tmp.filePath(QStringLiteral("bin/out.txt"));
    // ExecuteFile may return before the script has run, so the test polls for out.txt, which the
    // script renames into place only when complete.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 20000);
    const QStringList lines = readLines(out);
    QVERIFY(!lines.isEmpty());
    // pwd -P prints the resolved path, so it is compared with the canonical form of the folder.
    QCOMPARE(lines.first(), QFileInfo(work).canonicalFilePath());
    QCOMPARE(lines.mid(1), args);
    QVERIFY(m_messages->entries.isEmpty());
}

// A bare name is looked up in PATH, with the temporary folder put first. A name found nowhere
// fails with the text of code 2.
void TestTools::executeFileFindsBareNameInPath()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QVERIFY(writeScript(tmp.filePath(QStringLiteral("recordtool")), kRecorder));
    EnvGuard path("PATH", QFile::encodeName(tmp.path()) + ':' + qgetenv("PATH"));

    QVERIFY(ExecuteFile(QStringLiteral("recordtool"), QStringLiteral("a"), QString()));
    const QString out = tmp.filePath(QStringLiteral("out.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 20000);
    QCOMPARE(readLines(out).mid(1), QStringList{QStringLiteral("[a]")});

    QVERIFY(!ExecuteFile(QStringLiteral("no-such-tool-anywhere"), QString(), QString()));
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("Anwendung nicht gefunden")});
}

// Each failure shows one Information box matching a ShellErrorText entry: code 2 for a missing
// file, code 3 for a missing folder, and code 11 for a file that is not executable or a folder.
void TestTools::startFailuresTellTheUser_data()
{
    // Paths relative to a fresh temporary folder that holds "plain.txt" (not
    // executable), "run.sh" (executable) and the folder "sub".
    QTest::addColumn<bool>("document");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing program") << false << "nothing.sh" << "" << "Anwendung nicht gefunden";
    QTest::newRow("empty program name") << false << "" << "" << "Anwendung nicht gefunden";
    QTest::newRow("program in missing folder") << false << "gone/run.sh" << "" << "Verzeichnis nicht gefunden.";
    QTest::newRow("missing working folder") << false << "run.sh" << "gone" << "Verzeichnis nicht gefunden.";
    QTest::newRow("not executable") << false << "plain.txt" << "" << "Ungültige ausführbare Anwendnung.";
    QTest::newRow("a folder") << false << "sub" << "" << "Ungültige ausführbare Anwendnung.";
    QTest::newRow("missing document") << true << "nothing.pdf" << "" << "Anwendung nicht gefunden";
    QTest::newRow("document in missing folder") << true << "gone/a.pdf" << "" << "Verzeichnis nicht gefunden.";
}

void TestTools::startFailuresTellTheUser()
{
    QFETCH(bool, document);
    QFETCH(QString, file);
    QFETCH(QString, folder);
    QFETCH(QString, message);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QVERIFY(writeScript(tmp.filePath(QStringLiteral("run.sh")), "exit 0\n"));
    QFile plain(tmp.filePath(QStringLiteral("plain.txt")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY(QDir(tmp.path()).mkdir(QStringLiteral("sub")));
    // Empty names stay empty instead of becoming the temporary folder's path, so the empty-name
    // row really passes an empty string.
    const QString path = file.isEmpty() ? file : tmp.filePath(file);
    const QString work = folder.isEmpty() ? folder : tmp.filePath(folder);

    const bool ok = document ? OpenDocument(path) : ExecuteFile(path, QString(), work);
    QVERIFY(!ok);
    QCOMPARE(m_messages->entries,
             (QList<RecordingMessageService::Entry>{{Kind::Information, message}}));
}

// A recording script named xdg-open is put first in PATH so that OpenDocument starts it and its
// arguments are logged.
void TestTools::openDocumentPassesAbsolutePath()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("bin")));
    QVERIFY(writeScript(tmp.filePath(QStringLiteral("bin/xdg-open")), kRecorder));
    EnvGuard path("PATH", QFile::encodeName(tmp.filePath(QStringLiteral("bin"))) + ':' + qgetenv("PATH"));
    // A name starting with "-" must reach the opener as a path, not an option.
    QFile doc(tmp.filePath(QStringLiteral("-Bericht.pdf")));
    QVERIFY(doc.open(QIODevice::WriteOnly));
    doc.close();
    // The current folder is switched so the relative name resolves in the temporary folder. It is
    // switched back before any check can return early.
    const QString oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(tmp.path()));
    const bool ok = OpenDocument(QStringLiteral("-Bericht.pdf"));
    QDir::setCurrent(oldCwd);
    QVERIFY(ok);

    const QString out = tmp.filePath(QStringLiteral("bin/out.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 20000);
    // Exactly one argument is expected, the absolute path, with no option put in front of it.
    QCOMPARE(readLines(out).mid(1),
             QStringList{QLatin1Char('[') + QFileInfo(doc).absoluteFilePath() + QLatin1Char(']')});
    QVERIFY(m_messages->entries.isEmpty());
}

// With only a folder lacking an opener in PATH, OpenDocument fails and shows code 31, which has no
// text of its own in the table.
void TestTools::openDocumentWithoutOpener()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QFile doc(tmp.filePath(QStringLiteral("a.pdf")));
    QVERIFY(doc.open(QIODevice::WriteOnly));
    doc.close();
    EnvGuard path("PATH", QFile::encodeName(tmp.path()));
    QVERIFY(!OpenDocument(doc.fileName()));
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("Ausführungsfehler 31")});
}

// Every row puts the path in double quotes. Inside them, $, a double quote and a backslash each
// get a backslash, then every backslash in the result is doubled once more, and % becomes %%. So $
// ends up behind two backslashes and one backslash becomes four.
void TestTools::desktopExecArg_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "/opt/q/Quillo" << R"("/opt/q/Quillo")";
    QTest::newRow("blank") << "/opt/my prog/Quillo" << R"("/opt/my prog/Quillo")";
    QTest::newRow("dollar") << "/a$b" << R"("/a\\$b")";
    QTest::newRow("double quote") << "/a\"b" << R"("/a\\"b")";
    QTest::newRow("backslash") << "/a\\b" << R"("/a\\\\b")";
    QTest::newRow("percent") << "/a%b" << R"("/a%%b")";
}

void TestTools::desktopExecArg()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(DocumentTypes::desktopExecArg(path), expected);
}

// The two update tools are replaced by logging scripts in PATH, and XDG_DATA_HOME points into the
// temporary folder. So the MIME package XML, the .desktop file and the tool calls can all be
// inspected there. The second registration must fully replace the first, and <&> must come back
// intact as text.
void TestTools::registerFileType()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString data = tmp.filePath(QStringLiteral("data"));
    const QString bin = tmp.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    // Each call appends one entry, the tool's file name and its arguments, to tools.log in the
    // script's folder.
    const QByteArray logTool = "printf '%s %s\\n' \"${0##*/}\" \"$*\" >> \"${0%/*}/tools.log\"\n";
    QVERIFY(writeScript(bin + QStringLiteral("/update-mime-database"), logTool));
    QVERIFY(writeScript(bin + QStringLiteral("/update-desktop-database"), logTool));
    EnvGuard home("XDG_DATA_HOME", QFile::encodeName(data));
    EnvGuard path("PATH", QFile::encodeName(bin));

    RegisterFileType(QStringLiteral("QVRReport"), QStringLiteral("alt"), QStringLiteral(".qvr"),
                     QStringLiteral("/opt/x/Quillo"));
    // Registering again overwrites.
    RegisterFileType(QStringLiteral("QVRReport"), QStringLiteral("QVR-Report-Datei <&>"), QStringLiteral(".qvr"),
                     QStringLiteral("/opt/my prog/Quillo"));

    QFile xmlFile(data + QStringLiteral("/mime/packages/QVRReport.xml"));
    QVERIFY(xmlFile.open(QIODevice::ReadOnly));
    // A real XML reader is used, so the comment is compared after unescaping rather than as raw
    // text.
    QXmlStreamReader xml(&xmlFile);
    QString type, comment, glob;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("mime-type"))
            type = xml.attributes().value(QLatin1String("type")).toString();
        else if (xml.name() == QLatin1String("comment"))
            comment = xml.readElementText();
        else if (xml.name() == QLatin1String("glob"))
            glob = xml.attributes().value(QLatin1String("pattern")).toString();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(type, QStringLiteral("application/x-qvrreport"));
    QCOMPARE(comment, QStringLiteral("QVR-Report-Datei <&>"));
    QCOMPARE(glob, QStringLiteral("*.qvr"));

    const QStringList desktop = readText(data + QStringLiteral("/applications/QVRReport.desktop")).split('\n');
    QCOMPARE(desktop.first(), QStringLiteral("[Desktop Entry]"));
    // The program path is quoted in the same form desktopExecArg gives for a path with a blank.
    QVERIFY(desktop.contains(QStringLiteral("Exec=\"/opt/my prog/Quillo\" %f")));
    QVERIFY(desktop.contains(QStringLiteral("MimeType=application/x-qvrreport;")));
    QVERIFY(desktop.contains(QStringLiteral("Name=QVR-Report-Datei <&>")));

    const QStringList log = readText(bin + QStringLiteral("/tools.log")).split('\n', Qt::SkipEmptyParts);
    // Two registrations, each running both tools, give four entries; entries 2 and 3 come from the
    // second one, MIME first.
    QCOMPARE(log.size(), 4);
    QCOMPARE(log.at(2), QStringLiteral("update-mime-database ") + data + QStringLiteral("/mime"));
    QCOMPARE(log.at(3), QStringLiteral("update-desktop-database ") + data + QStringLiteral("/applications"));
}

// Two rows put a plain file where the mime or applications folder must be created, which makes
// that step fail. The other two use an id with a slash or an empty id, which must be refused too.
void TestTools::registerFileTypeFailure_data()
{
    QTest::addColumn<QString>("blocker");   // a plain file put where a folder must go
    QTest::addColumn<QString>("programId");
    QTest::newRow("mime folder blocked") << "mime" << "QVRReport";
    QTest::newRow("applications folder blocked") << "applications" << "QVRReport";
    QTest::newRow("id with a slash") << "" << "../QVR";
    QTest::newRow("empty id") << "" << "";
}

void TestTools::registerFileTypeFailure()
{
    QFETCH(QString, blocker);
    QFETCH(QString, programId);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    if (!blocker.isEmpty()) {
        QFile f(tmp.filePath(blocker));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    EnvGuard home("XDG_DATA_HOME", QFile::encodeName(tmp.path()));
    // PATH holds only the temporary folder, so no update tool outside it can run.
    EnvGuard path("PATH", QFile::encodeName(tmp.path()));
    try {
        RegisterFileType(programId, QStringLiteral("x"), QStringLiteral(".qvr"), QStringLiteral("/opt/x/Quillo"));
        QFAIL("no error raised");
    } catch (const ERegistryException &e) {
        // The same message text is expected for every cause.
        QCOMPARE(e.message(), QStringLiteral("Konnte Daten für '' nicht setzen"));
    }
    // Nothing after the failed step is written.
    QVERIFY(!QFile::exists(tmp.filePath(QStringLiteral("applications/QVRReport.desktop"))));
}

QTEST_GUILESS_MAIN(TestTools)
#include "tst_tools.moc"
