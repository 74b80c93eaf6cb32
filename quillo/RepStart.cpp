/*
 * A non-modal start dialog for reports, holding a folder, a report name, editable parameter lines
 * and the alias lines, which are read-only. BtStartClick hands these fields to the engine's
 * StartReport. ShowReportParameters fills the fields and shows the dialog, while StartReportFile
 * fills them and starts at once. The folder and report pickers go through EditorDialogs, which can
 * be replaced by SetDialogs and otherwise are Qt's.
 */
#include "quillo/RepStart.h"

#include "quillo/EditorDialogs.h"
#include "quillo/ReportPath.h"
#include "quillo/report/ReportEngine.h"

#include "shared/Tools.h"

#include "platform/Paths.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

TFormRepStart::TFormRepStart(TFormFenwixReport &engine, const QStringList &aliasLines, QWidget *parent)
    : QDialog(parent), m_engine(engine), m_aliasLines(aliasLines)
{
    setObjectName(QStringLiteral("FormRepStart"));
    setWindowTitle(QStringLiteral("Nimbra Report 1"));
    // Non-modal, so other windows stay usable while the dialog is open.
    setModal(false);

    EditPfad = new QLineEdit(this);
    EditPfad->setObjectName(QStringLiteral("EditPfad"));
    BtPfad = new QToolButton(this);
    BtPfad->setText(QStringLiteral("..."));
    EditExec = new QLineEdit(this);
    EditExec->setObjectName(QStringLiteral("EditExec"));
    BtExec = new QToolButton(this);
    BtExec->setText(QStringLiteral("..."));
    Memopar = new QPlainTextEdit(this);
    Memopar->setObjectName(QStringLiteral("Memopar"));
    Memopar->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memoalias = new QPlainTextEdit(this);
    Memoalias->setObjectName(QStringLiteral("Memoalias"));
    Memoalias->setReadOnly(true);
    Memoalias->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The alias memo gets the window colour as its base colour, to look like the rest of the
    // read-only area.
    QPalette grey = Memoalias->palette();
    grey.setColor(QPalette::Base, palette().color(QPalette::Window));
    Memoalias->setPalette(grey);
    BtStart = new QPushButton(QStringLiteral("Start"), this);
    BtStart->setObjectName(QStringLiteral("BtStart"));
    BtClose = new QPushButton(QStringLiteral("Schließen"), this);
    BtClose->setObjectName(QStringLiteral("BtClose"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Pfad"), this), 0, 0);
    grid->addWidget(EditPfad, 0, 1);
    grid->addWidget(BtPfad, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Report"), this), 1, 0);
    grid->addWidget(EditExec, 1, 1);
    grid->addWidget(BtExec, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Parameter"), this), 2, 0, Qt::AlignTop);
    grid->addWidget(Memopar, 2, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Alias-\nÜber-\nsetzung"), this), 3, 0, Qt::AlignTop);
    grid->addWidget(Memoalias, 3, 1, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtStart);
    buttons->addWidget(BtClose);
    grid->addLayout(buttons, 4, 0, 1, 3);
    setFixedSize(440, 330);

    connect(BtStart, &QPushButton::clicked, this, &TFormRepStart::BtStartClick);
    connect(BtClose, &QPushButton::clicked, this, &TFormRepStart::BtCloseClick);
    connect(BtPfad, &QToolButton::clicked, this, [this] {
        // Starts at the path typed in the field; after Cancel the field keeps its text, otherwise
        // it gets the folder after Paths::withSlash.
        const QString folder = Dialogs().ChooseFolder(this, EditPfad->text());
        if (!folder.isEmpty())
            EditPfad->setText(Paths::withSlash(folder));
    });
    connect(BtExec, &QToolButton::clicked, this, [this] {
        // The whole path that the picker returns goes into the report field.
        const QString file = Dialogs().ChooseReport(this, EditPfad->text());
        if (!file.isEmpty())
            EditExec->setText(file);
    });
}

void TFormRepStart::SetDialogs(EditorDialogs *dialogs)
{
    m_dialogs = dialogs;
}

EditorDialogs &TFormRepStart::Dialogs() const
{
    // With no dialogs set, or after SetDialogs(nullptr), the shared Qt dialogs are used.
    return m_dialogs ? *m_dialogs : QtEditorDialogs::Instance();
}

QStringList TFormRepStart::ParameterLines() const
{
    // The memo's text, split into lines by ScriptTextLines.
    return ScriptTextLines(Memopar->toPlainText());
}

void TFormRepStart::SetParameterLines(const QStringList &lines)
{
    Memopar->setPlainText(lines.join(QLatin1Char('\n')));
}

void TFormRepStart::ShowReportParameters(const QString &file)
{
    const QString folder = ReportPath::Folder(file);
    const QString name = ReportPath::FileName(file);
    // The fields and the alias memo are rewritten only for a different file; the parameter memo is
    // never touched here.
    if (EditExec->text() != name || EditPfad->text() != folder) {
        EditPfad->setText(folder);
        EditExec->setText(name);
        Memoalias->setPlainText(m_aliasLines.join(QLatin1Char('\n')));
    }
    // show, raise and activateWindow together bring an already open dialog to the front.
    show();
    raise();
    activateWindow();
}

void TFormRepStart::StartReportFile(const QString &file)
{
    struct ClearDevelopMode
    {
        // The destructor clears DevelopMode on every way out of this method, including exceptions
        // from BtStartClick.
        ~ClearDevelopMode() { DevelopMode = false; }
    } clear;
    EditPfad->setText(ReportPath::Folder(file));
    EditExec->setText(ReportPath::FileName(file));
    BtStartClick();
}

void TFormRepStart::BtStartClick()
{
    // RunUnderWay is optional; when it is set and returns true, the click does nothing.
    if (RunUnderWay && RunUnderWay())
        return;
    // The parameter lines are kept in Params as well as passed to the engine.
    Params = ParameterLines();
    try {
        m_engine.StartReport(Params, EditPfad->text(), EditExec->text(), m_aliasLines, 1, true);
    } catch (const EReportError &e) {
        ShowError(e.message());
    }
}

void TFormRepStart::BtCloseClick()
{
    // Hides the dialog without destroying it, so its fields are still there the next time it is
    // shown.
    hide();
}
