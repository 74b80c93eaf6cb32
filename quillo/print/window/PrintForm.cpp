/*
 * Runs the print preview window used by both programs. It keeps a TPrintOutput in step with the
 * toolbar, paints the shown page into a white box inside a scroll area, and sends pages to
 * whichever PrintBackend is installed. Printing and building the e-mail text are runs that process
 * events between pages. During a run SetRunning disables everything except "Abbruch",
 * AbortRequested is polled between sheets, and a RunGuard restores the shown page, cursor and
 * controls however the run ends. Long print files are read in slices by a zero-interval timer
 * while the window stays usable.
 */
#include "quillo/print/window/PrintForm.h"

#include "quillo/print/window/MailForm.h"
#include "quillo/print/PrintFile.h"
#include "quillo/print/PrintLogging.h"
#include "quillo/print/window/PrinterSetupFile.h"
#include "platform/MessageService.h"
#include "shared/Funcs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPageSize>
#include <QPainter>
#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStackedLayout>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

// FinishOutput reads this flag: true shows the window with the preview, false prints every page at
// once without showing it.
bool ShowPreview = true;

namespace {

// Dialogs uses these whenever SetDialogs has not set other dialogs or has set nullptr.
QtPrintFormDialogs g_qtDialogs;

// Restores the cursor and the window's controls however a run ends.
class RunGuard
{
public:
    explicit RunGuard(std::function<void()> done) : m_done(std::move(done)) {}
    ~RunGuard() { m_done(); }
    RunGuard(const RunGuard &) = delete;
    RunGuard &operator=(const RunGuard &) = delete;

private:
    std::function<void()> m_done;
};

} // namespace

// The paint box the page is drawn on.
class PreviewBox : public QWidget
{
public:
    // The box is created without a parent; setWidget on the scroll area takes it over. The white
    // window colour with auto-fill gives the page its paper background before PaintPreview draws.
    explicit PreviewBox(TFormPrint *form) : QWidget(nullptr), m_form(form)
    {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::white);
        setPalette(pal);
    }

protected:
    // All drawing is left to the form, which owns the output and the shown page.
    void paintEvent(QPaintEvent *) override { m_form->PaintPreview(this); }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            // A left click centres that point of the page in the scroll area.
            m_form->Image1MouseDown(event->position().toPoint());
        } else if (event->button() == Qt::RightButton && m_form->Variant() == PrintVariant::Tabwick) {
            // The table tool's page menu; its items have no action.
            QMenu menu(this);
            menu.addAction(QStringLiteral("Druckbild speichern"));
            menu.addAction(QStringLiteral("Druckbild laden"));
            menu.exec(event->globalPosition().toPoint());
        }
    }

private:
    TFormPrint *m_form;
};

// ---- dialogs

bool QtPrintFormDialogs::InputQuery(QWidget *parent, const QString &caption, const QString &prompt, QString *value)
{
    // value goes in as the proposed text and is replaced only when the user confirms; on cancel it
    // keeps its old content and the function returns false.
    bool ok = false;
    const QString answer = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, *value, &ok);
    if (ok)
        *value = answer;
    return ok;
}

