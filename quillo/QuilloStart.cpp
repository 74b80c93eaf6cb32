#include "quillo/QuilloStart.h"

#include "platform/MessageService.h"
#include "quillo/print/PrintForm.h"
#include "quillo/print/PrintLogging.h"
#include "shared/Funcs.h"

#include <QSpinBox>
#include <QtGlobal>

namespace {

// Unattended runs answer no dialog and show no box: messages go to the log.
class UnattendedDialogs : public PrintFormDialogs
{
public:
    bool InputQuery(QWidget *, const QString &, const QString &, QString *) override { return false; }
    QString SaveFileName(QWidget *, const QString &, const QString &) override { return QString(); }
    QString OpenFileName(QWidget *, const QString &) override { return QString(); }
    bool PrinterSetup(QWidget *, PrinterSettings *) override { return false; }
};

UnattendedDialogs g_unattendedDialogs;
StderrMessageService g_loggedMessages;

} // namespace

TQuilloStart::TQuilloStart(const QStringList &args, TFormPrint &print, QObject *parent)
    : QObject(parent), m_print(print)
{
    Timer1.setInterval(100);
    connect(&Timer1, &QTimer::timeout, this, &TQuilloStart::Timer1Timer);

    const QString a1 = args.value(0);
    const QString f = UmlautToAscii(a1);
    if (f == QLatin1String("EXEC") && args.size() >= 2) {
        ExecReport = args.at(1);
        JobParams = args.mid(2);
    }
    if (f.right(4) == QLatin1String(".QVR"))
        StartScriptFile = a1;
    if (f.right(4) == QLatin1String(".PMT"))
        StartPrintFile = a1;

    // Only the print-file start exists so far; the report and editor starts follow.
    if (!StartPrintFile.isEmpty()) {
        PrintFilePending = true;
        Timer1.start();
    }
    m_unattendedPdf = qEnvironmentVariable(kPrintPdfEnv);
    if (!m_unattendedPdf.isEmpty()) {
        m_print.SetDialogs(&g_unattendedDialogs);
        MessageService::install(&g_loggedMessages);
    }
}

void TQuilloStart::Timer1Timer()
{
    if (ExitMode && !m_print.Busy) {
        Timer1.stop();
        emit Quit();
        return;
    }
    if (PrintFilePending) {
        // Cleared first: a file that cannot be read is not tried again.
        PrintFilePending = false;
        m_print.Busy = true;
        m_print.LoadPrintFile(StartPrintFile);
        // Also after a failed load: no editor is shown in this start, so closing the
        // empty print form has to end the program.
        ExitMode = true;
        if (!m_unattendedPdf.isEmpty()) {
            PrinterSettings pdf;
            pdf.OutputFile = m_unattendedPdf;
            m_print.Printer = pdf;
            if (m_print.PrintPages(true, m_print.EditKopien->value()))
                qCInfo(lcPrint) << "printed" << StartPrintFile << "to" << m_unattendedPdf;
            m_print.close();
        }
    }
}
