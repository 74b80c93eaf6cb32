/*
 * Carries out the customer form's exports and its CSV file work. The constructor sets up four
 * things: the CSV component, which reports through an adapter that forwards to the progress
 * window; a MAWTemp table indexed on KundenNr;ID; two export components; and the measurement
 * column titles. ExportMessdaten first refills MAWTemp from the current Stamm customer's kind-2
 * MessInfo headers and their Messdaten values, then runs the second export. The CSV menu commands
 * go through chooseFile, which uses the replaceable chooser when one is set and a file dialog
 * otherwise, and any failed result is shown. The chooser is one static shared by every instance.
 */
#include "kora/KundenExport.h"

#include "kora/ExportTable.h"
#include "kora/core/Global.h"
#include "kora/MInfo.h"
#include "kora/core/MessageTables.h"
#include "kora/core/PgCSV.h"
#include "kora/core/TableCopy.h"
#include "kora/core/TableUtils.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"
#include "shared/Tools.h"

#include <QFileDialog>

#include <memory>

namespace {

// Empty until SetFileChooser stores a chooser; while empty, chooseFile opens a real QFileDialog.
TKundenExport::FileChooser g_fileChooser;

const QString kCsvFilter = QStringLiteral("Comma-Delimited Text  (CSV)  (*.CSV *.csv)");

// The CSV files show their progress in the program's progress window.
class TFormMInfoProgress : public TCsvProgress
{
public:
    // Only holds a reference, so the progress window must outlive this adapter; each call is
    // forwarded unchanged, and the cancel state is read from and reset on the window's Cancelled
    // flag.
    explicit TFormMInfoProgress(TFormMInfo &window) : m_window(window) {}
    void Start(const QString &title, bool withCancel) override { m_window.Start(title, withCancel); }
    bool Cancelled() const override { return m_window.Cancelled; }
    void ResetCancelled() override { m_window.Cancelled = false; }
    void ShowText2(const QString &text) override { m_window.ShowText2(text); }
    void SetPosition(int value) override { m_window.SetPosition(value); }
    void SetMaximum(int value) override { m_window.SetMaximum(value); }
    void Close() override { m_window.close(); }

private:
    TFormMInfo &m_window;
};

} // namespace

