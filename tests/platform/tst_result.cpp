// Result<T>: reading the value of an error is a soft assert that names the error, and
// gives a default value of that error's own instead of an undefined read.
#include "platform/Result.h"

#include <QtTest>

namespace {

QStringList g_logged;

void capture(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    if (QByteArray(context.category) == "hs.assert")
        g_logged << text;
}

Result<QStringList> failed(const QString &why) { return ResultError(why); }

} // namespace

class TestResult : public QObject
{
    Q_OBJECT

    QtMessageHandler m_previous = nullptr;

private slots:
    void init()
    {
        g_logged.clear();
        m_previous = qInstallMessageHandler(capture);
    }
    void cleanup() { qInstallMessageHandler(m_previous); }

    void readingAnErrorsValueIsLoggedAndDefault()
    {
        Result<QStringList> r = failed(QStringLiteral("Datei X fehlt"));
        const Result<QStringList> &c = r;
        QCOMPARE(r->size(), 0);
        QCOMPARE(c->size(), 0);
        QCOMPARE(*r, QStringList());
        QCOMPARE(*c, QStringList());
        QCOMPARE(c.value(), QStringList());
        QCOMPARE(failed(QStringLiteral("Datei Y fehlt")).value(), QStringList());
        QCOMPARE(g_logged.size(), 6);
        for (const QString &line : g_logged.mid(0, 5))
            QVERIFY2(line.startsWith(QLatin1String("SOFT ASSERT:")) && line.endsWith(QLatin1String("Datei X fehlt")),
                     qPrintable(line));
        QVERIFY(g_logged.last().endsWith(QLatin1String("Datei Y fehlt")));
        QVERIFY(!r);
        QCOMPARE(r.error(), QStringLiteral("Datei X fehlt"));

        // The default is the error's own: a write through one error reaches no other.
        *r << QStringLiteral("geschrieben");
        QCOMPARE(failed(QStringLiteral("Z"))->size(), 0);
        QCOMPARE(r.value_or({QStringLiteral("Ersatz")}), QStringList{QStringLiteral("Ersatz")});
    }

    void readingAValueLogsNothing()
    {
        Result<int> r = 7;
        const Result<int> &c = r;
        QCOMPARE(*r, 7);
        QCOMPARE(*c + c.value() + r.value_or(0), 21);
        QCOMPARE(Result<QString>(QStringLiteral("a"))->size(), 1);
        QVERIFY(g_logged.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestResult)
#include "tst_result.moc"
