#pragma once
// The table viewer "Tabellenbetrachter": opens a table of an alias, shows and edits
// its records in a grid, orders them by an index, edits memo fields in a dialog,
// prints the table's structure through the print form and empties the table. One
// window at a time; it is released when it closes.
#include "platform/gui/data/DBGrid.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QMainWindow>
#include <QStringList>

class QAction;
class QComboBox;
class QPushButton;
class TDBNavigator;
class TFormPrint;
class TAdsTableModel;

// Whether the viewer window exists.
extern bool ViewerOpen;

// The print command lines of a table's structure: title, one ruled line per field
// (name, type, size, BCD decimals, "(index)" for the fields of the current index),
// one line per index.
QStringList TableStructureLines(const TAdsTable &table);

class TformadsExplorer : public QMainWindow
{
    Q_OBJECT
public:
    explicit TformadsExplorer(TFormPrint &print, QWidget *parent = nullptr);
    ~TformadsExplorer() override;

    // Shows the viewer on an alias with a table name preset; the table is closed.
    void ShowTableViewer(const QString &alias, const QString &table);

    TAdsConnection Connection;
    TAdsTable Table1;
    TAdsTableModel *Model() const { return m_model; }

    // Commands.
    void BtOeffnenClick();
    void BtSchliessenClick();
    void CBIndexChange();
    void DBGrid1DblClick();
    void PrintTableStructure();
    void TabelleLeerenClick();

    // Components.
    QComboBox *cboxTables = nullptr;
    QPushButton *BtOeffnen = nullptr;
    QPushButton *BtSchliessen = nullptr;
    TDBNavigator *DBNavigator1 = nullptr;
    QComboBox *CBIndex = nullptr;
    TDBGrid *DBGrid1 = nullptr;
    QAction *MnStrukturDrucken = nullptr;
    QAction *MnTabelleLeeren = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // False when a pending edit could not be posted (reported); the table stays open.
    bool CloseTable();
    void TableStateChanged();
    void SetColumnWidths();

    TFormPrint &m_print;
    TAdsTableModel *m_model = nullptr;
    QMetaObject::Connection m_focusWatch;
};