TKundenExport::TKundenExport(TAdsConnection *connection, const TCustomerTables &tables, TFormMInfo &progress,
                             QObject *parent)
    : QObject(parent), m_csvProgress(std::make_unique<TFormMInfoProgress>(progress)), m_connection(connection),
      m_tables(tables)
{
    setObjectName(QStringLiteral("KundenExport"));
    // Csv is parented to this object but still reports through m_csvProgress, which is why the
    // destructor deletes it explicitly.
    Csv = new TCustomerCsv(connection, tables, *m_csvProgress, this);
    PgCSV1 = Csv->PgCSV1;
    Csv->Confirm = [](const QString &question) { return AskYesNo(question); };

    // MAWTemp receives one row per measurement in BuildMeasurementExportTable and is the data set
    // of ExportTable2.
    TableMAWT = new TAdsTable(this);
    TableMAWT->setObjectName(QStringLiteral("TableMAWT"));
    TableMAWT->SetConnection(connection);
    TableMAWT->SetTableName(QStringLiteral("MAWTemp"));
    TableMAWT->SetIndexFieldNames(QStringLiteral("KundenNr;ID"));

    // Both exports start on the Excel type; the caller's list limits what the user may switch to.
    auto exportTable = [this, &progress](const QString &name, TAdsTable *data, const QList<TExportType> &types) {
        auto *e = new TExportTable(this);
        e->Progress = &progress;
        e->setObjectName(name);
        e->DataSet = data;
        e->AllowedTypes = types;
        e->ExportType = TExportType::xMicrosoft_Excel;
        return e;
    };
    // The customer export reads straight from the form's Stamm table and offers six output types.
    ExportTable1 = exportTable(QStringLiteral("ExportTable1"), tables.Stamm,
                               {TExportType::xHTML, TExportType::xMicrosoft_Word, TExportType::xMicrosoft_Excel,
                                TExportType::xText, TExportType::xRichText, TExportType::xClipboard});
    // The measurement export only offers Excel and the clipboard, and it reads the MAWTemp rows
    // built beforehand.
    ExportTable2 = exportTable(QStringLiteral("ExportTable2"), TableMAWT,
                               {TExportType::xMicrosoft_Excel, TExportType::xClipboard});

    // Twenty-two titles: the first five name the KundenNr, ID, Typ, Zeit and Brennstoff fields
    // written per row, and the other seventeen line up with the value columns "1" to "17".
    StrHolderET2 = new TStrHolder(QStringLiteral("StrHolderET2"),
                                  {QStringLiteral("KundenNr"), QStringLiteral("ID"), QStringLiteral("Typ"),
                                   QStringLiteral("Zeit"), QStringLiteral("Brennstoff"), QStringLiteral("TRaum"),
                                   QStringLiteral("TGas"), QStringLiteral("TKessel"), QStringLiteral("O2"),
                                   QStringLiteral("CO"), QStringLiteral("NO"), QStringLiteral("Zug"),
                                   QStringLiteral("Lambda"), QStringLiteral("CO2"), QStringLiteral("CONull"),
                                   QStringLiteral("QA"), QStringLiteral("RZ1"), QStringLiteral("RZ2"),
                                   QStringLiteral("RZ3"), QStringLiteral("Oel-Derivat"), QStringLiteral("SO2"),
                                   QStringLiteral("NO2")},
                                  this);
}

// Deleting Csv in the body runs before the member m_csvProgress is destroyed; if it were left to
// QObject's child cleanup, it would run after the adapter is gone.
TKundenExport::~TKundenExport()
{
    // The CSV component uses the progress adapter, which goes with the members.
    delete Csv;
}

void TKundenExport::SetFileChooser(FileChooser chooser) { g_fileChooser = std::move(chooser); }

QString TKundenExport::CompanionName(const QString &file, const QString &suffix)
{
    return TCustomerCsv::CompanionName(file, suffix);
}

void TKundenExport::ExportKunden() { ExportTable1->Execute(); }

// Once assigned, the titles stay on ExportTable2 for later calls, including calls with giveTitles
// false.
void TKundenExport::ExportMessdaten(bool giveTitles)
{
    if (giveTitles)
        ExportTable2->Titles = StrHolderET2->Strings;
    BuildMeasurementExportTable();
    ExportTable2->Execute();
}

