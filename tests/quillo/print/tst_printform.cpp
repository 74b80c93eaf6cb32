/*
 * Drives the print preview window TFormPrint through its controls, with recorders in place of
 * printing, messages and file dialogs. init installs a fresh RecordingPrintBackend and
 * RecordingMessageService and gives a new form a ScriptedDialogs before each test, and cleanup
 * deletes the form and then uninstalls and frees the recorders. Tests fill an output with Fill,
 * then drive page display and navigation, zoom sizes, window placement, print jobs and their
 * abort, printer set-up files, saving and loading print files and e-mail, checking the recorded
 * jobs, sheets, dialog prompts and messages. main runs everything on an offscreen platform given a
 * single 1280 x 1024 screen at 96 dpi, so sizes and placement come out the same on any machine.
 */
#include "platform/MessageService.h"
#include "quillo/print/PrintFile.h"
#include "quillo/print/window/PrintForm.h"
#include "quillo/print/window/PrinterSetupFile.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Answers every dialog from the test and keeps what was asked.
class ScriptedDialogs : public PrintFormDialogs
{
public:
    // Each InputQuery call appends one entry of caption, prompt and the value handed in, joined by
    // '|'.
    QStringList Asked; // caption | prompt | preset
    bool AnswerOk = true;
    QString Answer;
    QString FileName;

    // The preset is recorded before the answer replaces it; when AnswerOk is false the value stays
    // unchanged and false is returned, as a cancelled dialog would.
    bool InputQuery(QWidget *, const QString &caption, const QString &prompt, QString *value) override
    {
        Asked << caption + QLatin1Char('|') + prompt + QLatin1Char('|') + *value;
        if (AnswerOk)
            *value = Answer;
        return AnswerOk;
    }
    // Both file dialogs return FileName whatever caption or filter they are given.
    QString SaveFileName(QWidget *, const QString &, const QString &) override { return FileName; }
    QString OpenFileName(QWidget *, const QString &) override { return FileName; }
    // Returns false without touching the settings passed in.
    bool PrinterSetup(QWidget *, PrinterSettings *) override { return false; }
};

// An output whose page n (1-based) holds the text "Seite n".
void Fill(TFormPrint &form, int pages)
{
    // Resets first so nothing from an earlier output remains; PG goes only between pages, so the
    // page count equals pages and page n holds "Seite n".
    form.ResetOutput();
    for (int p = 1; p <= pages; ++p) {
        if (p > 1)
            form.AddLine(QStringLiteral("PG"));
        form.AddLine(QStringLiteral("TL080Seite %1").arg(p));
        form.AddLine(QStringLiteral("NL"));
    }
}

