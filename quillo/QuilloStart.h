#pragma once
// How Quillo starts: the command line is read once, and a 100 ms timer carries out
// the deferred start and ends the program when its output is done.
#include <QObject>
#include <QStringList>
#include <QTimer>

class TFormPrint;

class TQuilloStart : public QObject
{
    Q_OBJECT
public:
    // Test hook: with this variable set to a PDF file name, a print-file start prints
    // all pages into that file and closes the print form, without any dialog.
    static constexpr const char *kPrintPdfEnv = "QUILLO_PRINT_PDF";

    // args: the arguments after the program name.
    TQuilloStart(const QStringList &args, TFormPrint &print, QObject *parent = nullptr);

    QString ExecReport;
    QString StartScriptFile;
    QString StartPrintFile;
    bool ExecPending = false;
    bool ScriptPending = false;
    bool PrintFilePending = false;
    bool ExitMode = false;
    QStringList JobParams;
    QTimer Timer1;

    // Whether this start has work for the program (the editor comes later).
    bool HasWork() const { return PrintFilePending; }
    void Timer1Timer();

signals:
    void Quit();

private:
    TFormPrint &m_print;
    QString m_unattendedPdf;
};
