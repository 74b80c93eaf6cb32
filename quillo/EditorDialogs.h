#pragma once
// The dialogs of the script editor and its start dialog, behind one seam so tests
// answer them: Qt's dialogs by default.
#include <QFont>
#include <QString>

class QWidget;
struct PrinterSettings;
struct TInputFields;

class EditorDialogs
{
public:
    virtual ~EditorDialogs() = default;
    // A script to open, starting in `folder`; empty after Cancel.
    virtual QString OpenScript(QWidget *parent, const QString &folder) = 0;
    // The name to save a script under, preset with `path`; `suffix` is appended to a
    // name without one; `qvrFilter` preselects "*.qvr", else all files. Empty after
    // Cancel.
    virtual QString SaveScriptAs(QWidget *parent, const QString &path, const QString &suffix, bool qvrFilter) = 0;
    virtual bool ChooseFont(QWidget *parent, QFont *font) = 0;
    // One-line input box (at most 255 characters); false after Cancel.
    virtual bool InputQuery(QWidget *parent, const QString &caption, const QString &prompt, QString *value) = 0;
    // The input dialog with the fields; false after Cancel.
    virtual bool ExecuteInputs(QWidget *parent, TInputFields &fields) = 0;
    // The printer set-up dialog; false after Cancel.
    virtual bool PrinterSetup(QWidget *parent, PrinterSettings *settings) = 0;
    // A folder, starting in `folder`; empty after Cancel.
    virtual QString ChooseFolder(QWidget *parent, const QString &folder) = 0;
    // An existing report file ("Formulare (*.qvr)"); empty after Cancel.
    virtual QString ChooseReport(QWidget *parent, const QString &folder) = 0;
};

class QtEditorDialogs : public EditorDialogs
{
public:
    QString OpenScript(QWidget *parent, const QString &folder) override;
    QString SaveScriptAs(QWidget *parent, const QString &path, const QString &suffix, bool qvrFilter) override;
    bool ChooseFont(QWidget *parent, QFont *font) override;
    bool InputQuery(QWidget *parent, const QString &caption, const QString &prompt, QString *value) override;
    bool ExecuteInputs(QWidget *parent, TInputFields &fields) override;
    bool PrinterSetup(QWidget *parent, PrinterSettings *settings) override;
    QString ChooseFolder(QWidget *parent, const QString &folder) override;
    QString ChooseReport(QWidget *parent, const QString &folder) override;

    static QtEditorDialogs &Instance();
};
