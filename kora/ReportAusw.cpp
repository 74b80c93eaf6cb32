/*
 * A report-selection window lists seven reports as radio buttons whose ids index the ReportFile
 * and Caption arrays. OK runs the chosen report through the source's QVR client, passing the
 * current customer's ID as the parameter. The "selected" variants first copy the customers' shown
 * records into the temporary table KuTmp. The customer report narrows the customer table to one
 * customer, copies it into KuTmp and the values into MessTmp, and TCustomerViewGuard then restores
 * the view. OpenReportForm reuses one window while it exists.
 */
#include "kora/ReportAusw.h"

#include "kora/Lang.h"
#include "kora/core/MessageTables.h"
#include "kora/core/QVRClient.h"
#include "kora/core/TableCopy.h"
#include "kora/core/TableUtils.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"
#include "shared/Tools.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The key field of the customer and header tables and the index of both temporary tables.
const QString kId = QStringLiteral("ID");

// The customer form's view while the customer report narrows it to one customer:
// its filter, its customer and its measurement come back on every way out.
class TCustomerViewGuard
{
public:
    // The filter and both positions are captured here, before any narrowing; the destructor puts
    // them back.
    TCustomerViewGuard(TAdsTable &customers, TAdsTable *headers)
        : m_customers(customers), m_filter(customers.Filter()), m_keepCustomer(&customers), m_keepHeader(headers)
    {
    }
    ~TCustomerViewGuard()
    {
        try {
            // The filter is reapplied only while the table is open. An empty saved filter clears
            // rather than setting an empty condition list.
            if (m_customers.Active()) {
                if (m_filter.isEmpty())
                    m_customers.ClearFilter();
                else
                    m_customers.SetFilter(m_filter);
            }
            // The customer first: going back to it moves its details to their start.
            m_keepCustomer.Restore();
            m_keepHeader.Restore();
        } catch (...) {
            // An error that unwinds matters more than the view.
        }
    }

private:
    TAdsTable &m_customers;
    QList<TAdsFilterCondition> m_filter;
    TKeepPosition m_keepCustomer;
    TKeepPosition m_keepHeader;
};

// The window deletes itself on close (WA_DeleteOnClose), which makes this pointer null so the next
// OpenReportForm builds a new window.
QPointer<TFormReport> g_form;

} // namespace

QString TFormReport::ReportFile(Report report)
{
    static const char *const files[] = {"KSBC.QVR", "KSBCS.QVR", "KL.QVR", "KLS.QVR", "KSEA.QVR", "KSES.QVR", "KSM.QVR"};
    // Both arrays follow the Report enum order; for example, report 2 is "KL.QVR", captioned
    // "Kundentabelle". ReportCount or higher gives an empty string.
    return report < ReportCount ? QString::fromLatin1(files[report]) : QString();
}

QString TFormReport::Caption(Report report)
{
    static const QString captions[] = {
        QStringLiteral("Kunden als BarCode"),   QStringLiteral("Kunden als BarCode Selectiert"),
        QStringLiteral("Kundentabelle"),        QStringLiteral("Kundentabelle Selectiert"),
        QStringLiteral("Etiketten gesammt"),    QStringLiteral("Etiketten selektiert"),
        QStringLiteral("Kundenbericht mit Meßwerten"),
    };
    return report < ReportCount ? captions[report] : QString();
}

bool TFormReport::IsSelectedVariant(Report report)
{
    return report == BarCodeSelected || report == ListSelected || report == LabelsSelected;
}

