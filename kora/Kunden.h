#pragma once
// "Kunden Stammtabelle": the customer window. Browsing and filtering customers,
// their addresses and notes, new customers, renaming and deleting customers and
// measurements, the stored measurements and their values, the send list, mail to
// a customer and emptying the database. The table work itself is in CustomerData.
#include "kora/core/CustomerData.h"

#include <QDate>
#include <QWidget>

#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class TAdsConnection;
class TAdsTable;
class TAdsTableModel;
class TCustomerState;
class TDBEdit;
class TDBGrid;
class TDBMemo;
class TDBNavigator;
class TFormMInfo;
class TFormSenden;
class TInstrumentLink;
class TSendForms;
class TKundenExport;
class TQVRClient;
struct SendListEntry;
struct TKoraSettings;

// What the customer window uses of the instrument link and the transfer windows.
struct TKundenServices
{
    TSendForms &SendForms;
    TCustomerState &State;
    // The progress window of the exports and the CSV files.
    TFormMInfo &Progress;
    // The device kind of the transfers.
    TKoraSettings &Settings;
    TInstrumentLink *Link = nullptr;
    std::function<bool()> ReceiveFormOpen;
};

class TFormKunden : public QWidget
{
    Q_OBJECT
public:
    TFormKunden(TAdsConnection *connection, const TKundenServices &services, QWidget *parent = nullptr);
    ~TFormKunden() override;

    // Tables.
    TAdsConnection *Connection;
    TAdsTable *TableStamm;
    TAdsTable *TableMessInfo;
    TAdsTable *tablemess;
    TAdsTable *TableMAWT;
    TAdsTableModel *StammModel = nullptr;
    TAdsTableModel *MessInfoModel = nullptr;
    TAdsTableModel *MessModel = nullptr;

    // Menu and tool bar.
    QMenuBar *MainMenu1;
    QAction *Schliessen1;
    QAction *ExportKunden1;
    QAction *ExportMessdaten1;
    QAction *ImportCSV1;
    QAction *ExportCSV1;
    QAction *KundenImportausExcel1;
    QAction *Datenbankleeren1;
    QAction *MessDatenleeren1;
    QAction *Info2;
    QToolBar *ToolBar1;
    QAction *BtClose;
    QAction *ToolButton11;
    TDBNavigator *DBNavigator1;
    QAction *ToolButton2;
    QAction *btEdit;
    QAction *ToolButton12;
    QAction *ToolButton5;
    QAction *BTDrucken;
    QTabWidget *PageControl;
    QWidget *TabTabelle;
    QWidget *TabDetails;
    QWidget *TabMessungen;

    // "Tabelle": filter bar, filter panel, customer grid.
    QComboBox *EditFilterart;
    QLineEdit *EditFilterWert;
    QAction *EditFilterWertButton;
    QToolButton *BtAddFilter;
    QToolButton *BtAlle;
    QToolButton *BtDataToList;
    QWidget *PanelFilterinfo;
    QToolButton *RxSpeedButton1;
    QLabel *LableFilter;
    TDBGrid *dbGridStamm;
    QMenu *PopupMenu1;
    QAction *zurSendeliste1;
    QAction *Kundenmarkieren1;

    // "Details".
    TDBEdit *DBEditID;
    TDBEdit *DBEditName1;
    TDBEdit *DBEditName2;
    TDBEdit *DBEditFirma1;
    TDBEdit *DBEditFirma2;
    TDBEdit *DBEditTel1;
    TDBEdit *DBEdittel2;
    TDBEdit *DBEditStrasse;
    TDBEdit *DBEditPLZ;
    TDBEdit *DBEditOrt;
    TDBEdit *DBEditAnlagennummer;
    TDBEdit *DBEditMobil;
    TDBEdit *DBEditEMail;
    QToolButton *RxBMailto;
    TDBMemo *DBMemoInfo;
    QLabel *Panelpos;
    QAction *BtUndo;
    QAction *BtCut;
    QAction *Btkopieren;
    QAction *BtEinfuegen;
    QAction *BTOpen;
    QAction *BtSave;
    TDBMemo *dbMemo;

