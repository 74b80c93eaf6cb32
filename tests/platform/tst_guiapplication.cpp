/*
 * Checks the GUI application object in two areas. An exception of any type thrown from a slot run
 * by the event loop is turned into one error entry in the message service, and the loop keeps
 * running. Qt's own translations load for a given locale, and QtTextsLocale chooses that locale
 * from LC_ALL, LC_MESSAGES and LANG. The environment and the system locale are passed in
 * explicitly, so the results do not depend on the machine running the test. main builds a
 * GuiApplication before running the tests, so the slots are dispatched by that object.
 */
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
    void qtTextsLocale_data();
    void qtTextsLocale();
};

void TestGuiApplication::exceptionInSlotIsShown_data()
{
    // kind picks what the slot throws: 0 an EPlatformError, 1 a std::runtime_error, 2 an int; text
    // is the message expected in the error box.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("platform error") << 0 << QStringLiteral("Die Tabelle ist schreibgeschützt");
    QTest::newRow("standard exception") << 1 << QStringLiteral("kaputt: ä");
    // A thrown value that carries no text must be shown with the fixed German fallback message.
    QTest::newRow("anything else") << 2 << QStringLiteral("Unbekannter Fehler.");
}

void TestGuiApplication::exceptionInSlotIsShown()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    // The recording service is installed only for this scope, so the error lands in entries
    // instead of a dialog.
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
    // The second timer shows that the event loop went on after the throw; QTRY_VERIFY processes
    // events until it fires.
    QTimer::singleShot(10, [&later] { later = true; });
    QTRY_VERIFY(later);
    // Exactly one entry, of kind Error and with the expected text, means the exception was
    // reported once.
    QCOMPARE(messages.entries,
             (QList<RecordingMessageService::Entry>{{MessageService::Kind::Error, text}}));
}

// Qt's own dialogs speak the system's language.
void TestGuiApplication::qtTextsFollowTheLanguage()
{
    auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    // Loading German must succeed and translate both a platform theme text and a file dialog text.
    QVERIFY(GuiApplication::LoadQtTranslations(QLocale(QLocale::German, QLocale::Germany)));
    QCOMPARE(cancel(), QStringLiteral("Abbrechen"));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Suchen in:"));
    // The C locale has no Qt translation, so loading returns false, and the German texts loaded
    // before must be gone again.
    QVERIFY(!GuiApplication::LoadQtTranslations(QLocale::c()));
    QCOMPARE(cancel(), QStringLiteral("Cancel"));
}

// A language the system names is kept; where it names none, Qt's texts are German.
void TestGuiApplication::qtTextsLocale_data()
{
    QTest::addColumn<QString>("lcAll");
    QTest::addColumn<QString>("lcMessages");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<bool>("german");
    // Unset, C, C.UTF-8 and POSIX name no language, so the German default applies.
    QTest::newRow("nothing set") << "" << "" << "" << true;
    QTest::newRow("LANG=C") << "" << "" << "C" << true;
    QTest::newRow("LANG=C.UTF-8") << "" << "" << "C.UTF-8" << true;
    QTest::newRow("LANG=POSIX") << "" << "" << "POSIX" << true;
    QTest::newRow("LANG set") << "" << "" << "sv_SE.UTF-8" << false;
    QTest::newRow("LANG=en_US: the system's choice") << "" << "" << "en_US.UTF-8" << false;
    // The first variable that is set decides, in the order LC_ALL, LC_MESSAGES, LANG, even when
    // its value is C or POSIX.
    QTest::newRow("LC_MESSAGES before LANG") << "" << "de_DE.UTF-8" << "C" << false;
    QTest::newRow("LC_MESSAGES=C before LANG") << "" << "C" << "sv_SE.UTF-8" << true;
    QTest::newRow("LC_ALL before both") << "POSIX" << "sv_SE" << "sv_SE" << true;
    QTest::newRow("LC_ALL set") << "it_IT@euro" << "" << "" << false;
}

void TestGuiApplication::qtTextsLocale()
{
    QFETCH(QString, lcAll);
    QFETCH(QString, lcMessages);
    QFETCH(QString, lang);
    QFETCH(bool, german);
    QProcessEnvironment env;
    // Only non-empty values are inserted, so an empty column means the variable is unset rather
    // than set to an empty string.
    for (const auto &[name, value] : {std::pair{"LC_ALL", lcAll}, {"LC_MESSAGES", lcMessages}, {"LANG", lang}})
        if (!value.isEmpty())
            env.insert(QString::fromLatin1(name), value);
    // Any language stands for the system's choice here.
    const QLocale system(QLocale::Swedish, QLocale::Sweden);
    const QLocale picked = GuiApplication::QtTextsLocale(env, system);
    // The result is either German for Germany or exactly the system locale that was passed in.
    QCOMPARE(picked, german ? QLocale(QLocale::German, QLocale::Germany) : system);
    if (german) {
        // Whenever German is picked, its Qt translation must exist and load.
        QVERIFY(GuiApplication::LoadQtTranslations(picked));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Save As"), QStringLiteral("Speichern unter"));
    }
}

int main(int argc, char *argv[])
{
    GuiApplication app(argc, argv);
    TestGuiApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_guiapplication.moc"
