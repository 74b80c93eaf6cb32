// The page "Automatik" of the main form: the daily DTX export and program job, their
// settings, the 10-second tick, and the icon in the notification area.
#include "tabwick/DirEdit.h"
#include "tabwick/TableToolPrivate.h"
#include "tabwick/ops/Dtx.h"
#include "tabwick/ops/TableFiles.h"

#include "platform/Logging.h"
#include "shared/Tools.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>

// Warnings and notes of the daily jobs go to this category: times that cannot be read, tables
// whose dump failed, and a program that could or could not be started.
Q_LOGGING_CATEGORY(lcTabwickDaily, "hs.tabwick.daily")

namespace {

// The mask "99:99" only fixes the shape of four digits around a colon. Whether the text is a valid
// time is decided later by ParseTimeOfDay, when the field is left or the settings are saved.
QLineEdit *timeEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setInputMask(QStringLiteral("99:99"));
    e->setMaximumWidth(60);
    return e;
}

} // namespace

// Creates the widgets of the "Automatik" page and stores them in the form's members.
// LoadDailySettings writes into these members without checks, so this must run before it.
QWidget *TFormTableTool::BuildAutoPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabAuto"));
    // All four folder fields use the same prompt and have the page as parent; only the object name
    // differs.
    auto dirEdit = [page](const char *name) {
        auto *e = new TDirEdit(QStringLiteral("Bitte wählen Sie ein Verzeichnis"), page, true);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    EditAutoPfad = dirEdit("EditAutoPfad");
    EditAutoZiel = dirEdit("EditAutoZiel");
    EditAutoPfad2 = dirEdit("EditAutoPfad2");
    Editautoziel2 = dirEdit("Editautoziel2");
    EditAutoZeit = timeEdit(page, "EditAutoZeit");
    CBoxAutoAktiv = new QCheckBox(QStringLiteral("Aktivieren"), page);
    CBoxAutoAktiv->setObjectName(QStringLiteral("CBoxAutoAktiv"));
    BtTest = new QPushButton(QStringLiteral("&Testen"), page);
    BtTest->setObjectName(QStringLiteral("BtTest"));

    EditProgramm = new QLineEdit(page);
    EditProgramm->setObjectName(QStringLiteral("EditProgramm"));
    auto *browse = new QToolButton(page);
    browse->setText(QStringLiteral("..."));
    EditProgrammAutozeit = timeEdit(page, "EditProgrammAutozeit");
    CBoxProgrammaktiv = new QCheckBox(QStringLiteral("Aktivieren"), page);
    CBoxProgrammaktiv->setObjectName(QStringLiteral("CBoxProgrammaktiv"));
    BtTestProgramm = new QPushButton(QStringLiteral("&Testen"), page);
    BtTestProgramm->setObjectName(QStringLiteral("BtTestProgramm"));
    BtSpeichern = new QPushButton(QStringLiteral("&Speichern"), page);
    BtSpeichern->setObjectName(QStringLiteral("BtSpeichern"));

    // Column 0 holds the labels and columns 1 to 3 the fields. Because row is only advanced on the
    // last widget of a row, the time field, its checkbox and its test button share one row.
    auto *grid = new QGridLayout(page);
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Datenpfad 1"), page), row, 0);
    grid->addWidget(EditAutoPfad, row++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Zielpfad 1"), page), row, 0);
    grid->addWidget(EditAutoZiel, row++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Datenpfad 2"), page), row, 0);
    grid->addWidget(EditAutoPfad2, row++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Zielpfad 2"), page), row, 0);
    grid->addWidget(Editautoziel2, row++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Tageszeit"), page), row, 0);
    grid->addWidget(EditAutoZeit, row, 1);
    grid->addWidget(CBoxAutoAktiv, row, 2);
    grid->addWidget(BtTest, row++, 3);
    grid->addWidget(new QLabel(QStringLiteral("Automatik Programm. Diese Funktion startet automatisch täglich ein Programm .\n"
                                              "Hier kann z.B. ein automatischer Datenimport eingerichtet werden"),
                               page),
                    row++, 0, 1, 4);
    auto *program = new QHBoxLayout;
    program->addWidget(EditProgramm, 1);
    program->addWidget(browse);
    grid->addWidget(new QLabel(QStringLiteral("Programm"), page), row, 0);
    grid->addLayout(program, row++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Tageszeit"), page), row, 0);
    grid->addWidget(EditProgrammAutozeit, row, 1);
    grid->addWidget(CBoxProgrammaktiv, row, 2);
    grid->addWidget(BtTestProgramm, row++, 3);
    grid->addWidget(BtSpeichern, row++, 3);

    // The file dialog opens at the current command text. Cancelling returns an empty name, which
    // leaves the field as it was.
    connect(browse, &QToolButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, QString(), EditProgramm->text(),
            QStringLiteral("Programmdateien (*.EXE *.BAT *.COM *.exe *.bat *.com *.sh);;Alle Dateien (*)"));
        if (!file.isEmpty())
            EditProgramm->setText(file);
    });
    // editingFinished fires on Return and on loss of focus. Both time fields use the same handler,
    // which tells them apart by the pointer it is given.
    connect(EditAutoZeit, &QLineEdit::editingFinished, this, [this] { EditAutoZeitExit(EditAutoZeit); });
    connect(EditProgrammAutozeit, &QLineEdit::editingFinished, this, [this] { EditAutoZeitExit(EditProgrammAutozeit); });
    connect(BtTest, &QPushButton::clicked, this, &TFormTableTool::BtTestClick);
    // Unlike BtTest, this button starts the configured command at once, without a question and
    // whether or not its job is ticked.
    connect(BtTestProgramm, &QPushButton::clicked, this, &TFormTableTool::RunAutoProgram);
    connect(BtSpeichern, &QPushButton::clicked, this, &TFormTableTool::BtSpeichernClick);
    return page;
}

// The menu is built even when there is no notification area, because it also serves as the
// window's own context menu. UseTray, set here, later decides whether HideToTray hides the window
// or minimises it.
void TFormTableTool::SetUpTray()
{
    Popuptask = new QMenu(this);
    Popuptask->setObjectName(QStringLiteral("Popuptask"));
    // The title entry is only the menu's default, bold entry; nothing is connected to it.
    QAction *title = Popuptask->addAction(QStringLiteral("TABWICK"));
    Popuptask->setDefaultAction(title);
    QAction *end = Popuptask->addAction(QStringLiteral("Beenden"));
    connect(end, &QAction::triggered, this, &TFormTableTool::close);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { Popuptask->popup(mapToGlobal(at)); });

    // Without a notification area there is no icon, and TrayIcon stays null.
    UseTray = QSystemTrayIcon::isSystemTrayAvailable();
    if (!UseTray)
        return;
    // When the application has no window icon, the style's drive icon is used so that the tray
    // icon has an image.
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    TrayIcon = new QSystemTrayIcon(icon, this);
    TrayIcon->setToolTip(QStringLiteral("Tabwick"));
    // The icon's own menu: a right click never moves the window.
    TrayIcon->setContextMenu(Popuptask);
    connect(TrayIcon, &QSystemTrayIcon::activated, this, &TFormTableTool::TrayActivated);
    TrayIcon->show();
}

// Only a double click brings the window back; the context menu of the icon is handled through
// setContextMenu.
void TFormTableTool::TrayActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick)
        RestoreFromTray();
}

