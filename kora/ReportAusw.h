#pragma once
// "Reportauswahl": the report choice of the customer form. It prints the customer
// list, bar-code sheets, address labels (all, or the customers the filter shows) and
// the report of one customer with one measurement, through the customer form's
// report client. Before the selected variants and the customer report it fills the
// temporary tables KuTmp and MessTmp, which the report scripts read.
#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QPushButton;
class QRadioButton;
class TAdsConnection;
class TAdsTable;
class TQVRClient;

// What the customer form lends the report choice: its customer table, that table's
// detail of measurement headers, the headers' detail of measured values, and its
// report client.
struct TReportSource
{
    TAdsTable *Customers = nullptr;
    TAdsTable *Headers = nullptr;
    TAdsTable *Values = nullptr;
    TQVRClient *Client = nullptr;
};

class TFormReport : public QWidget
{
    Q_OBJECT
public:
    // The reports in the order of the window's radio buttons.
    enum Report { BarCode, BarCodeSelected, List, ListSelected, Labels, LabelsSelected, CustomerReport, ReportCount };
    static QString ReportFile(Report report);
    static QString Caption(Report report);
    static bool IsSelectedVariant(Report report);

    TFormReport(TAdsConnection *connection, const TReportSource &source, QWidget *parent = nullptr);
    ~TFormReport() override;

    QRadioButton *RadioButtons[ReportCount];
    QPushButton *BtOK;
    QPushButton *BtAbbruch;
    // KuTmp and MessTmp.
    TAdsTable *Tablestamm;
    TAdsTable *TableMess;

    void FormShow();
    void BtOKClick();
    // Empties KuTmp and MessTmp.
    void ClearTemp();
    // Copies what `source` shows into the temporary table `target` and commits it
    // there, so that the report generator, another process, reads it.
    void CopyToTemp(TAdsTable &source, TAdsTable &target);
    // The chosen report, or ReportCount for none.
    Report Chosen() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Sends the report for the current customer; false (after the message) when there
    // is no current customer.
    bool runJob(Report report);
    QString currentCustomer() const;
    // Returns whether the window may close.
    bool customerReport();

    TReportSource m_source;
    QButtonGroup *m_group;
};

// Opens the report choice for the customer form (one window; shown again when it is
// already open). The entry point of the customer form's print button.
TFormReport *OpenReportForm(TAdsConnection *connection, const TReportSource &source, QWidget *parent = nullptr);
