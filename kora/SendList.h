#pragma once
// "Sendeliste": the customers chosen for the instrument, with removing, emptying and
// sending them in the ZIV line protocol. The TDA send window derives from it.
#include <QPointer>
#include <QWidget>

#include <memory>

struct TKoraSettings;

class LinkHost;
class LinkPort;
class LinkProgress;
class QAction;
class QLabel;
class QToolBar;
class TAdsConnection;
class TCustomerState;
class TAdsTable;
class TAdsTableModel;
class TDBGrid;
class TKoraLink;
class Ttda;
class ZivSender;

// What the send windows use of the instrument link.
struct TSendLinkParts
{
    LinkPort *Port = nullptr;
    LinkHost *Host = nullptr;
    LinkProgress *Progress = nullptr;
    Ttda *Tda = nullptr;
    // The program's link: the main window's link commands wait while a sending runs.
    TKoraLink *Link = nullptr;
    // The port and the device kind of the sending.
    TKoraSettings *Settings = nullptr;
};

class TFormSenden : public QWidget
{
    Q_OBJECT
public:
    // `state`: the customer window's values (what the list holds and whether it changed).
    TFormSenden(TAdsConnection *connection, TCustomerState &state, const TSendLinkParts &link, QWidget *parent = nullptr);
    ~TFormSenden() override;

    TAdsTable *TableListe;
    TAdsTable *TableEmpfang;
    TAdsTableModel *Model = nullptr;
    TDBGrid *RxDBGrid1;
    QLabel *LabelDatenanzahl;
    QList<QLabel *> StatusPanels;
    QToolBar *ToolBar1;
    QAction *SBtSenden;
    QAction *SBtClear;
    QAction *Btdatensatzloeschen;
    QAction *SBtCancel;
    QAction *BtHelp;
    QAction *SbtExit;

    virtual bool IsTda() const { return false; }
    // The customers the list may hold, when the customer window adds without a
    // capacity of the instrument.
    static constexpr int kZivCapacity = 200;

    virtual void SBtSendenClick();
    void SBtClearClick();
    void BtdatensatzloeschenClick();
    void SBtCancelClick();
    // Empties the list and, after asking when it holds records never taken over,
    // the staging table of received measurements.
    void ClearList();
    // "Datensätze= " and the count.
    void UpdateCount();
    // The customer window adds many customers through TableListe: the grid waits.
    void BeginBulk();
    void EndBulk();
    // A sending runs (the window does not close meanwhile).
    bool Busy() const { return m_busy; }

    ZivSender &Sender() { return *m_sender; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Columns of the grid and the layout section.
    virtual QStringList GridFields() const;
    virtual QString LayoutSection() const { return QStringLiteral("senden"); }
    void setupGrid();
    void showPanels();

    TCustomerState &m_state;
    TSendLinkParts m_link;
    std::unique_ptr<ZivSender> m_sender;
    bool m_busy = false;
    bool m_closeWhenDone = false;
};

// The one send window (ZIV or TDA) and its opening. The program (KoraApp) puts new
// windows into the main window; tests make bare ones.
class TSendForms : public QObject
{
    Q_OBJECT
public:
    std::function<TFormSenden *(bool tda)> Create;
    // Closes the open receive windows before a ZIV window (it needs the port alone).
    std::function<void()> CloseReceiveForms;

    TFormSenden *Current() const { return m_form; }
    bool IsOpen() const { return m_form != nullptr; }
    bool TdaOpen() const;
    // The send window of a kind, made once and brought forward; another kind that is
    // open is closed first, and before the ZIV window an open receive window.
    // nullptr when it could not be made (or the other one did not close).
    TFormSenden *Open(bool tda);

signals:
    // A send window opened or closed (the customer window enables its send-list
    // buttons by it).
    void OpenChanged(bool open);

private:
    QPointer<TFormSenden> m_form;
};
