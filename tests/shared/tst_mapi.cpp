/*
 * Checks SendMapiMail against a recording mail transport and a recording message service that init
 * installs before every slot and cleanup removes. On success each part lands in its own field, the
 * SMTP: prefix is dropped from both addresses, and the attachment becomes an absolute path. The
 * call then returns 0 and shows no box. Each failure returns a code and shows one error box
 * carrying that same code.
 */
#include "platform/Mail.h"
#include "platform/MessageService.h"
#include "shared/Mapi.h"
#include "support/MailStandIns.h"

#include <QtTest>

class TestMapi : public QObject
{
    Q_OBJECT

    RecordingMessageService m_messages;

private slots:
    void init()
    {
        // Cleared so each slot compares only its own boxes.
        m_messages.entries.clear();
        MessageService::install(&m_messages);
    }
    void cleanup() { MessageService::install(nullptr); }

    void partsReachTheirPlaces()
    {
        RecordingMailTransport transport;
        ScopedMailTransport scoped(&transport);
        QTemporaryDir dir;
        const QString file = dir.filePath("anlage.txt");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QCOMPARE(SendMapiMail("Betreff", "Text", file, "Absendername", "SMTP:ab@sender.de", "Empfängername",
                              "SMTP:an@kunde.de", false),
                 0);
        QCOMPARE(transport.Sent.size(), 1);
        const MailMessage &m = transport.Sent.first().message;
        QCOMPARE(m.Subject, QString("Betreff"));
        QCOMPARE(m.Body, QString("Text"));
        QCOMPARE(m.Attachment, QFileInfo(file).absoluteFilePath());
        QCOMPARE(m.SenderName, QString("Absendername"));
        QCOMPARE(m.SenderAddress, QString("ab@sender.de"));
        QCOMPARE(m.RecipientName, QString("Empfängername"));
        QCOMPARE(m.RecipientAddress, QString("an@kunde.de"));
        QVERIFY(!transport.Sent.first().noDialog);
        QVERIFY(m_messages.entries.isEmpty());
    }

    void failuresShowTheirCode_data()
    {
        QTest::addColumn<int>("transportResult"); // 99: no transport installed, no mail tool
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("result");
        QTest::newRow("no mail tool") << 99 << "a@b.de" << -1;
        QTest::newRow("cancelled in the client") << 1 << "a@b.de" << 1;
        // The address is refused before the transport is asked, so 25 comes back although the
        // transport would report 0.
        QTest::newRow("refused before sending") << 0 << "kein-empfaenger" << 25;
    }
    void failuresShowTheirCode()
    {
        QFETCH(int, transportResult);
        QFETCH(QString, to);
        QFETCH(int, result);
        MailStandIns none(0, false);
        RecordingMailTransport transport;
        transport.Result = transportResult;
        // Only rows other than 99 install the transport, so that row runs with none and yields -1.
        std::optional<ScopedMailTransport> scoped;
        if (transportResult != 99)
            scoped.emplace(&transport);
        QCOMPARE(SendMapiMail("s", "b", "", "", "", "", "SMTP:" + to, false), result);
        const RecordingMessageService::Entry box{MessageService::Kind::Error,
                                                 QString("Error sending mail (%1).").arg(result)};
        QCOMPARE(m_messages.entries, QList<RecordingMessageService::Entry>{box});
    }
};

QTEST_GUILESS_MAIN(TestMapi)
#include "tst_mapi.moc"