    // "Messdaten".
    TDBNavigator *DBNavigator2;
    TDBEdit *DBEditMessID;
    TDBEdit *DBEditMessName1;
    TDBGrid *RXDBGrid2;
    TDBGrid *RXDBGrid1;

    QList<QLabel *> StatusBarKunden;
    QTimer *Timer1;
    // The report client of the report choice, and the exports and imports.
    TQVRClient *QVRClient1;
    TKundenExport *KundenExport;

    // The stored criteria of the filter bar and the chosen date range.
    TCustomerFilter FilterCriteria;
    double FilterFromDate = 0;
    double FilterToDate = 0;

    // Dialogs, replaceable for tests.
    std::function<bool(const QString &caption, const QString &prompt, QString &text)> AskNumber;
    // The date range dialog: from and to are preset and, on OK, the chosen dates.
    std::function<bool(double &from, double &to)> AskDateRange;
    // The typed confirmation before the tables are emptied.
    std::function<bool()> ConfirmDeletion;
    std::function<QDate()> Today;

    // Handlers.
    void ToolButton2Click();
    void btEditClick();
    void PageControlChange();
    void DBNavigator1BeforeAction();
    void ToolButton12Click();
    void RenameCustomerNumber();
    void EditFilterartChange();
    void EditFilterWertChange();
    void EditFilterWertButtonClick();
    void BtAddFilterClick();
    void RxSpeedButton1Click();
    void dbGridStammDblClick();
    void dbGridStammRowSelect();
    void dbGridStammTitleClick(int column);
    void RXDBGrid2TitleClick(int column);
    void Timer1Timer();
    // "Transferiert die Tabelle nach Excel": the customers on the table page, the
    // current customer's measurements on the measurement page.
    void ToolButton5Click();
    void RxBMailtoClick();
    void Datenbankleeren1Click();
    void MessDatenleeren1Click();
    void Info2Click();
    void BTOpenClick();
    void BtSaveClick();
    void ShowCursorPosition();
    void DBEditName1KeyPress();

    // Send-list commands: the current customer, all customers shown, the selected rows.
    void BtDataToListClick();
    void BtAlleClick();
    void zurSendeliste1Click();
    // Puts the current customer on the open send list; false when the list is full
    // or no list of the right kind is open (the caller stops).
    bool AddCurrentCustomerToSendList(int capacity);

    // The filter of the customer table (empty when none).
    bool Filtered() const;
    // Reads the tables anew, keeping the current customer where it still exists.
    void RefreshTables();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildTablePage();
    void buildDetailsPage();
    void buildMeasurementsPage();
    void FormShow();
    void setIdEditable(bool editable);
    // Sets the stored criteria as the customer table's filter (none: no filter).
    void applyFilter();
    void goToCustomer(const QString &number);
    QString currentCustomer() const;
    SendListEntry currentEntry() const;
    void sendButtonsFor(bool sendFormOpen);
    // The device's answers for the send-list commands.
    struct DeviceAnswer
    {
        QString Version;
        QString Capacity;
        int LinkError = 0;
    };
    DeviceAnswer askDevice(bool version, bool drainFirst);
    bool capacityOf(const DeviceAnswer &answer, int *capacity);
    // The TDA device kind: version and capacity asked; a link error is shown as
    // `errorText` words it and ends the command; the TDA window opens when none is open and
    // the firmware is new enough.
    bool askTdaKind(QString (*errorText)(int linkError), int *capacity);
    TFormSenden *sendFormFor(bool tda);
    TFormSenden *listForAdding(int *capacity);
    void fillList(TFormSenden *form, int capacity);

    TKundenServices m_services;
    bool m_shown = false;
    bool m_idEditable = false;
};