// A file that cannot be opened reads as an empty array, so a missing file compares as empty.
QByteArray ReadAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestPrintForm : public QObject
{
    Q_OBJECT

    RecordingPrintBackend *m_backend = nullptr;
    // These are created in init and deleted in cleanup, so each test starts from fresh recorders
    // and a fresh form.
    ScriptedDialogs *m_dialogs = nullptr;
    RecordingMessageService *m_messages = nullptr;
    TFormPrint *m_form = nullptr;
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Window placements of this run only: other test programs store theirs meanwhile.
        qputenv("HOME", QFile::encodeName(m_dir.path()));
        // Standard paths in test mode keep settings and data out of the user's real locations.
        QStandardPaths::setTestModeEnabled(true);
    }

    // Each test gets new recorders and a new form; ShowPreview is set back to true here because
    // finishOutputDirectPrint turns it off.
    void init()
    {
        m_backend = new RecordingPrintBackend;
        PrintBackend::Install(m_backend);
        m_dialogs = new ScriptedDialogs;
        m_messages = new RecordingMessageService;
        MessageService::install(m_messages);
        m_form = new TFormPrint(PrintVariant::Quillo);
        m_form->SetDialogs(m_dialogs);
        ShowPreview = true;
    }

    // The form goes first, then its dialogs; each service is uninstalled before its recorder is
    // deleted, so nothing still refers to a freed object.
    void cleanup()
    {
        delete m_form;
        delete m_dialogs;
        MessageService::install(nullptr);
        delete m_messages;
        PrintBackend::Install(nullptr);
        delete m_backend;
    }

    // shown is a zero-based index and the text is one-based; indexes outside the pages clamp to
    // the first or last, and the buttons follow the clamped page.
    void pageDisplay_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("back");
        QTest::addColumn<bool>("forward");
        QTest::newRow("one page") << 1 << 0 << "1/1" << false << false;
        QTest::newRow("first of three") << 3 << 0 << "1/3" << false << true;
        QTest::newRow("middle") << 3 << 1 << "2/3" << true << true;
        QTest::newRow("last") << 3 << 2 << "3/3" << true << false;
        QTest::newRow("below 0 clamps") << 3 << -4 << "1/3" << false << true;
        QTest::newRow("past the end clamps") << 3 << 7 << "3/3" << true << false;
    }
    void pageDisplay()
    {
        QFETCH(int, pages);
        QFETCH(int, shown);
        Fill(*m_form, pages);
        m_form->SetShownPage(shown);
        // UpdatePageDisplay is called explicitly after SetShownPage before the field and buttons
        // are read.
        m_form->UpdatePageDisplay();
        QFETCH(QString, text);
        QFETCH(bool, back);
        QFETCH(bool, forward);
        QCOMPARE(m_form->EditSeite->text(), text);
        QCOMPARE(m_form->ButtonSeitezur->isEnabled(), back);
        QCOMPARE(m_form->ButtonSeiteVor->isEnabled(), forward);
    }

    void navigationButtonsMove()
    {
        // Two forward clicks from page 0 reach index 2, the last of three; one back click then
        // shows "2/3".
        Fill(*m_form, 3);
        m_form->show();
        m_form->ButtonSeiteVor->click();
        m_form->ButtonSeiteVor->click();
        QCOMPARE(m_form->ShownPage(), 2);
        m_form->ButtonSeitezur->click();
        QCOMPARE(m_form->EditSeite->text(), QString("2/3"));
    }

    // Answers are one-based: "3" goes to index 2, "0", "-3" and text without digits go to the
    // first page, "99 of 5" clamps to the last index 4, and a cancel keeps index 1 from the
    // forward click.
    void pageInput_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("page");
        QTest::newRow("3") << true << "3" << 2;
        QTest::newRow("0") << true << "0" << 0;
        QTest::newRow("-3") << true << "-3" << 0;
        QTest::newRow("no digits") << true << "abc" << 0;
        QTest::newRow("above the count") << true << "99 of 5" << 4;
        QTest::newRow("cancel keeps the page") << false << "4" << 1;
    }
    void pageInput()
    {
        Fill(*m_form, 5);
        m_form->show();
        // The forward click makes index 1 current, so the query's preset is "2" and its prompt
        // names the maximum of 5 pages.
        m_form->ButtonSeiteVor->click();
        QFETCH(bool, ok);
        QFETCH(QString, answer);
        QFETCH(int, page);
        m_dialogs->AnswerOk = ok;
        m_dialogs->Answer = answer;
        QTest::mouseClick(m_form->EditSeite, Qt::LeftButton);
        QCOMPARE(m_dialogs->Asked, QStringList{"Neue Seite wählen|Seite (max 5)|2"});
        QCOMPARE(m_form->ShownPage(), page);
        QCOMPARE(m_form->EditSeite->text(), QString("%1/5").arg(page + 1));
    }

    // Pixel sizes at 96 dpi for each zoom percentage; landscape swaps width and height.
    void previewPageSize_data()
    {
        QTest::addColumn<int>("zoom");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<QSize>("size");
        QTest::newRow("80 %") << 80 << false << QSize(641, 904);
        QTest::newRow("80 % landscape") << 80 << true << QSize(904, 641);
        QTest::newRow("60 %") << 60 << false << QSize(482, 680);
        QTest::newRow("100 %") << 100 << false << QSize(800, 1129);
        QTest::newRow("120 %") << 120 << false << QSize(958, 1353);
    }
    void previewPageSize()
    {
        QFETCH(int, zoom);
        QFETCH(bool, landscape);
        QFETCH(QSize, size);
        // 96 / 25.4 is pixels per mm at 96 dpi; the static size is checked on every machine, while
        // the window check needs a 96 dpi screen and is skipped otherwise.
        QCOMPARE(TFormPrint::PreviewPageSize(96 / 25.4, zoom, landscape), size);
        if (m_form->Image1->logicalDpiX() != 96)
            QSKIP("the screen is not 96 dpi");
        Fill(*m_form, 3);
        m_form->show();
        m_form->ButtonSeiteVor->click();
        if (landscape)
            m_form->BtLandscape->click();
        m_form->SetZoom(zoom);
        QCOMPARE(m_form->Image1->size(), size);
        QCOMPARE(m_form->ShownPage(), 1); // zoom and orientation keep the page
    }

    // At 100 % the top-left pixel is the black page border and a pixel 20 px above the bottom,
    // halfway across, is blank; moving to page 2 must change the picture.
    void previewDrawsShownPage()
    {
        Fill(*m_form, 2);
        m_form->show();
        m_form->SetZoom(100);
        const QImage first = m_form->Image1->grab().toImage();
        m_form->ButtonSeiteVor->click();
        const QImage second = m_form->Image1->grab().toImage();
        QCOMPARE(first.pixelColor(0, 0), QColor(Qt::black)); // page border
        QCOMPARE(first.pixelColor(first.width() / 2, first.height() - 20), QColor(Qt::white));
        QVERIFY(first != second);
    }

    void placement()
    {
        // Clearing the stored print placement makes the form place itself as on a first start.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "Nimbra").remove("Print");
        Fill(*m_form, 1);
        m_form->SetZoom(120);
        // With ShowPreview true, FinishOutput shows the window, which gives the first-start
        // placement to check.
        m_form->FinishOutput();
        QVERIFY(QTest::qWaitForWindowExposed(m_form));
        // First start: the whole page width, most of the screen's height, centred.
        const QRect screen = m_form->screen()->availableGeometry();
        const QRect frame = m_form->frameGeometry();
        QVERIFY2(m_form->ScrollBox1->viewport()->width() >= m_form->Image1->width(),
                 qPrintable(QString("%1 < %2").arg(m_form->ScrollBox1->viewport()->width()).arg(m_form->Image1->width())));
        QVERIFY2(frame.height() >= screen.height() * 3 / 4, qPrintable(QString::number(frame.height())));
        QVERIFY(frame.top() >= screen.top() && frame.bottom() <= screen.bottom());
        // Up to 2 px off centre are allowed in total.
        QVERIFY((frame.center() - screen.center()).manhattanLength() <= 2);
        // Afterwards the stored placement counts.
        // Wider than the toolbar needs with or without the e-mail button.
        m_form->setGeometry(QRect(screen.topLeft() + QPoint(20, 30), QSize(1000, 300)));
        const QRect placed = m_form->geometry();
        // Closing succeeds because nothing is printing; a new form afterwards opens at exactly the
        // placed geometry.
        QVERIFY(m_form->close());
        TFormPrint again(PrintVariant::Quillo);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.geometry(), placed);
    }

    // Each copy is a job of its own, so jobs equals copies, and a copy count below 1 still prints
    // once; the shown page is index 1, hence "Seite 2".
    void printJobs_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<int>("copies");
        QTest::addColumn<QStringList>("sheets"); // the texts of one job's sheets
        QTest::addColumn<int>("jobs");
        QTest::newRow("all pages, 3 copies") << true << 3 << QStringList{"Seite 1", "Seite 2", "Seite 3"} << 3;
        QTest::newRow("shown page, 2 copies") << false << 2 << QStringList{"Seite 2"} << 2;
        QTest::newRow("copies below 1 print one") << true << 0 << QStringList{"Seite 1", "Seite 2", "Seite 3"} << 1;
    }
    void printJobs()
    {
        QFETCH(bool, all);
        QFETCH(QStringList, sheets);
        QFETCH(int, jobs);
        Fill(*m_form, 3);
        // The TI line gives the output its title, which every job must carry as its name.
        m_form->AddLine("TIMonatsliste");
        m_form->show();
        m_form->ButtonSeiteVor->click();
        QFETCH(int, copies);
        QVERIFY(m_form->PrintPages(all, copies));
        QCOMPARE(m_backend->Jobs.size(), jobs);
        for (int j = 0; j < jobs; ++j) {
            const RecordingPrintBackend::Job &job = m_backend->Jobs.at(j);
            // Copies are numbered from 1 in job order, each job ended and holding one sheet per
            // printed page with that page's text.
            QCOMPARE(job.CopyNumber, j + 1);
            QCOMPARE(job.Name, QString("Monatsliste"));
            QVERIFY(job.Ended);
            QCOMPARE(job.Sheets.size(), sheets.size());
            for (int s = 0; s < sheets.size(); ++s)
                QCOMPARE(m_backend->SheetTexts(j, s), QStringList{sheets.at(s)});
        }
        // Printing leaves the shown page where it was and ends with Printing() false.
        QCOMPARE(m_form->ShownPage(), 1);
        QVERIFY(!m_form->Printing());
    }

    void abortEndsTheRunningJob()
    {
        Fill(*m_form, 4);
        m_form->show();
        m_form->ButtonSeiteVor->click();
        bool checked = false;
        // The backend calls this for each text it receives; it acts only once, when job 0 draws
        // "Seite 2".
        m_backend->OnText = [&](int job, const QString &text) {
            if (job != 0 || text != QLatin1String("Seite 2"))
                return;
            // While the job prints only "Abbruch" works, and the window stays open.
            QVERIFY(m_form->BtAbbruch->isVisible());
            QVERIFY(!m_form->BtDruckAlle->isVisible());
            for (QWidget *w : std::initializer_list<QWidget *>{m_form->ButtonSeiteVor, m_form->ButtonSeitezur,
                                                               m_form->btZoom100, m_form->EditKopien,
                                                               m_form->BtLoad, m_form->Btclose})
                QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
            // Closing is refused and Return in the copies field does not close the window while a
            // job runs.
            QVERIFY(!m_form->close());
            QTest::keyClick(m_form->EditKopien, Qt::Key_Return);
            QVERIFY(m_form->isVisible());
            // The abort click is queued, so it runs from the event loop after this callback
            // returns and not inside it.
            QMetaObject::invokeMethod(m_form->BtAbbruch, "click", Qt::QueuedConnection);
            checked = true;
        };
        m_form->PrintPages(true, 3);
        QVERIFY(checked);
        // Of 3 copies only the first job starts, and it ends after its second sheet.
        QCOMPARE(m_backend->Jobs.size(), 1);
        const RecordingPrintBackend::Job &job = m_backend->Jobs.first();
        QVERIFY(job.Ended);
        QCOMPARE(job.Sheets.size(), 2); // no blank sheet after the abort
        QCOMPARE(m_backend->SheetTexts(0, 1), QStringList{"Seite 2"});
        QCOMPARE(m_form->ShownPage(), 1);
        // After the abort the controls are back and the shown page is unchanged.
        QVERIFY(!m_form->BtAbbruch->isVisible());
        QVERIFY(m_form->BtDruckAlle->isEnabled());
        QVERIFY(m_form->ButtonSeiteVor->isEnabled());
    }

    // The abort comes as the first copy draws its last page: "Seite 3" for all pages, "Seite 2"
    // for the shown page.
    void abortOnTheLastPageStartsNoFurtherJob_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("lastText");
        QTest::newRow("all pages") << true << "Seite 3";
        QTest::newRow("shown page") << false << "Seite 2";
    }
    void abortOnTheLastPageStartsNoFurtherJob()
    {
        QFETCH(bool, all);
        QFETCH(QString, lastText);
        Fill(*m_form, 3);
        m_form->show();
        m_form->ButtonSeiteVor->click();
        m_backend->OnText = [&](int job, const QString &text) {
            if (job == 0 && text == lastText)
                QMetaObject::invokeMethod(m_form->BtAbbruch, "click", Qt::QueuedConnection);
        };
        m_form->PrintPages(all, 3);
        // The second copy would be a blank sheet.
        QCOMPARE(m_backend->Jobs.size(), 1);
        // The running job keeps all its sheets, 3 or 1, and no second copy starts.
        QCOMPARE(m_backend->Jobs.first().Sheets.size(), all ? 3 : 1);
    }

    void printErrorIsShownAndControlsCome_back()
    {
        Fill(*m_form, 2);
        m_form->show();
        // With FailStart set the backend fails to start a job, giving this text as the error.
        m_backend->FailStart = "Es ist kein Drucker eingerichtet.";
        // The failure makes PrintPages return false, shows the error once, and leaves the form
        // idle with its controls enabled and closable.
        QVERIFY(!m_form->PrintPages(true, 2));
        QCOMPARE(m_messages->texts(), QStringList{"Es ist kein Drucker eingerichtet."});
        QVERIFY(!m_form->Running());
        QVERIFY(m_form->BtDruckAlle->isEnabled());
        QVERIFY(m_form->close());
    }

    // Enter on the window, Return in the copies field and the close button must all close the same
    // way.
    void closingHidesAndClearsBusy_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("Enter on the window") << 0;
        QTest::newRow("Enter in the copies field") << 1;
        QTest::newRow("close button") << 2;
    }
    void closingHidesAndClearsBusy()
    {
        Fill(*m_form, 2);
        m_form->Busy = true;
        m_form->PrinterIndex = 0;
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form));
        QFETCH(int, how);
        switch (how) {
        case 0: QTest::keyClick(m_form, Qt::Key_Enter); break;
        case 1: QTest::keyClick(m_form->EditKopien, Qt::Key_Return); break;
        default: m_form->Btclose->click(); break;
        }
        // Each way hides the window, clears Busy and sets PrinterIndex back to -1 while the
        // two-page output stays.
        QVERIFY(!m_form->isVisible());
        QVERIFY(!m_form->Busy);
        QCOMPARE(m_form->PrinterIndex, -1);
        QCOMPARE(m_form->Output().LastPage(), 1); // the output stays until the next one
    }

    void finishOutputDirectPrint()
    {
        // PrinterIndex 1 selects the second installed printer, Tinte.
        m_backend->Printers = {"Laser", "Tinte"};
        Fill(*m_form, 2);
        m_form->SetCopies(2);
        m_form->Busy = true;
        m_form->PrinterIndex = 1;
        ShowPreview = false;
        // With ShowPreview false FinishOutput prints at once without showing the window: two
        // copies make two jobs of two sheets each on Tinte, and Busy and PrinterIndex are reset
        // afterwards.
        m_form->FinishOutput();
        QVERIFY(!m_form->isVisible());
        QCOMPARE(m_backend->Jobs.size(), 2);
        QCOMPARE(m_backend->Jobs.at(1).Settings.PrinterName, QString("Tinte"));
        QCOMPARE(m_backend->Jobs.at(1).Sheets.size(), 2);
        QVERIFY(!m_form->Busy);
        QCOMPARE(m_form->PrinterIndex, -1);
    }

    void finishOutputPreview()
    {
        Fill(*m_form, 3);
        // ORL asks for landscape, which the preview takes over as the checked orientation button.
        m_form->AddLine("ORL");
        m_form->Busy = true;
        // With ShowPreview true FinishOutput shows page 1 of 3 and prints nothing; Busy stays set
        // while the window is open.
        m_form->FinishOutput();
        QVERIFY(m_form->isVisible());
        QVERIFY(m_form->Busy);
        QVERIFY(m_form->BtLandscape->isChecked());
        QCOMPARE(m_form->EditSeite->text(), QString("1/3"));
        QVERIFY(m_backend->Jobs.isEmpty());
    }

    void printerSetupFileIsApplied()
    {
        m_backend->Printers = {"Laser", "Tinte"};
        // The file is written as LISTE.CFG and named liste.cfg below, so finding it depends on
        // ignoring case.
        const QString cfg = m_dir.filePath("LISTE.CFG");
        PrinterSettings saved;
        saved.PrinterName = "Tinte";
        saved.PaperSize = "A5";
        QVERIFY(PrinterSetupFile::Write(cfg, saved));
        Fill(*m_form, 1);
        m_form->PrinterSetupFile = m_dir.filePath("liste.cfg"); // found without regard to case
        m_form->PrintPages(true, 1);
        // The job uses exactly the settings read from that file.
        QCOMPARE(m_backend->Jobs.first().Settings, saved);
    }

    // A set-up applies when its printer is installed, when it names an output file, or when no
    // printer is named; an unknown printer gives "Drucker nicht gefunden: " with the name.
    void printerSetupFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pdf");
        QTest::addColumn<bool>("applied");
        QTest::newRow("installed printer") << "Laser" << "" << true;
        QTest::newRow("printer not installed") << "Fehlt" << "" << false;
        QTest::newRow("PDF file") << "" << "/tmp/a.pdf" << true;
        QTest::newRow("default printer") << "" << "" << true;
    }
    void printerSetupFile()
    {
        const QString cfg = m_dir.filePath("PrinterSetup.cfg");
        PrinterSettings saved;
        QFETCH(QString, name);
        QFETCH(QString, pdf);
        QFETCH(bool, applied);
        saved.PrinterName = name;
        saved.OutputFile = pdf;
        saved.Resolution = 600;
        saved.Duplex = 1;
        saved.ColorMode = 0;
        // Write and Read must round-trip every field set here.
        QVERIFY(PrinterSetupFile::Write(cfg, saved));
        const Result<PrinterSettings> read = PrinterSetupFile::Read(cfg);
        QVERIFY(read);
        QCOMPARE(*read, saved);
        const Result<PrinterSettings> applicable = PrinterSetupFile::Applicable(cfg, {"Laser", "Tinte"});
        QCOMPARE(bool(applicable), applied);
        if (!applied)
            QCOMPARE(applicable.error(), QString("Drucker nicht gefunden: Fehlt"));
        // A set-up file that does not exist is not applicable, and its error ends with the file's
        // path.
        const Result<PrinterSettings> missing = PrinterSetupFile::Applicable(m_dir.filePath("fehlt.cfg"), {"Laser"});
        QVERIFY(!missing);
        QVERIFY(missing.error().endsWith("fehlt.cfg"));
        // The form keeps its printer when the set-up does not apply.
        m_backend->Printers = {"Laser", "Tinte"};
        Fill(*m_form, 1);
        m_form->Printer.PrinterName = "Tinte";
        m_form->PrinterSetupFile = cfg;
        QVERIFY(m_form->PrintPages(false, 1));
        QCOMPARE(m_backend->Jobs.first().Settings.PrinterName, applied ? saved.PrinterName : QString("Tinte"));
    }

    // The first copy keeps the name; later ones get _n before the last suffix of the file name
    // only, so a dot in a folder is ignored and liste.x.pdf becomes liste.x_2.pdf.
    void pdfFileForCopy_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("copy");
        QTest::addColumn<QString>("result");
        QTest::newRow("first copy") << "/tmp/a/liste.pdf" << 1 << "/tmp/a/liste.pdf";
        QTest::newRow("second copy") << "/tmp/a/liste.pdf" << 2 << "/tmp/a/liste_2.pdf";
        QTest::newRow("dotted folder") << "/tmp/a.b/liste" << 3 << "/tmp/a.b/liste_3";
        QTest::newRow("relative") << "liste.x.pdf" << 2 << "liste.x_2.pdf";
    }
    void pdfFileForCopy()
    {
        QFETCH(QString, file);
        QFETCH(int, copy);
        QFETCH(QString, result);
        QCOMPARE(QtPrintBackend::PdfFileForCopy(file, copy), result);
    }

    void printFileRoundTrip_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("pages");
        // Header and footer hold characters outside ASCII, plus a title and landscape, over three
        // pages each ended by PG.
        QStringList explicitPages{"H+", "TL050Kopf ä€", "NL", "H-", "F+", "TL050Fuß", "F-", "TIohne Titel", "ORL"};
        for (int p = 1; p <= 3; ++p)
            explicitPages << QString("TL080Seite %1").arg(p) << "NL" << "PG";
        QTest::newRow("three pages") << explicitPages << 3;
        QStringList automatic;
        for (int n = 1; n <= 130; ++n)
            automatic << QString("TL080Zeile %1").arg(n) << "NL";
        automatic << "PG";
        // 260 lines break on their own into 3 pages, and the final PG adds none.
        QTest::newRow("automatic breaks") << automatic << 3;
        // An empty output still has one page.
        QTest::newRow("empty output") << QStringList{} << 1;
    }
    void printFileRoundTrip()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, pages);
        m_form->ResetOutput();
        for (const QString &l : lines)
            m_form->AddLine(l);
        QCOMPARE(m_form->Output().LastPage() + 1, pages);
        const QString first = m_dir.filePath("first.pmt");
        const QString second = m_dir.filePath("second.pmt");
        QVERIFY(m_form->SavePrintFile(first));

        // A new form loads the file; the Quillo variant shows the window on loading.
        TFormPrint loaded(PrintVariant::Quillo);
        loaded.SetDialogs(m_dialogs);
        QVERIFY(loaded.LoadPrintFile(first));
        QVERIFY(loaded.isVisible());
        QCOMPARE(loaded.Output().LastPage() + 1, pages);
        // Every page must come back line for line.
        for (int p = 0; p < pages; ++p)
            QCOMPARE(loaded.Output().PageLines(p), m_form->Output().PageLines(p));
        QCOMPARE(loaded.windowTitle(), QString("AUSGABE")); // no title and
        QVERIFY(loaded.BtPortrait->isChecked());           // no orientation in the file
        QVERIFY(loaded.SavePrintFile(second));
        const QByteArray bytes = ReadAll(first);
        QCOMPARE(ReadAll(second), bytes);
        // The saved file ends each page with PG and CR LF, begins with the header, and has no LF
        // without a CR before it.
        QCOMPARE(bytes.count("PG\r\n"), pages);
        QVERIFY(bytes.startsWith("H+\r\n"));
        QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
        QVERIFY(m_messages->texts().isEmpty());
        if (pages == 3 && lines.first() == "H+") {
            // ä, € and ß are written as single Cp1252 bytes, and an empty S+ S- block stands
            // between header and footer though none was added.
            QVERIFY(bytes.startsWith("H+\r\nTL050Kopf \xe4\x80\r\nNL\r\nH-\r\nS+\r\nS-\r\nF+\r\nTL050Fu\xdf\r\nF-\r\n"));
        }
    }

    // A long file shows its first page at once and reads the rest in the background;
    // a page further on is read when it is asked for.
    void longFileReadsOnInTheBackground()
    {
        const QString file = m_dir.filePath("lang.pmt");
        TPrintOutput out;
        for (int n = 0; n < 20000; ++n) {
            out.AddLine(QStringLiteral("TL080Zeile %1").arg(n));
            out.AddLine("NL");
        }
        QVERIFY(PrintFile::Save(out, file));
        const int pages = out.LastPage() + 1;
        QVERIFY(m_form->LoadPrintFile(file));
        const QString shown = m_form->EditSeite->text();
        // Right after loading the field shows page 1 with the ellipsis and a count short of the
        // final one.
        QVERIFY2(shown.startsWith("1/") && shown.endsWith("…") && shown != QString("1/%1…").arg(pages), qPrintable(shown));
        QVERIFY(m_form->ButtonSeiteVor->isEnabled());
        QTest::mouseClick(m_form->ButtonSeiteVor, Qt::LeftButton);
        // The next page shows at once; QTRY_COMPARE then waits until background reading has
        // settled the count.
        QVERIFY(m_form->EditSeite->text().startsWith("2/"));
        QTRY_COMPARE(m_form->EditSeite->text(), QString("2/%1").arg(pages));
        QCOMPARE(m_form->Output().LastPage() + 1, pages);
    }

    // A missing file gives one message naming its path; the window is shown with a new, empty
    // output whose only page holds just the page-start lines.
    void loadErrors()
    {
        Fill(*m_form, 3);
        const QString missing = m_dir.filePath("fehlt.pmt");
        QVERIFY(!m_form->LoadPrintFile(missing));
        QCOMPARE(m_messages->texts(), QStringList{"Datei nicht gefunden: " + missing});
        QVERIFY(m_form->isVisible());
        QCOMPARE(m_form->EditSeite->text(), QString("1/1"));
        QCOMPARE(m_form->Output().PageLines(0), QStringList({"TD    ", "ZE010   Arial"})); // a new output
    }

    // Saving into a folder that does not exist fails with one message ending in the target path.
    void saveError()
    {
        Fill(*m_form, 1);
        const QString target = m_dir.filePath("keinordner/x.pmt");
        QVERIFY(!m_form->SavePrintFile(target));
        QCOMPARE(m_messages->texts().size(), 1);
        QVERIFY(m_messages->texts().first().endsWith(target));
    }

    // Both buttons take FileName from the scripted dialogs: the two saved pages come back after
    // the reset, the second ending in NL.
    void saveAndLoadButtons()
    {
        Fill(*m_form, 2);
        m_dialogs->FileName = m_dir.filePath("knopf.pmt");
        m_form->BtSave->click();
        m_form->ResetOutput();
        m_form->BtLoad->click();
        QCOMPARE(m_form->Output().LastPage(), 1);
        QCOMPARE(m_form->Output().PageLines(1).last(), QString("NL"));
    }

    // EMAM gives the mode and EMDA the recipient: mode 1 shows the window and reports a bad
    // address, mode 2 reports it without showing, mode 3 sends with mode 3, and mode 4 from a
    // loaded file sends with mode 2.
    void email_data()
    {
        QTest::addColumn<QStringList>("mailLines");
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<bool>("preview");   // the window is shown by FinishOutput
        QTest::addColumn<QString>("error");  // shown by FinishOutput or the button
        QTest::addColumn<int>("sentMode");   // -1: nothing sent
        QTest::newRow("mode 1, bad recipient") << QStringList{"EMAM1", "EMDAkeine-adresse"} << false << true
                                               << "Keine gültige Email-Adresse (keine-adresse)" << -1;
        QTest::newRow("mode 2, bad recipient") << QStringList{"EMAM2", "EMDA"} << false << false
                                               << "Keine gültige Email-Adresse ()" << -1;
        QTest::newRow("mode 3 sends at once") << QStringList{"EMAM3", "EMDAa@b.de"} << false << false << "" << 3;
        QTest::newRow("mode 4 from a file shows the mail") << QStringList{"EMAM4", "EMDAa@b.de"} << true << false
                                                           << "" << 2;
    }
    void email()
    {
        QFETCH(QStringList, mailLines);
        QFETCH(int, sentMode);
        QFETCH(bool, fromFile);
        QFETCH(bool, preview);
        QFETCH(QString, error);
        QList<MailRequest> sent;
        // Mail requests are collected here, and nothing goes out.
        m_form->MailAction = [&](const MailRequest &r) { sent << r; };
        Fill(*m_form, 2);
        for (const QString &l : mailLines)
            m_form->AddLine(l);
        m_form->Busy = true;
        // From a file the output is saved, loaded and sent with the window hidden; otherwise
        // FinishOutput decides, and the e-mail button sends when the window is shown.
        if (fromFile) {
            const QString file = m_dir.filePath("mail.pmt");
            QVERIFY(m_form->SavePrintFile(file));
            QVERIFY(m_form->LoadPrintFile(file));
            m_form->hide();
            m_form->EmailOutput();
        } else {
            m_form->FinishOutput();
            QCOMPARE(m_form->isVisible(), preview);
            if (m_form->isVisible()) {
                QVERIFY(m_form->BtEmail->isVisible());
                QVERIFY(m_form->Busy);
                m_form->BtEmail->click();
            } else {
                QVERIFY(!m_form->Busy); // nothing shown: the output has ended
            }
        }
        QCOMPARE(m_messages->texts(), error.isEmpty() ? QStringList() : QStringList{error});
        QCOMPARE(sent.size(), sentMode < 0 ? 0 : 1);
        // E-mail never starts a print job.
        QVERIFY(m_backend->Jobs.isEmpty());
        if (sentMode < 0)
            return;
        QCOMPARE(sent.first().Mode, sentMode);
        QCOMPARE(sent.first().To, QString("a@b.de"));
        const QString text = sent.first().Lines.join('\n');
        // The mail text holds the pages in order, and mail-text mode is off again afterwards.
        QVERIFY(text.indexOf("Seite 1") >= 0);
        QVERIFY(text.indexOf("Seite 2") > text.indexOf("Seite 1"));
        QVERIFY(!m_form->Output().MailTextMode());
    }

    void tabwickVariant()
    {
        TFormPrint form(PrintVariant::Tabwick);
        form.SetDialogs(m_dialogs);
        form.ResetOutput();
        form.AddLine("TL050Tabelle");
        form.Busy = true;
        // The Tabwick variant shows its preview without an e-mail button.
        form.FinishOutput();
        QVERIFY(form.isVisible());
        QVERIFY(!form.BtEmail->isVisible());
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        // Escape hides it yet leaves Busy set.
        QVERIFY(form.Busy); // its closing resets only the printer
        // Its load does not show the window.
        const QString file = m_dir.filePath("t.prn");
        QVERIFY(form.SavePrintFile(file));
        QVERIFY(form.LoadPrintFile(file));
        QVERIFY(!form.isVisible());
        // Tabwick files use the .prn filter.
        QCOMPARE(PrintFile::Filter(PrintVariant::Tabwick), QString("Druckdateien (*.prn);;Alle Dateien (*.*)"));
    }
};

// One screen large enough for a whole page at 120 %, whatever the machine offers.
int main(int argc, char *argv[])
{
    // The temporary folder holds the screen configuration for all of main.
    QTemporaryDir config;
    const QString screens = config.filePath("screens.json");
    QFile json(screens);
    // One 1280 x 1024 screen at 96 dpi with device pixel ratio 1; failing to write the file ends
    // with 1 before any test runs.
    if (!json.open(QIODevice::WriteOnly)
        || json.write(R"({"screens": [{"name": "Test", "x": 0, "y": 0, "width": 1280, "height": 1024,
                          "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") < 0)
        return 1;
    json.close();
    // With no platform set the offscreen one is assumed; only an offscreen platform is given the
    // screen file, through configfile.
    if (qEnvironmentVariable("QT_QPA_PLATFORM", "offscreen").startsWith("offscreen"))
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens));
    QApplication app(argc, argv);
    TestPrintForm test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_printform.moc"
