/*
 * Tests SendMail's two paths through the tools object, which records each tool's arguments and
 * input. With the dialog it runs xdg-email with an argument list; without it, it pipes a complete
 * message to sendmail -oi -t. Parse and DecodeWords read the piped text back, so that headers,
 * encoded words, transfer encodings and attachments can be compared with the input. Further rows
 * check how tool exit codes map to MailResult values, and which messages are refused before any
 * tool runs. The last test checks that a transport installed with ScopedMailTransport receives the
 * cleaned message instead.
 */
#include "platform/Mail.h"
#include "support/MailStandIns.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// Only recipient, subject and body are set; every other field keeps its default.
MailMessage Message(const QString &to, const QString &subject = QString(), const QString &body = QString())
{
    MailMessage m;
    m.RecipientAddress = to;
    m.Subject = subject;
    m.Body = body;
    return m;
}

// Header block and body of a message as sendmail reads it.
struct Parsed
{
    QMap<QByteArray, QByteArray> headers; // unfolded
    QByteArray body;
};

// Splits at the first blank line and reads the header lines one by one. A line starting with a
// space is appended, space included, to the previous header. Any other line's value starts two
// characters after the colon, which skips ': '. Only LF line ends are handled.
Parsed Parse(const QByteArray &text)
{
    Parsed p;
    const qsizetype end = text.indexOf("\n\n");
    QByteArray last;
    for (const QByteArray &line : text.left(end).split('\n')) {
        if (line.startsWith(' ')) {
            p.headers[last] += line;
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        last = line.left(colon);
        p.headers[last] = line.mid(colon + 2);
    }
    p.body = text.mid(end + 2);
    return p;
}

// The text of a header made of RFC 2047 encoded words.
QString DecodeWords(const QByteArray &value)
{
    // Only base64 UTF-8 words are recognized; the bytes of all words are joined before UTF-8
    // decoding, so a character split across two words still decodes, and any text between the
    // words is dropped.
    static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([^?]*)\\?="));
    QByteArray bytes;
    auto it = word.globalMatch(QString::fromLatin1(value));
    while (it.hasNext())
        bytes += QByteArray::fromBase64(it.next().captured(1).toLatin1());
    return QString::fromUtf8(bytes);
}

// Umlauts, ß and CRLF line ends make the body test both the UTF-8 handling and the change to LF
// line ends for sendmail.
const QString kBody = QStringLiteral("Prüfbericht für Straße 5\r\nMessung: 3,5 %\r\n");
const QString kSubject = QStringLiteral("Abgasmessung Müller");

} // namespace

