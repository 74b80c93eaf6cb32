#pragma once
// "EMPFANGSLISTE  ZIV Protokoll": the ZIV receive window over the staging table
// MessInfoTMP.adt, and the base of the TDA receive window. The receive itself is
// ZivReceiver's (kora/link); the window shows its state and keeps the close rules:
// closing during a run cancels the run and closes the window when it has ended.
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class TAdsConnection;
class TAdsTable;
class TAdsTableModel;
class TDBGrid;
class TKoraLink;
class ZivReceiver;
struct TReceiveActions;
struct TReceivedRecords;

class TFormEmpfang : public QWidget
{
    Q_OBJECT
public:
    // `actions` stays the caller's; the buttons follow it at UpdateButtons().
    TFormEmpfang(TKoraLink &link, TAdsConnection *connection, const TReceiveActions &actions,
                 QWidget *parent = nullptr);
    ~TFormEmpfang() override;

    QWidget *Panel1;
    QPushButton *BTEmpfang;
    QPushButton *BtKundenzuordnung;
    QPushButton *SBtClear;
    QPushButton *SBtCancel;
    QPushButton *BtHelp;
    QPushButton *SBTExit;
    TDBGrid *RxDBGrid1;
    QWidget *StatusBar1;
    QList<QLabel *> StatusPanels;

    // "vom Gerät": one receive run (asks first when old records are staged).
    void BTEmpfangClick();
    // "ABBRUCH": stops a run, closes the port, offers to empty the staging table.
    void SBtCancelClick();
    void SBTExitClick();
    void BtHelpClick();
    // "alle Daten Übernehmen" and "Daten zuordnen": the take-over and the assignment.
    void SBtClearClick();
    void BtKundenzuordnungClick();

    bool Running() const;
    TAdsTable &StagingTable();
    // The buttons that start work follow the link's and the hooks' state.
    void UpdateButtons();
    // The ZIV receive (nullptr in the TDA window).
    ZivReceiver *Ziv() const { return m_ziv.get(); }

signals:
    // The window was closed (it is deleted afterwards).
    void closed();

protected:
    struct Variant
    {
        const char *formName;
        const char *caption;
        const char *layoutSection;
        QStringList columns;
    };
    TFormEmpfang(TKoraLink &link, TAdsConnection *connection, const TReceiveActions &actions, const Variant &variant,
                 QWidget *parent);

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    // What differs in the TDA window.
    virtual void receive();
    virtual bool running() const;
    virtual void cancelRun();
    virtual TAdsTable &staging();
    virtual TReceivedRecords records();
    virtual void afterTakeOver() {}

    TKoraLink &m_link;
    const TReceiveActions &m_actions;
    TAdsConnection *m_connection;

private:
    void build(const Variant &variant);
    void showPanels();
    void reloadGrid();
    void restoreLayout();
    void saveLayout();

    std::unique_ptr<ZivReceiver> m_ziv;
    TAdsTableModel *m_model = nullptr;
    QStringList m_columns;
    QString m_layoutSection;
    bool m_shownOnce = false;
    bool m_closeRequested = false;
};
