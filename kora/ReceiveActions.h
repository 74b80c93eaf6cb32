#pragma once
// What a receive window hands to the take-over and the assignment of its records.
#include <functional>

class QWidget;
class TAdsTable;

struct TReceivedRecords
{
    bool Tda = false;               // the TDA window, else the ZIV one
    QWidget *Form = nullptr;        // parent of the questions
    TAdsTable *Staging = nullptr;   // MessInfoTMP.adt; the cursor stands on the selected row
};

// The receive windows' "alle Daten Übernehmen" (afterwards the TDA window closes)
// and "Daten zuordnen"; their buttons stay disabled while empty.
struct TReceiveActions
{
    std::function<void(const TReceivedRecords &)> TakeOverAfterReceive;
    std::function<void(const TReceivedRecords &)> AssignReceived;
};