class TestMail : public QObject
{
    Q_OBJECT

private slots:
    void dialogGetsAnArgumentList_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("tail"); // arguments after the body
        // The SMTP: prefix and the surrounding spaces are stripped, and the address becomes the
        // last argument.
        QTest::newRow("recipient last") << "SMTP: kunde@example.de " << QStringList{"kunde@example.de"};
        // An empty recipient adds no argument, so the client opens with its To field blank.
        QTest::newRow("empty recipient left to the user") << "SMTP:" << QStringList{};
    }
    void dialogGetsAnArgumentList()
    {
        QFETCH(QString, to);
        QFETCH(QStringList, tail);
        MailStandIns tools;
        MailMessage m = Message(to, kSubject, kBody);
        m.SenderAddress = QStringLiteral("technik@firma.de"); // the client uses its own account
        QCOMPARE(SendMail(m, false), MailResult::Ok);
        QCOMPARE(tools.Arguments("xdg-email"),
                 QStringList({"--utf8", "--subject", kSubject, "--body", kBody}) + tail);
        QVERIFY(!tools.Ran("sendmail"));
    }

    void dialogAttachesTheFile()
    {
        MailStandIns tools;
        QTemporaryDir dir;
        QFile file(dir.filePath("bericht.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        MailMessage m = Message("a@b.de");
        m.Attachment = file.fileName();
        QCOMPARE(SendMail(m, false), MailResult::Ok);
        QCOMPARE(tools.Arguments("xdg-email"),
                 QStringList({"--utf8", "--attach", QFileInfo(file).absoluteFilePath(), "a@b.de"}));
    }

    void sendmailGetsACompleteMessage_data()
    {
        QTest::addColumn<QString>("senderName");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("from"); // decoded; empty: no From header
        // The SMTP: prefix is stripped from the sender, and a name comes before the address in
        // angle brackets; a value with no @, or one starting with '-', gives no From header.
        QTest::newRow("valid sender") << "" << "SMTP:technik@firma.de" << "technik@firma.de";
        QTest::newRow("sender with a name") << "Heizungsbau Müller" << "technik@firma.de"
                                            << "Heizungsbau Müller <technik@firma.de>";
        QTest::newRow("no address: system's sender") << "" << "Technik" << "";
        QTest::newRow("option as sender") << "" << "-oQ/tmp/x@y.de" << "";
    }
    void sendmailGetsACompleteMessage()
    {
        QFETCH(QString, senderName);
        QFETCH(QString, sender);
        QFETCH(QString, from);
        MailStandIns tools;
        MailMessage m = Message("SMTP:kunde@example.de", kSubject, kBody);
        m.SenderName = senderName;
        m.SenderAddress = sender;
        QCOMPARE(SendMail(m, true), MailResult::Ok);
        // -t makes sendmail take the recipients from the headers, and -oi keeps a line with a
        // single dot from ending the input; no address appears among the arguments.
        QCOMPARE(tools.Arguments("sendmail"), QStringList({"-oi", "-t"}));
        QVERIFY(!tools.Ran("xdg-email"));

        const Parsed p = Parse(tools.Input("sendmail"));
        QCOMPARE(p.headers.value("To"), QByteArray("kunde@example.de"));
        QCOMPARE(p.headers.contains("From"), !from.isEmpty());
        if (!from.isEmpty()) {
            const QByteArray raw = p.headers.value("From");
            const qsizetype lt = raw.indexOf(" <");
            // Only the display name before ' <' is decoded; the address part is compared as it
            // stands.
            const QString decoded = lt < 0 ? QString::fromLatin1(raw) : DecodeWords(raw.left(lt)) + QString::fromLatin1(raw.mid(lt));
            QCOMPARE(decoded, from);
        }
        QCOMPARE(DecodeWords(p.headers.value("Subject")), kSubject);
        QVERIFY(p.headers.contains("Date"));
        QCOMPARE(p.headers.value("Content-Type"), QByteArray("text/plain; charset=UTF-8"));
        QCOMPARE(p.headers.value("Content-Transfer-Encoding"), QByteArray("8bit"));
        // The body reaches sendmail unchanged apart from its line ends, which are LF.
        QCOMPARE(QString::fromUtf8(p.body), QString(kBody).replace("\r\n", "\n"));
    }

    void longHeadersAndLinesStayWithinLimits()
    {
        MailStandIns tools;
        // Six repetitions make a subject too long for one 78-character line, so it has to be
        // folded over several encoded words.
        const QString subject = QStringLiteral("Jahresprüfung Ölbrenner ").repeated(6);
        const QString body = QStringLiteral("ä").repeated(600) + QStringLiteral("\r\nkurz\r\n");
        QCOMPARE(SendMail(Message("a@b.de", subject, body), true), MailResult::Ok);
        const QByteArray text = tools.Input("sendmail");
        const QByteArray head = text.left(text.indexOf("\n\n"));
        // Every header line, folded or not, stays within 78 characters.
        for (const QByteArray &line : head.split('\n'))
            QVERIFY2(line.size() <= 78, line.constData());
        const Parsed p = Parse(text);
        QCOMPARE(DecodeWords(p.headers.value("Subject")), subject);
        // 1200 bytes in one line are more than a mail system carries as they are
        QCOMPARE(p.headers.value("Content-Transfer-Encoding"), QByteArray("base64"));
        // The base64 body decodes back to the original text with LF line ends.
        QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(p.body)), QString(body).replace("\r\n", "\n"));
    }

    void sendmailCarriesTheAttachment()
    {
        MailStandIns tools;
        QTemporaryDir dir;
        QFile file(dir.filePath("Prüfung.pdf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The bytes include NUL and 0xFF; sizeof raw - 1 drops the array's terminating NUL, so the
        // content ends with binary.
        static const char raw[] = "%PDF-1.4\n\x00\xff binary";
        const QByteArray content(raw, sizeof raw - 1);
        file.write(content);
        file.close();
        MailMessage m = Message("a@b.de", "Bericht", "Anbei der Bericht.");
        m.Attachment = file.fileName();
        QCOMPARE(SendMail(m, true), MailResult::Ok);
        const QByteArray text = tools.Input("sendmail");
        QVERIFY(Parse(text).headers.value("Content-Type").startsWith("multipart/mixed; boundary="));
        QVERIFY(text.contains("Content-Type: application/pdf\n"));
        // A file name with an umlaut is sent as a percent-encoded UTF-8 filename* parameter.
        QVERIFY(text.contains("filename*=UTF-8''Pr%C3%BCfung.pdf"));
        // The attachment's base64 runs from the blank line after its filename header up to the
        // next line that starts with the boundary dashes.
        const qsizetype fileStart = text.indexOf("\n\n", text.indexOf("filename*=")) + 2;
        const qsizetype fileEnd = text.indexOf("\n--", fileStart);
        QCOMPARE(QByteArray::fromBase64(text.mid(fileStart, fileEnd - fileStart)), content);
    }

    void toolResultsBecomeCodes_data()
    {
        QTest::addColumn<bool>("noDialog");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("result");
        // With the dialog, xdg-email exit codes 0, 2, 3 and 4 map to Ok, AttachmentNotFound,
        // NoTool and Failure; for sendmail 0 is Ok and a nonzero code such as 75 is Failure.
        QTest::newRow("client opened") << false << 0 << MailResult::Ok;
        QTest::newRow("client: file missing") << false << 2 << MailResult::AttachmentNotFound;
        QTest::newRow("no mail client") << false << 3 << MailResult::NoTool;
        QTest::newRow("client failed") << false << 4 << MailResult::Failure;
        QTest::newRow("sendmail queued") << true << 0 << MailResult::Ok;
        QTest::newRow("sendmail failed") << true << 75 << MailResult::Failure;
    }
    void toolResultsBecomeCodes()
    {
        QFETCH(bool, noDialog);
        QFETCH(int, exitCode);
        QFETCH(int, result);
        // tools is built with the exit code that the recorded tools return.
        MailStandIns tools(exitCode);
        QCOMPARE(SendMail(Message("a@b.de", "x", "y"), noDialog), result);
    }

    void noToolIsMinusOne()
    {
        // With false as the second argument no tool can be found, so the dialog path gives NoTool.
        MailStandIns none(0, false);
        QCOMPARE(SendMail(Message("a@b.de"), false), MailResult::NoTool);
        // sendmail can also be found at fixed system paths outside PATH, so the second check is
        // skipped where one of them exists.
        if (QFile::exists("/usr/sbin/sendmail") || QFile::exists("/usr/lib/sendmail"))
            QSKIP("this machine has a sendmail outside PATH");
        QCOMPARE(SendMail(Message("a@b.de"), true), MailResult::NoTool);
    }

    void unsafeOrIncompleteMessagesAreRefused_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("attachment");
        QTest::addColumn<bool>("noDialog");
        QTest::addColumn<int>("result");
        // A line break in the subject or recipient gives InvalidMessage; a recipient starting with
        // '-', more than one address, a display name, no @, or an empty one without the dialog
        // gives InvalidRecipients.
        QTest::newRow("header in the subject") << "a@b.de" << "Hallo\r\nBcc: x@y.de" << "" << true
                                               << MailResult::InvalidMessage;
        QTest::newRow("header in the recipient") << "a@b.de\nBcc: x@y.de" << "" << "" << false
                                                 << MailResult::InvalidMessage;
        QTest::newRow("option as recipient") << "-oQ/tmp@b.de" << "" << "" << false << MailResult::InvalidRecipients;
        QTest::newRow("two recipients") << "a@b.de, c@d.de" << "" << "" << true << MailResult::InvalidRecipients;
        QTest::newRow("name and address") << "Kunde <a@b.de>" << "" << "" << true << MailResult::InvalidRecipients;
        QTest::newRow("no address") << "Kunde" << "" << "" << false << MailResult::InvalidRecipients;
        QTest::newRow("empty without dialog") << "SMTP:" << "" << "" << true << MailResult::InvalidRecipients;
        QTest::newRow("missing attachment") << "a@b.de" << "" << "/kein/ordner/datei.pdf" << false
                                            << MailResult::AttachmentNotFound;
    }
    void unsafeOrIncompleteMessagesAreRefused()
    {
        QFETCH(QString, to);
        QFETCH(QString, subject);
        QFETCH(QString, attachment);
        QFETCH(bool, noDialog);
        QFETCH(int, result);
        MailStandIns tools;
        MailMessage m = Message(to, subject);
        m.Attachment = attachment;
        QCOMPARE(SendMail(m, noDialog), result);
        // A refused message never reaches either tool.
        QVERIFY(!tools.Ran("xdg-email"));
        QVERIFY(!tools.Ran("sendmail"));
    }

    void transportCanBeReplaced()
    {
        RecordingMailTransport recording;
        recording.Result = MailResult::UserAbort;
        ScopedMailTransport scoped(&recording);
        // The transport gets the message after cleaning, with the leading space and lower-case
        // smtp: prefix removed and a sender without an address cleared; its UserAbort result and
        // the noDialog flag pass through unchanged.
        MailMessage m = Message(" smtp:a@b.de", "Betreff", "Text");
        m.SenderAddress = "kein-absender";
        QCOMPARE(SendMail(m, true), MailResult::UserAbort);
        QCOMPARE(recording.Sent.size(), 1);
        MailMessage expected = Message("a@b.de", "Betreff", "Text");
        QCOMPARE(recording.Sent.first().message, expected);
        QVERIFY(recording.Sent.first().noDialog);
    }
};

QTEST_GUILESS_MAIN(TestMail)
#include "tst_mail.moc"
