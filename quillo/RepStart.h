#pragma once
// The report start dialog "Nimbra Report 1": folder, file name and parameter lines
// of a report, the alias lines a start passes (shown only), Start and Close. The
// editor's "Parameter" shows it; "Start" and the command-line EXEC start through it
// without showing it. Closing only hides it: its content stays for the next use.
#include <QDialog>
#include <QStringList>

#include <functional>

class EditorDialogs;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TFormFenwixReport;

class TFormRepStart : public QDialog
{
    Q_OBJECT
public:
    // aliasLines: the main form's alias lines, read at every start.
    TFormRepStart(TFormFenwixReport &engine, const QStringList &aliasLines, QWidget *parent = nullptr);

    // Prepares the dialog for a report (folder and name in one text) and shows it.
    // Folder, name and the alias display change only when the folder or the name
    // differs from the report shown; the parameter lines always stay.
    void ShowReportParameters(const QString &file);
    // Runs the report with the dialog's parameters without showing it; DevelopMode is
    // false afterwards, whatever happened.
    void StartReportFile(const QString &file);

    QStringList ParameterLines() const;
    void SetParameterLines(const QStringList &lines);

    // While it answers true (a run or printing is under way) Start does nothing.
    std::function<bool()> RunUnderWay;
    // The list the last start gave the run (the run may have changed it).
    QStringList Params;

    void SetDialogs(EditorDialogs *dialogs);

    QLineEdit *EditPfad = nullptr;
    QToolButton *BtPfad = nullptr;
    QLineEdit *EditExec = nullptr;
    QToolButton *BtExec = nullptr;
    QPlainTextEdit *Memopar = nullptr;
    QPlainTextEdit *Memoalias = nullptr;
    QPushButton *BtStart = nullptr;
    QPushButton *BtClose = nullptr;

public slots:
    void BtStartClick();
    void BtCloseClick();

private:
    EditorDialogs &Dialogs() const;

    TFormFenwixReport &m_engine;
    const QStringList &m_aliasLines;
    EditorDialogs *m_dialogs = nullptr;
};
