// Kora's wait window over the whole run: a wait of the window thread for a table
// that another program holds shows what it waits for and goes when the wait ends.
#include "ProgramDir.h"
#include "../platform/tables/Holder.h"
#include "../platform/tables/LockWait.h"
#include "../platform/tables/TableFixture.h"

#include "kora/KoraApp.h"
#include "kora/WaitWindow.h"
#include "kora/core/FormGlobal.h"

#include <QGuiApplication>
#include <QtTest>

namespace {

TWaitWindow *waitWindow()
{
    for (QWindow *w : QGuiApplication::allWindows())
        if (w->objectName() == QLatin1String("FormWarten"))
            return qobject_cast<TWaitWindow *>(w);
    return nullptr;
}

// Notes what the window says when it shows, then lets the other program go.
struct OnShow : QObject
{
    std::function<void()> action;
    QStringList shown;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show) {
            shown << static_cast<TWaitWindow *>(o)->Text();
            if (action)
                action();
        }
        return false;
    }
};

} // namespace

class TestWaitWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_dir.setUp(); }

    void waitAfterTheStartShowsTheWindow()
    {
        TableFixture fx;
        fx.createCustomers({QStringLiteral("1")});
        Holder holder;
        QCOMPARE(holder.start(fx.dir.path(), QStringLiteral("Kunden"), "exclusive"), QByteArray("ready"));
        LockWait wait(60000);
        {
            KoraApp app;
            TWaitWindow *window = waitWindow();
            QVERIFY(window);
            QVERIFY(!window->isVisible());
            OnShow onShow;
            onShow.action = [&holder] { holder.send("quit"); };
            window->installEventFilter(&onShow);

            TAdsConnection &connection = *app.Global().AdsConnection1;
            connection.Disconnect();
            connection.SetAliasName(QString());
            connection.SetConnectPath(fx.dir.path());
            TAdsTable t;
            t.SetConnection(&connection);
            t.SetTableName(QStringLiteral("Kunden"));
            try {
                t.Open();
            } catch (const EAdsError &e) {
                QFAIL(qPrintable(e.message()));
            }
            QCOMPARE(onShow.shown, QStringList{QStringLiteral("Kora wartet auf die Tabelle Kunden.adt, die ein anderes "
                                                              "Programm benutzt …\nEs geht weiter, sobald das "
                                                              "andere Programm sie freigibt.")});
            QVERIFY(!window->isVisible());
            window->removeEventFilter(&onShow);
        }
        // The program's end takes its window off the tables' waits.
        QVERIFY(!AdsWait::observer());
        QVERIFY(!waitWindow());
    }

private:
    TestProgramDir m_dir;
};

QTEST_MAIN(TestWaitWindow)
#include "tst_waitwindow.moc"