// HiddenMode is set in both cases. Without a notification area a hidden window could not be
// reached again, so it is minimised instead.
void TFormTableTool::HideToTray()
{
    HiddenMode = true;
    if (UseTray)
        hide();
    else
        showMinimized();
}

// FormShow runs again, so the alias and the database selection are gone through anew. If "Abbruch"
// ended the selection, the window closes instead of reappearing.
void TFormTableTool::RestoreFromTray()
{
    RestoredFromTray = true;
    HiddenMode = false;
    FormShow();
    if (EndRequested()) {
        close();
        return;
    }
    showNormal();
    raise();
    activateWindow();
}

// Fills the page from the settings file and sets the time and armed state of both jobs.
// m_startErrors is cleared first so that errors of an earlier load are not shown again.
void TFormTableTool::LoadDailySettings(const QString &file)
{
    SettingsFile = file;
    m_startErrors.clear();
    const TDailySettings s = TDailySettings::Load(file);
    EditAutoPfad->SetText(s.AutoPfad);
    EditAutoZiel->SetText(s.AutoZiel);
    EditAutoPfad2->SetText(s.AutoPfad2);
    Editautoziel2->SetText(s.AutoZiel2);
    EditAutoZeit->setText(s.AutoZeit);
    CBoxAutoAktiv->setChecked(s.AutoAktiv);
    EditProgramm->setText(s.AutoProgramm);
    EditProgrammAutozeit->setText(s.ProgrammZeit);
    CBoxProgrammaktiv->setChecked(s.ProgrammAktiv);
    // A time that is not valid leaves its job off until a valid one is entered.
    const std::pair<TDailyJob *, QString> jobs[] = {{&AutoJob, s.AutoZeit}, {&ProgramJob, s.ProgrammZeit}};
    // For each job, a valid text such as "07:30" sets its time and arms it. A text ParseTimeOfDay
    // rejects clears the time, disarms the job, logs the error and keeps it for display.
    for (const auto &[job, text] : jobs) {
        const Result<int> time = ParseTimeOfDay(text);
        job->SetTime(time ? std::optional<int>(*time) : std::nullopt);
        job->Armed = bool(time);
        if (!time) {
            qCWarning(lcTabwickDaily, "%s: %s", qUtf8Printable(file), qUtf8Printable(time.error()));
            m_startErrors << time.error();
        }
    }
}

