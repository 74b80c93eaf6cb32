/*
 * Supplies test doubles for the editor form. ScriptedEditorDialogs answers each EditorDialogs call
 * from public queues or callbacks that a test fills before acting, and it records what the form
 * passed in, so a test can both steer and inspect every dialog. ProgramFolder points the program
 * directory at a fresh temporary folder and empties three settings groups when it is built. Its
 * static write and read helpers handle whole files as raw bytes.
 */
#pragma once
// Stand-ins for the editor's dialogs and a program folder of its own, for the tests
// of Quillo's forms.
#include "quillo/EditorDialogs.h"
#include "quillo/NimbraSettings.h"
#include "quillo/print/window/PrintBackend.h"
#include "shared/gui/InputDialog.h"

#include "platform/Cp1252.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// Answers the editor's dialogs from queues; an empty queue answers Cancel.
class ScriptedEditorDialogs : public EditorDialogs
{
public:
    // One recorded SaveScriptAs call, so a test can check the proposed name, the offered extension
    // and whether the report filter was asked for.
    struct SaveCall
    {
        QString path;
        QString suffix;
        bool qvrFilter = false;
    };

    // OpenScript, ChooseFolder and ChooseReport all take from this one queue, front first, so a
    // test queues their answers in the order the form asks.
    QStringList openAnswers;
    QStringList saveAnswers;
    // Appended on every SaveScriptAs call, even when saveAnswers is empty and the call answers
    // Cancel.
    QList<SaveCall> saveCalls;
    QStringList inputAnswers;
    QStringList inputCaptions;
    // Fills the input dialog's fields; false is Cancel. Unset: Cancel.
    std::function<bool(TInputFields &)> inputs;
    // Left unset, it answers Cancel. When set, it may change the settings in place, and its return
    // value decides acceptance.
    std::function<bool(PrinterSettings *)> printerSetup;
    QFont font;
    // While false, ChooseFont leaves the caller's font untouched and reports Cancel.
    bool fontOk = false;

    QString OpenScript(QWidget *, const QString &) override { return take(openAnswers); }
    QString SaveScriptAs(QWidget *, const QString &path, const QString &suffix, bool qvrFilter) override
    {
        saveCalls.append({path, suffix, qvrFilter});
        return take(saveAnswers);
    }
    bool ChooseFont(QWidget *, QFont *f) override
    {
        if (fontOk)
            *f = font;
        return fontOk;
    }
    bool InputQuery(QWidget *, const QString &caption, const QString &, QString *value) override
    {
        // Every caption is recorded, whether or not an answer remains.
        inputCaptions << caption;
        if (inputAnswers.isEmpty())
            return false;
        *value = inputAnswers.takeFirst();
        return true;
    }
    bool ExecuteInputs(QWidget *, TInputFields &fields) override { return inputs && inputs(fields); }
    bool PrinterSetup(QWidget *, PrinterSettings *settings) override { return printerSetup && printerSetup(settings); }
    QString ChooseFolder(QWidget *, const QString &) override { return take(openAnswers); }
    QString ChooseReport(QWidget *, const QString &) override { return take(openAnswers); }

private:
    // Removes the answer it returns, so each queued answer is used once.
    static QString take(QStringList &queue) { return queue.isEmpty() ? QString() : queue.takeFirst(); }
};

// A program folder in a temporary folder, and fresh editor settings.
struct ProgramFolder
{
    QTemporaryDir dir;

    ProgramFolder()
    {
        // Test mode sends QStandardPaths to separate test locations, which keeps the user's real
        // settings files out of the run.
        QStandardPaths::setTestModeEnabled(true);
        Paths::setProgramDir(dir.path());
        // Clears these three groups so that settings a previous test left behind cannot leak into
        // this one.
        for (const char *group : {"EditMain", "adsexpl", "StrEditDlg"})
            NimbraSettings(QLatin1String(group)).remove(QString());
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    static bool write(const QString &file, const QByteArray &bytes)
    {
        // Creates missing parent folders first, so nested names such as ordner/r.qvr can be
        // written. It returns false unless every byte was written.
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }
    static QByteArray read(const QString &file)
    {
        QFile f(file);
        // A file that cannot be opened reads as an empty array, so a content comparison fails
        // instead of the test aborting.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};