TFormReport::TFormReport(TAdsConnection *connection, const TReportSource &source, QWidget *parent)
    : QWidget(parent, Qt::Window), m_source(source)
{
    MarkForm(this, QStringLiteral("FormReport"));
    setWindowTitle(QStringLiteral("Reportauswahl"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto *layout = new QVBoxLayout(this);
    m_group = new QButtonGroup(this);
    for (int i = 0; i < ReportCount; ++i) {
        auto *rb = new QRadioButton(Caption(Report(i)), this);
        // Object names count from 1 (RadioButton1 to RadioButton7) while the group ids count from
        // 0.
        rb->setObjectName(QStringLiteral("RadioButton%1").arg(i + 1));
        m_group->addButton(rb, i);
        layout->addWidget(rb);
        RadioButtons[i] = rb;
    }
    auto *buttons = new QHBoxLayout;
    BtOK = new QPushButton(QStringLiteral("OK"), this);
    BtOK->setObjectName(QStringLiteral("BtOK"));
    BtOK->setDefault(true);
    BtAbbruch = new QPushButton(QStringLiteral("Abbruch"), this);
    BtAbbruch->setObjectName(QStringLiteral("BtAbbruch"));
    buttons->addStretch();
    buttons->addWidget(BtOK);
    buttons->addWidget(BtAbbruch);
    layout->addLayout(buttons);

    auto table = [this, connection](const QString &name, const QString &file) {
        auto *t = new TAdsTable(this);
        t->setObjectName(name);
        t->SetConnection(connection);
        t->SetTableName(file);
        t->SetIndexFieldNames(kId);
        return t;
    };
    Tablestamm = table(QStringLiteral("Tablestamm"), QStringLiteral("KuTmp"));
    TableMess = table(QStringLiteral("TableMess"), QStringLiteral("MessTmp"));

    connect(BtOK, &QPushButton::clicked, this, &TFormReport::BtOKClick);
    connect(BtAbbruch, &QPushButton::clicked, this, &QWidget::close);
}

TFormReport::~TFormReport() = default;

void TFormReport::showEvent(QShowEvent *event)
{
    FormShow();
    QWidget::showEvent(event);
}

void TFormReport::FormShow()
{
    TranslateForm(this);
    // The selected variants are hidden unless a customer table exists and is filtered.
    const bool filtered = m_source.Customers && m_source.Customers->IsFiltered();
    for (int i = 0; i < ReportCount; ++i)
        if (IsSelectedVariant(Report(i)))
            RadioButtons[i]->setVisible(filtered);
}

TFormReport::Report TFormReport::Chosen() const
{
    const int id = m_group->checkedId();
    // A checked button that has since been hidden, such as a selected variant when the filter was
    // removed later, counts as no choice: ReportCount, which BtOKClick only closes on.
    return id < 0 || !RadioButtons[id]->isVisible() ? ReportCount : Report(id);
}

QString TFormReport::currentCustomer() const
{
    TAdsTable *c = m_source.Customers;
    if (!c || !c->Active() || c->IsEmpty())
        return QString();
    return c->FieldByName(kId)->AsString();
}

bool TFormReport::runJob(Report report)
{
    const QString customer = currentCustomer();
    // The report always needs a current customer and a client; otherwise message 14 is shown and
    // nothing runs. The selected variants also pass only the current customer's ID.
    if (customer.isEmpty() || !m_source.Client) {
        ShowInfo(StrHolderMsgdlg(14));
        return false;
    }
    TQVRClient &client = *m_source.Client;
    client.Reportpath = ReportFolder();
    client.Reportfile = ReportFileName(ReportFile(report));
    client.setParameter({customer});
    client.Execute();
    return true;
}

void TFormReport::BtOKClick()
{
    const Report report = Chosen();
    // The window closes after every choice except a failed customer report, which keeps it open;
    // runJob's false return still closes it.
    switch (report) {
    case BarCode:
    case List:
    case Labels:
        runJob(report);
        break;
    case BarCodeSelected:
    case ListSelected:
    case LabelsSelected:
        // Emptying both temporary tables first keeps rows from an earlier run out of this report.
        ClearTemp();
        if (m_source.Customers)
            CopyToTemp(*m_source.Customers, *Tablestamm);
        runJob(report);
        break;
    case CustomerReport:
        if (!customerReport())
            return;
        break;
    case ReportCount:
        break;
    }
    close();
}

bool TFormReport::customerReport()
{
    ClearTemp();
    TAdsTable *headers = m_source.Headers;
    // A header counts only when the table is open, not empty, and its ID is positive.
    const bool hasHeader = headers && headers->Active() && !headers->IsEmpty()
                           && headers->FieldByName(kId)->AsInteger() > 0;
    if (!hasHeader || !m_source.Customers || currentCustomer().isEmpty()) {
        ShowInfo(StrHolderMsgdlg(14));
        return false;
    }
    TAdsTable &customers = *m_source.Customers;
    const QString id = currentCustomer();
    const QString name1 = customers.FieldByName(QStringLiteral("Name1"))->AsString();
    // Both IDs are read before the filter is set, because narrowing the customers moves the
    // headers.
    const qint64 headerId = headers->FieldByName(kId)->AsLargeInt();
    {
        // The guard's scope ends after runJob, so the report runs on the narrowed view, and the
        // view comes back even if a copy throws.
        TCustomerViewGuard guard(customers, headers);
        // Exactly this customer: bound values, so no number is a prefix of another
        // and no character of it has a meaning of its own.
        customers.SetFilter({{kId, TAdsFilterCondition::Equal, id, false},
                             {QStringLiteral("Name1"), TAdsFilterCondition::Equal, name1, false}});
        // Narrowing the customers moved their measurements to the first one.
        headers->Locate(kId, {headerId});
        CopyToTemp(customers, *Tablestamm);
        if (m_source.Values)
            CopyToTemp(*m_source.Values, *TableMess);
        runJob(CustomerReport);
    }
    return true;
}

void TFormReport::ClearTemp()
{
    EmptyExclusive(*Tablestamm);
    EmptyExclusive(*TableMess);
}

void TFormReport::CopyToTemp(TAdsTable &source, TAdsTable &target)
{
    // Both temporary tables are opened whichever one is the target.
    OpenIfClosed(*Tablestamm);
    OpenIfClosed(*TableMess);
    target.BeginTransaction();
    // The copy is all or nothing: on failure it rolls back and rethrows out of BtOKClick.
    try {
        CopyShownRecords(source, target);
        target.Commit();
    } catch (...) {
        if (target.InTransaction())
            target.Rollback();
        throw;
    }
    try {
        // Reopening after the commit is only reported on a platform error; the copied data stays
        // committed.
        target.Close();
        target.Open();
    } catch (const EPlatformError &) {
        ShowError(QStringLiteral("Fehler"));
    }
}

TFormReport *OpenReportForm(TAdsConnection *connection, const TReportSource &source, QWidget *parent)
{
    // `connection` and `source` are used only when the window is created; while it exists, later
    // arguments are ignored.
    if (!g_form)
        g_form = new TFormReport(connection, source, parent);
    // A minimized window is restored first, because show() alone leaves it minimized.
    if (g_form->isMinimized())
        g_form->showNormal();
    g_form->show();
    g_form->raise();
    g_form->activateWindow();
    return g_form;
}