// Only the time of the matching job changes here. Its armed state is left as it is, and nothing is
// written to the settings file.
void TFormTableTool::EditAutoZeitExit(QLineEdit *field)
{
    // The error box takes the focus, which would end the editing once more.
    if (m_inTimeExit)
        return;
    // The scope guard clears the flag on every return, including the early one after an error.
    m_inTimeExit = true;
    const auto done = qScopeGuard([this] { m_inTimeExit = false; });
    const Result<int> time = ParseTimeOfDay(field->text());
    if (!time) {
        ShowError(time.error());
        return;
    }
    // The parsed time is written back in its canonical "hh:mm" form, as produced by TimeOfDayText.
    field->setText(TimeOfDayText(*time));
    (field == EditAutoZeit ? AutoJob : ProgramJob).SetTime(*time);
}

// Both times must parse before anything changes. The first bad one is shown, and then neither job
// time is set and nothing is saved.
void TFormTableTool::BtSpeichernClick()
{
    const Result<int> autoTime = ParseTimeOfDay(EditAutoZeit->text());
    if (!autoTime) {
        ShowError(autoTime.error());
        return;
    }
    const Result<int> programTime = ParseTimeOfDay(EditProgrammAutozeit->text());
    if (!programTime) {
        ShowError(programTime.error());
        return;
    }
    // The job times are set before saving, so the jobs use the new times even if writing the file
    // fails.
    AutoJob.SetTime(*autoTime);
    ProgramJob.SetTime(*programTime);
    TDailySettings s;
    s.AutoPfad = EditAutoPfad->Text();
    s.AutoZiel = EditAutoZiel->Text();
    s.AutoPfad2 = EditAutoPfad2->Text();
    s.AutoZiel2 = Editautoziel2->Text();
    s.AutoZeit = EditAutoZeit->text();
    s.AutoAktiv = CBoxAutoAktiv->isChecked();
    s.AutoProgramm = EditProgramm->text();
    s.ProgrammZeit = EditProgrammAutozeit->text();
    s.ProgrammAktiv = CBoxProgrammaktiv->isChecked();
    if (const Result<> r = s.Save(SettingsFile); !r)
        ShowError(r.error());
}

// The timer is stopped while the jobs run, so that no further tick can start during a long job.
// The message lists are cleared so that ShowRunMessages reports only this tick.
void TFormTableTool::Timer1Timer()
{
    // A function or job under way: nothing now, the jobs stay armed.
    if (m_running)
        return;
    Timer1->stop();
    m_failures.clear();
    m_notes.clear();
    {
        bool restored = false;
        // Also after a failure: the window as it was, the timer running again.
        const auto end = qScopeGuard([&] {
            if (restored)
                showMinimized();
            Timer1->start();
        });
        const QDateTime clock = Clock();
        // The current time in milliseconds since midnight; 07:30 gives 27,000,000.
        const int now = clock.time().msecsSinceStartOfDay();
        auto run = [&](TDailyJob &job, QCheckBox *active, const char *key, void (TFormTableTool::*work)()) {
            // Because of the short-circuit test, Tick is only called for a job whose box is
            // ticked.
            if (!active->isChecked() || !job.Tick(now))
                return;
            // Other copies of the tool of this user tick too: one of them runs it.
            const TDailyRunClaim claim(SettingsFile, QLatin1String(key), job.DueTime(clock));
            if (claim.state() == TDailyRunClaim::Busy)
                job.Armed = true;
            if (claim.state() != TDailyRunClaim::Claimed)
                return;
            // A minimised window is brought up so the run's progress can be seen; restored makes
            // the guard minimise it again afterwards.
            if (isMinimized()) {
                showNormal();
                restored = true;
            }
            PageControl->setCurrentWidget(TabAuto);
            RunLock lock(*this);
            (this->*work)();
        };
        // Both jobs are checked on the same tick, the export first; if both are due, both run.
        run(AutoJob, CBoxAutoAktiv, "AUTO", &TFormTableTool::RunAutoExport);
        run(ProgramJob, CBoxProgrammaktiv, "PROGRAMM", &TFormTableTool::RunAutoProgram);
    }
    // Shown after the timer runs again, so a box that waits for the user holds no job.
    ShowRunMessages(QString());
}

