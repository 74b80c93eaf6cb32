#include "platform/gui/GuiApplication.h"
#include "platform/Errors.h"
#include "platform/MessageService.h"

#include <QTimer>
#include <QtTest>

#include <stdexcept>

// An exception thrown in a slot must reach the general error box, not end the program.
class TestGuiApplication : public QObject
{
    Q_OBJECT

private slots:
    void exceptionInSlotIsShown_data();
    void exceptionInSlotIsShown();
    void qtTextsFollowTheLanguage();
};

void TestGuiApplication::exceptionInSlotIsShown_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("platform error") << 0 << QStringLiteral("Die Tabelle ist schreibgeschützt");
    QTest::newRow("standard exception") << 1 << QStringLiteral("kaputt: ä");
    QTest::newRow("anything else") << 2 << QStringLiteral("Unbekannter Fehler.");
}

void TestGuiApplication::exceptionInSlotIsShown()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    RecordingMessageService messages;
    ScopedMessageService scope(&messages);

    bool later = false;
    QTimer::singleShot(0, [kind, text] {
        if (kind == 0)
            throw EPlatformError(text);
        if (kind == 1)
            throw std::runtime_error(text.toStdString());
        throw 42;
    });
    QTimer::singleShot(10, [&later] { later = true; });
    QTRY_VERIFY(later);
    QCOMPARE(messages.entries,
             (QList<RecordingMessageService::Entry>{{MessageService::Kind::Error, text}}));
}

// Qt's own dialogs speak the system's language.
void TestGuiApplication::qtTextsFollowTheLanguage()
{
    auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    QVERIFY(GuiApplication::LoadQtTranslations(QLocale(QLocale::German, QLocale::Germany)));
    QCOMPARE(cancel(), QStringLiteral("Abbrechen"));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Suchen in:"));
    QVERIFY(!GuiApplication::LoadQtTranslations(QLocale::c()));
    QCOMPARE(cancel(), QStringLiteral("Cancel"));
}

int main(int argc, char *argv[])
{
    GuiApplication app(argc, argv);
    TestGuiApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_guiapplication.moc"
