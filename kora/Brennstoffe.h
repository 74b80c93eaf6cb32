/*
 * Declares the fuel window: its table, its grid model, its toolbar actions and the handlers the
 * constructor connects to them.
 */
#pragma once
// "Brennstoffe ": the fuel table as a child window of the main window.
#include <QWidget>

struct TKoraSettings;
class QAction;
class QToolBar;
class TAdsConnection;
class TAdsTable;
class TAdsTableModel;
class TDBGrid;
class TDBNavigator;

class TFormBrennstoff : public QWidget
{
    Q_OBJECT
public:
    // Highest number BtNeuClick will give out; each new fuel gets the highest existing number plus
    // one.
    static constexpr int kMaxFuelNumber = 32767;

    // `settings` pick the language of the help.
    TFormBrennstoff(TAdsConnection *connection, const TKoraSettings &settings, QWidget *parent = nullptr);
    ~TFormBrennstoff() override;

    TAdsTable *TableBrennstoff;
    // Null until the first show creates it over the opened table.
    TAdsTableModel *Model = nullptr;
    QToolBar *SpeedBar1;
    QAction *BtExit;
    QAction *BtHelp;
    TDBNavigator *DBNBrennstoff;
    QAction *BtNeu;
    QAction *BtEdit;
    QAction *BtLoeschen;
    TDBGrid *DBGridBrennstoff;

    void BtNeuClick();
    void BtEditClick();
    void BtLoeschenClick();
    void GridEnter();
    void GridDelete();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void browseOnly();
};