// Runs the export by hand without looking at the checkbox or the claim. The run lock is released
// before the messages are shown.
void TFormTableTool::BtTestClick()
{
    if (m_running || !AskYesNo(QStringLiteral("Ausgabe in das DTX-Format von Hand starten ?")))
        return;
    {
        RunLock lock(*this);
        RunAutoExport();
    }
    ShowRunMessages(QString());
}

void TFormTableTool::RunAutoExport()
{
    // Clearing the lists here matters for the path through BtTestClick, which does not clear them
    // itself.
    m_failures.clear();
    m_notes.clear();
    BeginFrame(QString());
    FormProgress progress(*this);
    const struct
    {
        QString source, target;
    } pairs[] = {{RemoveBackslash(EditAutoPfad->Text()), RemoveBackslash(EditAutoZiel->Text())},
                 {RemoveBackslash(EditAutoPfad2->Text()), RemoveBackslash(Editautoziel2->Text())}};
    bool aborted = false;
    // n counts from 1 because it appears in the messages. An abort also stops the second pair.
    for (int n = 1; n <= 2 && !aborted; ++n) {
        const QString &source = pairs[n - 1].source;
        const QString &target = pairs[n - 1].target;
        if (source.isEmpty() && target.isEmpty())
            continue;
        // A pair with both fields empty is skipped silently. A pair with only one field filled is
        // skipped with a note.
        if (source.isEmpty() || target.isEmpty()) {
            m_notes << QStringLiteral("Datenpfad %1 oder Zielpfad %1 ist leer: diese Ausgabe wurde übersprungen").arg(n);
            continue;
        }
        if (const Result<> ok = TableFiles::CheckDataFolder(source); !ok) {
            m_failures << QStringLiteral("%1: die Ausgabe %2 wurde übersprungen").arg(ok.error()).arg(n);
            continue;
        }
        if (!QFileInfo(target).isDir()) {
            m_failures << QStringLiteral("Das Verzeichnis %1 existiert nicht: die Ausgabe %2 wurde übersprungen").arg(target).arg(n);
            continue;
        }
        // One table that fails does not stop the others; its previous dump stays.
        for (const QString &item : TableFiles::List(source, QStringLiteral("*.ADT"))) {
            // The abort button is checked before each table.
            if (progress.Aborted()) {
                aborted = true;
                break;
            }
            LabelVorgang->setText(QStringLiteral("Entladen"));
            const QString table = TableFiles::TableOfItem(item);
            const Result<TDtxExportResult> r = ExportTableToDtx(source, target, table, progress);
            if (!r)
                m_failures << QStringLiteral("%1: %2").arg(table, r.error());
            else
                (r->FailedRecords > 0 ? m_failures : m_notes) << r->Notes(table);
        }
    }
    // Only failures are logged; the notes appear only in the messages shown at the end.
    for (const QString &f : std::as_const(m_failures))
        qCWarning(lcTabwickDaily, "%s", qUtf8Printable(f));
    LabelVorgang->clear();
    LabelDatenbank->clear();
    LabelAktion->setText(QStringLiteral("Fertig"));
    EndFrame();
}

// A command that is empty after trimming does nothing. The command is started detached and not
// waited for, so only the start is checked and its exit status is never seen. The outcome is
// logged but not shown in a box.
void TFormTableTool::RunAutoProgram()
{
    // The configured command line is the job, so it runs through the shell.
    const QString command = EditProgramm->text().trimmed();
    if (command.isEmpty())
        return;
    if (!QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}))
        qCWarning(lcTabwickDaily, "Das Programm %s kann nicht gestartet werden", qUtf8Printable(command));
    else
        qCInfo(lcTabwickDaily, "Programm gestartet: %s", qUtf8Printable(command));
}
