#pragma once
// The print form "Ausgabe": preview of the stored output, zoom and orientation,
// printing in copies, print files and the e-mail text. The store and the interpreter
// are TPrintOutput; printing goes through PrintBackend; its dialogs go through
// PrintFormDialogs and its messages through MessageService, so tests and unattended
// runs answer them.
#include "quillo/print/window/PrintBackend.h"
#include "quillo/print/PrintOutput.h"

#include <QTimer>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QToolButton;

// The unit switch: FinishOutput previews when set and prints directly otherwise.
extern bool ShowPreview;

class PrintFormDialogs
{
public:
    virtual ~PrintFormDialogs() = default;
    // One-line input box; false after Cancel.
    virtual bool InputQuery(QWidget *parent, const QString &caption, const QString &prompt, QString *value) = 0;
    // Empty after Cancel.
    virtual QString SaveFileName(QWidget *parent, const QString &filter, const QString &suffix) = 0;
    virtual QString OpenFileName(QWidget *parent, const QString &filter) = 0;
    // Lets the user change the printer settings; false after Cancel.
    virtual bool PrinterSetup(QWidget *parent, PrinterSettings *settings) = 0;
};

// Qt's dialogs and message boxes.
class QtPrintFormDialogs : public PrintFormDialogs
{
public:
    bool InputQuery(QWidget *parent, const QString &caption, const QString &prompt, QString *value) override;
    QString SaveFileName(QWidget *parent, const QString &filter, const QString &suffix) override;
    QString OpenFileName(QWidget *parent, const QString &filter) override;
    bool PrinterSetup(QWidget *parent, PrinterSettings *settings) override;
    // The set-up dialog prints nothing: its accepting button says what it does.
    QString SetupAcceptText = QStringLiteral("OK");
};

// What the mail action receives.
struct MailRequest
{
    int Mode = 0;
    QString Sender, To, Subject;
    QStringList Lines;
};

class TFormPrint : public QWidget
{
    Q_OBJECT
public:
    explicit TFormPrint(PrintVariant variant = PrintVariant::Quillo, QWidget *parent = nullptr);
    ~TFormPrint() override;

    PrintVariant Variant() const { return m_output.Variant(); }
    TPrintOutput &Output() { return m_output; }

    // Producers: the store with the window kept in step (caption, orientation, copies).
    void ResetOutput();
    void AddLine(const QString &line);
    void SetCopies(int n);
    void FinishOutput();
    bool LoadPrintFile(const QString &fileName);
    bool SavePrintFile(const QString &fileName);

    // The window's own steps, public for the start and report units and for tests.
    void ApplyZoom();
    void PaintPage();
    void UpdatePageDisplay();
    // Returns false when an error stopped the printing.
    bool PrintPages(bool all, int copies);
    // Builds the e-mail text of all pages and hands it to the mail action.
    // Returns whether the mail action was called.
    bool EmailOutput();

    int ShownPage() const { return m_shownPage; }
    void SetShownPage(int page) { m_shownPage = page; }
    int Zoom() const { return m_output.Zoom; }
    bool Printing() const { return m_output.Printing; }
    bool Running() const { return m_running; }
    bool LoadedFromFile() const { return m_loadedFromFile; }

    // The preview page (page image with border and shadow) for the zoom, in pixels.
    static QSize PreviewPageSize(double screenPixelsPerMm, int zoom, bool landscape);
    // The page index an answer of the page input box asks for.
    static int PageFromAnswer(const QString &answer, int lastPage);

    bool Busy = false;
    int PrinterIndex = -1;
    QString PrinterSetupFile;
    bool AbortRequested = false;
    // Printer for the next jobs; the set-up dialog and set-up files change it.
    PrinterSettings Printer;
    // The mail action: the mail form (ShowMailAssistant) in Quillo; tests replace it.
    // While it is unset the e-mail button stays hidden and an output asking for mail
    // is previewed instead.
    std::function<void(const MailRequest &)> MailAction;

    // Dialogs (not owned); nullptr restores Qt's.
    void SetDialogs(PrintFormDialogs *dialogs);
    PrintFormDialogs &Dialogs();

    // Components, named as language files and stored layouts address them.
    QToolButton *Btclose = nullptr;
    QToolButton *ButtonSeitezur = nullptr;
    QLineEdit *EditSeite = nullptr;
    QToolButton *ButtonSeiteVor = nullptr;
    QToolButton *BtZoom60 = nullptr;
    QToolButton *btZoom80 = nullptr;
    QToolButton *btZoom100 = nullptr;
    QToolButton *btzoom120 = nullptr;
    QToolButton *BtPortrait = nullptr;
    QToolButton *BtLandscape = nullptr;
    QToolButton *ButtonPrint = nullptr;
    QToolButton *BtDruckAlle = nullptr;
    QPushButton *BtAbbruch = nullptr;
    QToolButton *BtSetup = nullptr;
    QLabel *LabelKopien = nullptr;
    QSpinBox *EditKopien = nullptr;
    QToolButton *BtSave = nullptr;
    QToolButton *BtLoad = nullptr;
    QToolButton *BtEmail = nullptr;
    QScrollArea *ScrollBox1 = nullptr;
    QWidget *Image1 = nullptr;

public slots:
    void ButtonSeitezurClick();
    void ButtonSeiteVorClick();
    void EditSeiteClick();
    void SetZoom(int zoom);
    void BtPortraitClick();
    void BtLandscapeClick();
    void Button_PrintClick();
    void BtDruck_AlleClick();
    void BtAbbruchClick();
    void ButtonSetupClick();
    void BtCloseClick();
    void BtSaveClick();
    void BtLoadClick();
    void BtEmailClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class PreviewBox;
    void BuildWidgets();
    void SyncFromOutput();
    void ReadOn();
    void SelectPrinter(int index);
    // The saved set-up of PrinterSetupFile, when there is one and its printer exists.
    void ApplyPrinterSetupFile();
    void SetRunning(bool running);
    void PaintPreview(QWidget *box);
    void Image1MouseDown(const QPoint &pos);
    void RestorePlacement();
    void SavePlacement();
    bool RunEmail();

    TPrintOutput m_output;
    int m_shownPage = 0;
    bool m_running = false;
    bool m_loadedFromFile = false;
    // Reads the rest of a long print file in the background.
    QTimer *m_readOn = nullptr;
    bool m_placementRestored = false;
    PrintFormDialogs *m_dialogs = nullptr;
    QWidget *m_printButtons = nullptr;
};