QString QtPrintFormDialogs::SaveFileName(QWidget *parent, const QString &filter, const QString &suffix)
{
    QFileDialog dialog(parent, QString(), QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    // Returns empty text when the dialog is cancelled or no file is chosen; the dialog adds the
    // default suffix to a name typed without one.
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                 : QString();
}

QString QtPrintFormDialogs::OpenFileName(QWidget *parent, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

bool QtPrintFormDialogs::PrinterSetup(QWidget *parent, PrinterSettings *settings)
{
    // The printer is seeded from the settings so the dialog opens on the current choice. A PDF
    // file wins over a printer name, and an empty name leaves Qt's default printer.
    QPrinter printer(QPrinter::HighResolution);
    if (!settings->OutputFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(settings->OutputFile);
    } else if (!settings->PrinterName.isEmpty()) {
        printer.setPrinterName(settings->PrinterName);
    }
    if (!settings->PaperSize.isEmpty()) {
        // The stored key is looked up case-insensitively among all Qt page sizes; an unknown key
        // leaves the printer's own page size.
        for (int id = 0; id <= int(QPageSize::LastPageSize); ++id) {
            if (QPageSize::key(QPageSize::PageSizeId(id)).compare(settings->PaperSize, Qt::CaseInsensitive) == 0)
                printer.setPageSize(QPageSize(QPageSize::PageSizeId(id)));
        }
    } else {
        printer.setPageSize(QPageSize(QPageSize::A4));
    }
    printer.setDuplex(QPrinter::DuplexMode(settings->Duplex));
    if (settings->ColorMode >= 0)
        printer.setColorMode(QPrinter::ColorMode(settings->ColorMode));
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Drucker Setup"));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    if (auto *buttons = dialog.findChild<QDialogButtonBox *>())
        if (QPushButton *ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText(SetupAcceptText);
    // On cancel the settings are left exactly as they were.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // PDF output clears the printer name and a printer clears the file, so the two never both hold
    // a value. The dialog does not touch Resolution, which keeps its value.
    const bool pdf = printer.outputFormat() == QPrinter::PdfFormat;
    settings->PrinterName = pdf ? QString() : printer.printerName();
    settings->OutputFile = pdf ? printer.outputFileName() : QString();
    settings->PaperSize = QPageSize::key(printer.pageLayout().pageSize().id());
    settings->Duplex = int(printer.duplex());
    settings->ColorMode = int(printer.colorMode());
    return true;
}

// ---- form

TFormPrint::TFormPrint(PrintVariant variant, QWidget *parent)
    : QWidget(parent, Qt::Window), m_output(variant)
{
    setObjectName(QStringLiteral("FormPrint"));
    setWindowTitle(QStringLiteral("Ausgabe"));
    // The widgets are built first because everything below reads or writes them.
    BuildWidgets();
    // Only the main program's variant gets a mail action, which opens the mail assistant with the
    // request's fields. In the table tool MailAction stays empty, so EmailOutput refuses.
    if (variant == PrintVariant::Quillo)
        MailAction = [this](const MailRequest &r) { ShowMailAssistant(r.Mode, r.Sender, r.To, r.Subject, r.Lines, this); };
    m_output.Zoom = 80;
    m_output.Printing = false;
    AbortRequested = false;
    PrinterIndex = -1;
    // Starts with default PrinterSettings and the default printer.
    SelectPrinter(-1);
    ApplyZoom();
    m_shownPage = 0;
    UpdatePageDisplay();
}

TFormPrint::~TFormPrint() = default;

void TFormPrint::BuildWidgets()
{
    // Makes an auto-raised toolbar button. SP_CustomBase marks a button without a standard icon,
    // and such a button shows its text instead.
    auto tool = [this](const char *name, const QString &hint, const QString &text, QStyle::StandardPixmap icon) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        b->setText(text);
        if (icon != QStyle::SP_CustomBase) {
            b->setIcon(style()->standardIcon(icon));
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
        b->setAutoRaise(true);
        return b;
    };
    const auto none = QStyle::SP_CustomBase;

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setFixedHeight(29);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(2);

    Btclose = tool("Btclose", QStringLiteral("Fenster schließen"), QStringLiteral("Schließen"), QStyle::SP_DialogCloseButton);
    ButtonSeitezur = tool("ButtonSeitezur", QStringLiteral("Seite zurück"), QStringLiteral("<"), QStyle::SP_ArrowLeft);
    EditSeite = new QLineEdit(this);
    EditSeite->setObjectName(QStringLiteral("EditSeite"));
    EditSeite->setToolTip(QStringLiteral("Aktuelle Seite, Click für Seitenwahl"));
    EditSeite->setReadOnly(true);
    EditSeite->setAlignment(Qt::AlignCenter);
    EditSeite->setFixedWidth(70);
    ButtonSeiteVor = tool("ButtonSeiteVor", QStringLiteral("Seite vor"), QStringLiteral(">"), QStyle::SP_ArrowRight);
    BtZoom60 = tool("BtZoom60", QStringLiteral("Verkleinern 60%"), QStringLiteral("60%"), none);
    btZoom80 = tool("btZoom80", QStringLiteral("Verkleinern 80%"), QStringLiteral("80%"), none);
    btZoom100 = tool("btZoom100", QStringLiteral("Normale Größe"), QStringLiteral("100%"), none);
    btzoom120 = tool("btzoom120", QStringLiteral("Vergrößern 120%"), QStringLiteral("120%"), none);
    BtPortrait = tool("BtPortrait", QStringLiteral("Hochformat"), QStringLiteral("Hoch"), none);
    BtLandscape = tool("BtLandscape", QStringLiteral("Querformat"), QStringLiteral("Quer"), none);
    ButtonPrint = tool("ButtonPrint", QStringLiteral("Diese Seite drucken"), QStringLiteral("Seite drucken"), none);
    BtDruckAlle = tool("BtDruckAlle", QStringLiteral("Alle Seiten drucken"), QStringLiteral("Alle drucken"), none);
    BtAbbruch = new QPushButton(QStringLiteral("Abbruch"), this);
    BtAbbruch->setObjectName(QStringLiteral("BtAbbruch"));
    BtSetup = tool("BtSetup", QStringLiteral("Drucker Setup"), QStringLiteral("Setup"), none);
    LabelKopien = new QLabel(QStringLiteral("Kopien"), this);
    LabelKopien->setObjectName(QStringLiteral("Label1"));
    EditKopien = new QSpinBox(this);
    EditKopien->setObjectName(QStringLiteral("EditKopien"));
    EditKopien->setRange(1, 99);
    EditKopien->setValue(1);
    BtSave = tool("BtSave", QStringLiteral("Ausdruck speichern"), QStringLiteral("Speichern"), QStyle::SP_DialogSaveButton);
    BtLoad = tool("BtLoad", QStringLiteral("Aus Datei laden"), QStringLiteral("Laden"), QStyle::SP_DialogOpenButton);
    BtEmail = tool("BtEmail", QStringLiteral("Report als Email"), QStringLiteral("Email"), none);

    for (QToolButton *b : {BtZoom60, btZoom80, btZoom100, btzoom120, BtPortrait, BtLandscape})
        b->setCheckable(true);
    // Button groups are exclusive by default, so checking one zoom or orientation button unchecks
    // the others; SetZoom and SyncFromOutput rely on this.
    auto *zoomGroup = new QButtonGroup(this);
    for (QToolButton *b : {BtZoom60, btZoom80, btZoom100, btzoom120})
        zoomGroup->addButton(b);
    auto *orientationGroup = new QButtonGroup(this);
    orientationGroup->addButton(BtPortrait);
    orientationGroup->addButton(BtLandscape);
    btZoom80->setChecked(true);
    BtPortrait->setChecked(true);

    // "Abbruch" takes the place of the print buttons while a job prints.
    m_printButtons = new QWidget(this);
    auto *printRow = new QHBoxLayout(m_printButtons);
    printRow->setContentsMargins(0, 0, 0, 0);
    printRow->setSpacing(2);
    printRow->addWidget(ButtonPrint);
    printRow->addWidget(BtDruckAlle);
    auto *printSlot = new QWidget(this);
    // The stacked layout reparents both pages into printSlot; SetRunning finds the stack again
    // through BtAbbruch's parent.
    auto *stack = new QStackedLayout(printSlot);
    stack->addWidget(m_printButtons);
    stack->addWidget(BtAbbruch);
    stack->setCurrentWidget(m_printButtons);

    row->addWidget(Btclose);
    row->addSpacing(6);
    row->addWidget(ButtonSeitezur);
    row->addWidget(EditSeite);
    row->addWidget(ButtonSeiteVor);
    row->addSpacing(6);
    for (QWidget *w : std::initializer_list<QWidget *>{BtZoom60, btZoom80, btZoom100, btzoom120})
        row->addWidget(w);
    row->addSpacing(6);
    row->addWidget(BtPortrait);
    row->addWidget(BtLandscape);
    row->addSpacing(6);
    row->addWidget(printSlot);
    row->addWidget(BtSetup);
    row->addSpacing(6);
    row->addWidget(LabelKopien);
    row->addWidget(EditKopien);
    row->addSpacing(6);
    row->addWidget(BtSave);
    row->addWidget(BtLoad);
    row->addWidget(BtEmail);
    row->addStretch(1);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    ScrollBox1->setWidgetResizable(false);
    Image1 = new PreviewBox(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    ScrollBox1->setWidget(Image1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    column->addWidget(ScrollBox1, 1);

    // FinishOutput shows or hides it by the mail mode; the table tool's form has none.
    BtEmail->setVisible(Variant() == PrintVariant::Quillo);

    connect(Btclose, &QToolButton::clicked, this, &TFormPrint::BtCloseClick);
    connect(ButtonSeitezur, &QToolButton::clicked, this, &TFormPrint::ButtonSeitezurClick);
    connect(ButtonSeiteVor, &QToolButton::clicked, this, &TFormPrint::ButtonSeiteVorClick);
    connect(BtZoom60, &QToolButton::clicked, this, [this] { SetZoom(60); });
    connect(btZoom80, &QToolButton::clicked, this, [this] { SetZoom(80); });
    connect(btZoom100, &QToolButton::clicked, this, [this] { SetZoom(100); });
    connect(btzoom120, &QToolButton::clicked, this, [this] { SetZoom(120); });
    connect(BtPortrait, &QToolButton::clicked, this, &TFormPrint::BtPortraitClick);
    connect(BtLandscape, &QToolButton::clicked, this, &TFormPrint::BtLandscapeClick);
    connect(ButtonPrint, &QToolButton::clicked, this, &TFormPrint::Button_PrintClick);
    connect(BtDruckAlle, &QToolButton::clicked, this, &TFormPrint::BtDruck_AlleClick);
    connect(BtAbbruch, &QPushButton::clicked, this, &TFormPrint::BtAbbruchClick);
    connect(BtSetup, &QToolButton::clicked, this, &TFormPrint::ButtonSetupClick);
    connect(BtSave, &QToolButton::clicked, this, &TFormPrint::BtSaveClick);
    connect(BtLoad, &QToolButton::clicked, this, &TFormPrint::BtLoadClick);
    connect(BtEmail, &QToolButton::clicked, this, &TFormPrint::BtEmailClick);
    connect(EditKopien, &QSpinBox::valueChanged, this, [this](int n) { m_output.SetCopies(n); });
    // With a zero interval, ReadOn runs each time the event loop is idle until it stops the timer
    // itself.
    m_readOn = new QTimer(this);
    m_readOn->setInterval(0);
    connect(m_readOn, &QTimer::timeout, this, &TFormPrint::ReadOn);

    // The window sees keys before its controls.
    installEventFilter(this);
    // Covers the children that exist at this point, which are all the widgets BuildWidgets
    // created.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);

    resize(760, 900);
}

void TFormPrint::SetDialogs(PrintFormDialogs *dialogs)
{
    m_dialogs = dialogs;
}

PrintFormDialogs &TFormPrint::Dialogs()
{
    return m_dialogs ? *m_dialogs : g_qtDialogs;
}

// ---- store with the window in step

void TFormPrint::ResetOutput()
{
    // A fresh output no longer comes from a file, so a later e-mail may again be sent without
    // showing the mail form.
    m_output.ResetOutput();
    m_loadedFromFile = false;
    SyncFromOutput();
}

void TFormPrint::AddLine(const QString &line)
{
    // A line may change the caption, orientation or copies; SyncFromOutput carries that change
    // into the window.
    m_output.AddLine(line);
    SyncFromOutput();
}

void TFormPrint::SetCopies(int n)
{
    m_output.SetCopies(n);
    SyncFromOutput();
}

// A slice at a time, so the window stays responsive while a long file is read.
void TFormPrint::ReadOn()
{
    // Reads one slice; ReadMore returns whether input remains.
    const bool more = m_output.ReadMore(20000);
    SyncFromOutput();
    UpdatePageDisplay();
    if (!more) {
        m_readOn->stop();
        PaintPage(); // late lines may change what the page shows
    }
}

void TFormPrint::SyncFromOutput()
{
    const TPrintOutput::SoFar known(m_output);
    if (windowTitle() != m_output.Caption())
        setWindowTitle(m_output.Caption());
    // State is written back only where it differs. Checking one button of the exclusive group
    // clears the other.
    if (BtLandscape->isChecked() != m_output.Landscape())
        (m_output.Landscape() ? BtLandscape : BtPortrait)->setChecked(true);
    // setValue emits valueChanged, and the connected lambda calls m_output.SetCopies with the same
    // number, so the two stay equal without looping.
    if (EditKopien->value() != m_output.Copies())
        EditKopien->setValue(m_output.Copies());
}

// ---- geometry and paging

QSize TFormPrint::PreviewPageSize(double screenPixelsPerMm, int zoom, bool landscape)
{
    // Scales A4 paper (210 by 297 mm) by screen pixels per mm and zoom, then adds 6 pixels to each
    // side length. Example: 96 dpi is 3.78 px/mm, so at zoom 80 s = 3.024, giving 635 + 6 = 641 by
    // 898 + 6 = 904 in portrait, and 904 by 641 in landscape.
    const double s = screenPixelsPerMm * zoom / 100.0;
    const int shortSide = int(std::nearbyint(s * 210)) + 6;
    const int longSide = int(std::nearbyint(s * 297)) + 6;
    return landscape ? QSize(longSide, shortSide) : QSize(shortSide, longSide);
}

int TFormPrint::PageFromAnswer(const QString &answer, int lastPage)
{
    // Turns a 1-based answer into a 0-based page clamped to 0..lastPage, widened to 64 bits before
    // subtracting. A negative lastPage clamps to page 0. Example: answer "7" with lastPage 4 gives
    // 6, clamped to 4; "0" gives 0.
    const qint64 page = qint64(ValInt(answer)) - 1;
    return int(qBound(qint64(0), page, qint64(qMax(0, lastPage))));
}

void TFormPrint::ApplyZoom()
{
    // The printer scale is fixed at 300 dpi here; PrintPages replaces it with the job's own
    // resolution before drawing.
    m_output.PrinterPixelsPerMm = 300 / 25.4;
    // The screen scale follows the preview's logical DPI, and the box is then sized to the page at
    // the current zoom and orientation.
    m_output.ScreenPixelsPerMm = Image1->logicalDpiX() / 25.4;
    m_output.SetLandscape(BtLandscape->isChecked());
    Image1->setFixedSize(PreviewPageSize(m_output.ScreenPixelsPerMm, m_output.Zoom, BtLandscape->isChecked()));
    Image1->update();
}

// Only schedules a repaint; the page itself is drawn in PaintPreview.
void TFormPrint::PaintPage()
{
    Image1->update();
}

void TFormPrint::PaintPreview(QWidget *box)
{
    QPainter painter(box);
    QPainterCanvas canvas(painter);
    // A paint can arrive during a print run, because runs process events. The output's Printing
    // flag and shown page are therefore saved, switched to the preview's values and put back, so
    // the run continues with its own state.
    const bool printing = m_output.Printing;
    const int shown = m_output.ShownPage;
    m_output.Printing = false;
    m_output.ScreenPixelsPerMm = box->logicalDpiX() / 25.4;
    m_output.ClearPreview(canvas, box->width(), box->height());
    // While the e-mail text is built, drawing would write into it.
    if (!m_output.MailTextMode()) {
        m_output.ShownPage = m_shownPage;
        m_output.RenderPage(m_shownPage, canvas);
    }
    m_output.ShownPage = shown;
    m_output.Printing = printing;
}

void TFormPrint::UpdatePageDisplay()
{
    // A page not read yet is read now; the count shows "…" until the file is read whole.
    m_output.ReadUpToPage(m_shownPage);
    const TPrintOutput::SoFar known(m_output);
    const bool pending = m_output.InputPending();
    const int last = m_output.LastPage();
    // Clamping comes after reading, so stepping past the end lands on the last page there is. For
    // example, m_shownPage 10 with LastPage 9 becomes 9, and the field shows "10/10", with "…"
    // added while input is pending.
    if (m_shownPage < 0)
        m_shownPage = 0;
    if (m_shownPage > last)
        m_shownPage = last;
    EditSeite->setText(QString::number(m_shownPage + 1) + QLatin1Char('/') + QString::number(last + 1)
                       + (pending ? QStringLiteral("…") : QString()));
    ButtonSeitezur->setEnabled(!m_running && m_shownPage > 0);
    // Forward stays enabled at the last known page while input is pending, because the next click
    // reads more.
    ButtonSeiteVor->setEnabled(!m_running && (m_shownPage < last || pending));
}

void TFormPrint::ButtonSeitezurClick()
{
    // The page may reach -1 here; UpdatePageDisplay clamps it before anything is drawn.
    --m_shownPage;
    UpdatePageDisplay();
    PaintPage();
}

void TFormPrint::ButtonSeiteVorClick()
{
    // The page may go past the last page read; UpdatePageDisplay reads up to it first and then
    // clamps.
    ++m_shownPage;
    UpdatePageDisplay();
    PaintPage();
}

void TFormPrint::EditSeiteClick()
{
    // eventFilter calls this on a mouse press in the read-only page field. A cancelled query
    // leaves the page unchanged.
    if (m_running)
        return;
    const int last = m_output.LastPage();
    QString value = QString::number(m_shownPage + 1);
    if (!Dialogs().InputQuery(this, QStringLiteral("Neue Seite wählen"),
                              QStringLiteral("Seite (max ") + QString::number(last + 1) + QLatin1Char(')'), &value))
        return;
    m_shownPage = PageFromAnswer(value, last);
    UpdatePageDisplay();
    PaintPage();
}

void TFormPrint::SetZoom(int zoom)
{
    m_output.Zoom = zoom;
    // Any zoom other than 60, 100 or 120 checks the 80 button while Zoom keeps the value given;
    // for example, SetZoom(90) draws at 90 with 80 highlighted.
    QToolButton *button = zoom == 60 ? BtZoom60 : zoom == 100 ? btZoom100 : zoom == 120 ? btzoom120 : btZoom80;
    button->setChecked(true);
    ApplyZoom();
}

void TFormPrint::BtPortraitClick()
{
    BtPortrait->setChecked(true);
    ApplyZoom();
}

void TFormPrint::BtLandscapeClick()
{
    BtLandscape->setChecked(true);
    ApplyZoom();
}

void TFormPrint::Image1MouseDown(const QPoint &pos)
{
    // Scrolls so the clicked point of the page sits in the middle of the view. The scroll bars
    // clamp values outside their range, so a click near an edge scrolls only as far as possible.
    ScrollBox1->horizontalScrollBar()->setValue(pos.x() - ScrollBox1->width() / 2);
    ScrollBox1->verticalScrollBar()->setValue(pos.y() - ScrollBox1->height() / 2);
}

// ---- printing

void TFormPrint::SelectPrinter(int index)
{
    // Resets every setting, not just the name. A negative or out-of-range index leaves the name
    // empty, which StartJob treats as the default printer.
    Printer = PrinterSettings();
    if (index >= 0) {
        const QStringList names = PrintBackend::Instance().PrinterNames();
        if (index < names.size())
            Printer.PrinterName = names.at(index);
    }
}

void TFormPrint::SetRunning(bool running)
{
    m_running = running;
    // Only "Abbruch" stays usable: a page change would draw into the running job.
    for (QWidget *w : {static_cast<QWidget *>(Btclose), static_cast<QWidget *>(EditSeite),
                       static_cast<QWidget *>(BtZoom60), static_cast<QWidget *>(btZoom80),
                       static_cast<QWidget *>(btZoom100), static_cast<QWidget *>(btzoom120),
                       static_cast<QWidget *>(BtPortrait), static_cast<QWidget *>(BtLandscape),
                       static_cast<QWidget *>(ButtonPrint), static_cast<QWidget *>(BtDruckAlle),
                       static_cast<QWidget *>(BtSetup), static_cast<QWidget *>(EditKopien),
                       static_cast<QWidget *>(BtSave), static_cast<QWidget *>(BtLoad),
                       static_cast<QWidget *>(BtEmail)})
        w->setEnabled(!running);
    // BtAbbruch sits in printSlot's stacked layout, because addWidget reparented it there.
    auto *stack = static_cast<QStackedLayout *>(BtAbbruch->parentWidget()->layout());
    stack->setCurrentWidget(running ? static_cast<QWidget *>(BtAbbruch) : m_printButtons);
    // The override cursor is stacked, so each SetRunning(true) needs a matching SetRunning(false)
    // to restore it one level.
    if (running)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
    UpdatePageDisplay();
}

bool TFormPrint::PrintPages(bool all, int copies)
{
    // processEvents during a run can deliver another print click; the second run is refused
    // instead of nested inside the first.
    if (m_running)
        return false;
    PrintBackend &backend = PrintBackend::Instance();
    // The main program rereads its printer set-up file before every run, so a set-up written
    // meanwhile takes effect without reopening the window.
    if (Variant() == PrintVariant::Quillo)
        ApplyPrinterSetupFile();

    AbortRequested = false;
    if (copies < 1)
        copies = 1;
    // Printing all pages moves m_shownPage through every page; the guard puts the remembered page
    // back and repaints.
    const int remembered = m_shownPage;
    SetRunning(true);
    m_output.Printing = true;
    RunGuard guard([this, remembered] {
        m_output.Printing = false;
        m_shownPage = remembered;
        SetRunning(false);
        PaintPage();
    });

    const bool landscape = BtLandscape->isChecked();
    m_output.SetLandscape(landscape);
    Result<> printed = ResultOk;
    // Each copy is its own job with copy number 1, 2, and so on, so a PDF target gets one file per
    // copy; the loop stops at the first failure.
    for (int copy = 1; copy <= copies && printed; ++copy) {
        // A job starts with a sheet: an abort pressed meanwhile must not start one.
        QCoreApplication::processEvents();
        if (AbortRequested)
            break;
        PrintJobResult started = backend.StartJob(Printer, landscape, m_output.Title(), copy);
        if (!started) {
            printed = ResultError(started.error());
            break;
        }
        PrintJob &job = **started;
        // The layout uses the job's real resolution; for example, a 600 dpi job gives 600 / 25.4 ≈
        // 23.6 pixels per mm.
        m_output.PrinterPixelsPerMm = job.DotsPerInchX() / 25.4;
        if (all) {
            // LastPage is asked on each pass. Page 0 uses the sheet StartJob opened, and each
            // later page opens a new sheet.
            for (int page = 0; page <= m_output.LastPage(); ++page) {
                if (page > 0) {
                    QCoreApplication::processEvents();
                    // Checked before the next sheet starts, so an abort leaves no blank sheet.
                    if (AbortRequested)
                        break;
                    printed = job.NewSheet();
                    if (!printed)
                        break;
                }
                m_shownPage = page;
                m_output.ShownPage = page;
                m_output.RenderPage(page, job.Canvas());
            }
        } else {
            // Printing a single page uses the page shown when the run began.
            m_output.ShownPage = remembered;
            m_output.RenderPage(remembered, job.Canvas());
        }
        // Also after an abort: the pages drawn are printed.
        if (Result<> ended = job.End(); !ended && printed)
            printed = ended;
    }
    m_output.ShownPage = remembered;
    // Only the first error is kept; it is logged and shown before the guard restores the window.
    if (!printed) {
        qCWarning(lcPrint) << "printing failed:" << printed.error();
        MessageService::instance().showError(printed.error());
        return false;
    }
    return true;
}

void TFormPrint::ApplyPrinterSetupFile()
{
    // Without a set-up file name, Printer keeps its current settings. A set-up that cannot be
    // applied is only logged and leaves them unchanged too.
    if (PrinterSetupFile.isEmpty())
        return;
    const Result<PrinterSettings> saved =
        PrinterSetupFile::Applicable(PrinterSetupFile, PrintBackend::Instance().PrinterNames());
    if (saved)
        Printer = *saved;
    else
        qCInfo(lcPrint) << "printer set-up not applied:" << PrinterSetupFile << saved.error();
}

void TFormPrint::Button_PrintClick()
{
    // Both print buttons take the copy count from the spin box; PrintPages raises values below 1
    // to 1.
    PrintPages(false, EditKopien->value());
}

void TFormPrint::BtDruck_AlleClick()
{
    PrintPages(true, EditKopien->value());
}

void TFormPrint::BtAbbruchClick()
{
    // Only sets the flag; the running loop checks it after processing events, between copies,
    // sheets or pages.
    AbortRequested = true;
}

void TFormPrint::ButtonSetupClick()
{
    if (m_running)
        return;
    // The set-up file is applied first, so the dialog opens on it. An accepted choice stays in
    // Printer, but the next run for this variant applies the file again first.
    if (Variant() == PrintVariant::Quillo)
        ApplyPrinterSetupFile();
    Dialogs().PrinterSetup(this, &Printer);
    ApplyZoom();
}

void TFormPrint::BtCloseClick()
{
    close();
}

// ---- output completion, print files, e-mail

void TFormPrint::FinishOutput()
{
    // Mail needs both the main program's variant and a MailAction; the e-mail button shows only
    // when the output's mail mode is above 0.
    const bool mail = Variant() == PrintVariant::Quillo && bool(MailAction);
    if (Variant() == PrintVariant::Quillo)
        BtEmail->setVisible(mail && m_output.MailMode() > 0);
    // Mail modes 2 and above build and hand over the mail text without showing the preview;
    // EmailOutput passes the mode on to the mail action.
    if (mail && m_output.MailMode() >= 2) {
        EmailOutput();
        // Nothing is shown, so nothing else would end the output.
        Busy = false;
        return;
    }
    // The printer chosen for this output through PrinterIndex is selected before the preview or
    // printing.
    SelectPrinter(PrinterIndex);
    if (ShowPreview) {
        // An already visible window is refreshed in place. For a hidden window, show() leads to
        // showEvent, which sets the zoom and page itself.
        if (isVisible()) {
            ApplyZoom();
            m_shownPage = 0;
            UpdatePageDisplay();
            PaintPage();
        } else {
            show();
        }
        return;
    }
    // Without a preview, every page is printed at once. The printer choice is then reset, so the
    // next output starts from the default printer.
    ApplyZoom();
    m_shownPage = 0;
    UpdatePageDisplay();
    PrintPages(true, EditKopien->value());
    PrinterIndex = -1;
    if (Variant() == PrintVariant::Quillo)
        Busy = false;
}

bool TFormPrint::SavePrintFile(const QString &fileName)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Result<PrintFile::Saved> saved = PrintFile::Save(m_output, fileName);
    // The wait cursor is restored before any message, so the message box gets the normal cursor.
    QApplication::restoreOverrideCursor();
    if (!saved) {
        MessageService::instance().showError(saved.error());
        return false;
    }
    // A save that lost characters still counts as saved; the user is only told which file holds
    // the "?" replacements.
    if (saved->CharactersLost)
        MessageService::instance().showError(QStringLiteral("Zeichen, die die Codepage 1252 nicht kennt, wurden als \"?\" gespeichert: ")
                                      + fileName);
    return true;
}

bool TFormPrint::LoadPrintFile(const QString &fileName)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The output is shown even when loading fails, so whatever could be read stays visible; the
    // error is shown last.
    const Result<> loaded = PrintFile::Load(m_output, fileName);
    // The output is marked as loaded even on failure, which makes EmailOutput show the mail form
    // rather than send without showing.
    m_loadedFromFile = true;
    SyncFromOutput();
    if (Variant() == PrintVariant::Quillo && !isVisible())
        show();
    QApplication::restoreOverrideCursor();
    ApplyZoom();
    m_shownPage = 0;
    UpdatePageDisplay();
    PaintPage();
    // The rest of a file that was not read whole is read in ReadOn slices through the
    // zero-interval timer.
    if (m_output.InputPending())
        m_readOn->start();
    if (!loaded)
        MessageService::instance().showError(loaded.error());
    return bool(loaded);
}

void TFormPrint::BtSaveClick()
{
    const QString file = Dialogs().SaveFileName(this, PrintFile::Filter(Variant()), PrintFile::DefaultSuffix(Variant()));
    // An empty name means the dialog was cancelled.
    if (!file.isEmpty())
        SavePrintFile(file);
}

void TFormPrint::BtLoadClick()
{
    const QString file = Dialogs().OpenFileName(this, PrintFile::Filter(Variant()));
    if (!file.isEmpty())
        LoadPrintFile(file);
}

void TFormPrint::BtEmailClick()
{
    EmailOutput();
}

bool TFormPrint::EmailOutput()
{
    // Refused during a run and when there is no MailAction, as in the table tool.
    if (m_running || !MailAction)
        return false;
    const QString to = m_output.MailTo();
    // Only a minimal check: the address must be non-empty and contain an "@". For example, "info"
    // is refused, and the address is shown in the message.
    if (to.isEmpty() || !to.contains(QLatin1Char('@'))) {
        MessageService::instance().showError(QStringLiteral("Keine gültige Email-Adresse (") + to + QLatin1Char(')'));
        return false;
    }
    AbortRequested = false;
    const int remembered = m_shownPage;
    SetRunning(true);
    m_output.Printing = false;
    m_output.SetMailTextMode(true);
    // Cleared first, so a second e-mail does not repeat the lines of an earlier one.
    m_output.PlainTextPage().clear();
    RunGuard guard([this, remembered] {
        m_output.Printing = false;
        m_output.SetMailTextMode(false);
        m_output.ShownPage = remembered;
        m_shownPage = remembered;
        SetRunning(false);
        PaintPage();
    });
    m_output.SetLandscape(BtLandscape->isChecked());
    RecordingCanvas unused; // nothing is drawn in mail text mode
    for (int page = 0; page <= m_output.LastPage(); ++page) {
        // Events are processed before each page, so "Abbruch" can stop the run.
        QCoreApplication::processEvents();
        if (AbortRequested)
            break;
        m_output.ShownPage = page;
        m_output.RenderPage(page, unused);
    }
    // An aborted text is not sent: it would lack the pages after the abort.
    if (AbortRequested)
        return false;
    MailRequest request;
    request.Mode = m_output.MailMode();
    // A loaded file is not trusted to send unseen: the mail form shows it first.
    if (m_loadedFromFile && (request.Mode == 3 || request.Mode == 4))
        request.Mode = 2;
    request.Sender = m_output.MailSender();
    request.To = m_output.MailTo();
    request.Subject = m_output.MailSubject();
    request.Lines = m_output.PlainTextPage();
    // The action runs before the guard does, so the window's controls stay disabled while a modal
    // mail form is open.
    MailAction(request);
    return true;
}

// ---- window

void TFormPrint::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only show() calls reset the window. A spontaneous show from the window system, such as
    // restoring a minimized window, keeps the page and zoom.
    if (event->spontaneous())
        return;
    // The table tool opens maximized. The main program unminimizes the window and restores its
    // stored placement once per form.
    if (Variant() == PrintVariant::Tabwick) {
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        if (windowState() & Qt::WindowMinimized)
            setWindowState(windowState() & ~Qt::WindowMinimized);
        RestorePlacement();
    }
    ApplyZoom();
    m_shownPage = 0;
    UpdatePageDisplay();
}

void TFormPrint::closeEvent(QCloseEvent *event)
{
    // A running job or e-mail text is on the stack: the window stays.
    if (m_running) {
        event->ignore();
        return;
    }
    // The main program's window clears Busy and saves its placement; every accepted close resets
    // the printer choice.
    if (Variant() == PrintVariant::Quillo) {
        Busy = false;
        SavePlacement();
    }
    PrinterIndex = -1;
    event->accept();
}

bool TFormPrint::eventFilter(QObject *watched, QEvent *event)
{
    // Enter closes the window from any control, and Escape does so only in the table tool. The key
    // is consumed even during a run, so it cannot press a focused button then.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        const bool escape = key == Qt::Key_Escape && Variant() == PrintVariant::Tabwick;
        if (enter || escape) {
            if (!m_running)
                close();
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonPress && watched == EditSeite && EditSeite->isEnabled()) {
        EditSeiteClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFormPrint::RestorePlacement()
{
    // Runs once per form, so later shows keep whatever the user has done with the window since.
    if (m_placementRestored)
        return;
    m_placementRestored = true;
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Nimbra"));
    settings.beginGroup(QStringLiteral("Print"));
    const QByteArray geometry = settings.value(QStringLiteral("Geometry")).toByteArray();
    // Stored geometry wins when it can be restored; otherwise a size is worked out from the
    // screen.
    if (!geometry.isEmpty() && restoreGeometry(geometry))
        return;
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    // Nothing stored: the whole width of the page at the current zoom and most of the
    // screen's height, centred.
    const QRect available = screen->availableGeometry();
    const QSize frameExtra = frameGeometry().size() - size();
    const int scrollBar = ScrollBox1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ScrollBox1);
    const int pageWidth = PreviewPageSize(Image1->logicalDpiX() / 25.4, m_output.Zoom, BtLandscape->isChecked()).width();
    // The client width fits the page, a vertical scroll bar and both frame edges. The height is
    // 90% of the available height less the frame, capped to the screen and at least the minimum
    // size hint. Example: 1040 pixels available with a 30-pixel frame give 936 - 30 = 906.
    const int width = pageWidth + scrollBar + 2 * ScrollBox1->frameWidth();
    const QSize client = QSize(width, available.height() * 9 / 10 - frameExtra.height())
                             .boundedTo(available.size() - frameExtra)
                             .expandedTo(minimumSizeHint());
    resize(client);
    QRect r(QPoint(0, 0), client + frameExtra);
    r.moveCenter(available.center());
    // A screen narrower than the toolbar: its left end stays in view.
    move(qMax(r.left(), available.left()), qMax(r.top(), available.top()));
}

void TFormPrint::SavePlacement()
{
    // Writes the same group and key that RestorePlacement reads.
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Nimbra"));
    settings.beginGroup(QStringLiteral("Print"));
    settings.setValue(QStringLiteral("Geometry"), saveGeometry());
}