void TKundenExport::BuildMeasurementExportTable()
{
    // The temporary table is posted, closed and emptied first, so an inactive or empty customer
    // table leads to an export of no rows.
    PostAndClose(*TableMAWT);
    EmptyExclusive(*TableMAWT);
    TAdsTable *stamm = m_tables.Stamm;
    if (!stamm || !stamm->Active() || stamm->IsEmpty())
        return;
    const QString customer = stamm->FieldByName(QStringLiteral("ID"))->AsString();
    // The headers in the order the customer form uses.
    TAdsTable *formHeaders = m_tables.MessInfo;
    // The headers follow the form's MessInfo order: its index name when it has one, otherwise its
    // index fields, and KundenNr when the form has no MessInfo table.
    auto headers = OwnTable(m_connection, QStringLiteral("MessInfo"), formHeaders ? formHeaders->IndexName() : QString(),
                            formHeaders && formHeaders->IndexName().isEmpty() ? formHeaders->IndexFieldNames()
                                                                               : QStringLiteral("KundenNr"));
    // Only kind-2 headers of the current customer pass, so each MAWTemp row is one such
    // measurement.
    headers->SetFilter({{QStringLiteral("KundenNr"), TAdsFilterCondition::Equal, customer, false},
                        {QStringLiteral("TypNr"), TAdsFilterCondition::Equal, 2, false}});
    headers->Open();
    auto values = OwnTable(m_connection, QStringLiteral("Messdaten"), QString(), QStringLiteral("ID;MWNr"));
    values->Open();
    for (headers->First(); !headers->Eof(); headers->Next()) {
        const qint64 id = headers->FieldByName(QStringLiteral("ID"))->AsLargeInt();
        // The value table is keyed on ID;MWNr, so a range of [id, id] walks one measurement's
        // values in ascending value number.
        values->SetRange({id}, {id});
        TableMAWT->Append();
        TableMAWT->FieldByName(QStringLiteral("KundenNr"))->SetAsString(customer);
        TableMAWT->FieldByName(QStringLiteral("ID"))->SetAsInteger(id);
        TableMAWT->FieldByName(QStringLiteral("Zeit"))->SetValue(headers->FieldByName(QStringLiteral("Zeit"))->Value());
        TableMAWT->FieldByName(QStringLiteral("Brennstoff"))->SetAsString(headers->FieldByName(QStringLiteral("Brennstoff"))->AsString());
        TableMAWT->FieldByName(QStringLiteral("Typ"))->SetAsString(QString::number(headers->FieldByName(QStringLiteral("TypNr"))->AsInteger()));
        // The last five values of a measurement are not exported; a value number
        // without a column is left out.
        const int take = values->RecordCount() - 5;
        int n = 0;
        for (values->First(); !values->Eof() && n < take; values->Next(), ++n) {
            const int number = values->FieldByName(QStringLiteral("MWNr"))->AsInteger();
            // A skipped number still counts toward take, because ++n sits in the loop header and
            // runs after continue.
            if (number < 1 || number > 17)
                continue;
            // The target column is named by the bare number, so value number 3 goes into field
            // "3".
            TableMAWT->FieldByName(QString::number(number))->SetAsString(values->FieldByName(QStringLiteral("Wert"))->AsString());
        }
        TableMAWT->Post();
    }
}

Result<> TKundenExport::ExportCsvFiles(const QString &file) { return Csv->ExportCsvFiles(file); }

Result<> TKundenExport::ImportCsvFiles(const QString &file, bool customersOnly)
{
    return Csv->ImportCsvFiles(file, customersOnly);
}

QString TKundenExport::chooseFile(bool save) const
{
    // The title doubles as the dialog caption and as the chooser's title argument.
    const QString title = save ? QStringLiteral("Speichern") : QStringLiteral("Öffnen");
    // A stored chooser replaces the dialog completely and gets the same title, folder and filter.
    if (g_fileChooser)
        return g_fileChooser(save, title, ProgramDir(), kCsvFilter);
    QFileDialog dialog(nullptr, title, ProgramDir(), kCsvFilter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("CSV"));
    // Overwrite is not confirmed here; per the header, the CSV export replaces each file only once
    // it is complete.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    // Cancelling, or accepting with nothing selected, returns an empty name, and runOnChosenFile
    // then does nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void TKundenExport::runOnChosenFile(bool save, const std::function<Result<>(const QString &)> &work)
{
    const QString file = chooseFile(save);
    if (file.isEmpty())
        return;
    const Result<> r = work(file);
    if (!r)
        ShowError(r.error());
}

void TKundenExport::ExportCSV1Click()
{
    runOnChosenFile(true, [this](const QString &file) { return ExportCsvFiles(file); });
}

void TKundenExport::ImportCSV1Click()
{
    runOnChosenFile(false, [this](const QString &file) { return ImportCsvFiles(file); });
}

void TKundenExport::KundenImportausExcel1Click()
{
    // Same dialog as Import CSV, but customersOnly is set, so only the customer file is read.
    runOnChosenFile(false, [this](const QString &file) { return ImportCsvFiles(file, true); });
}
