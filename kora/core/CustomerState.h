#pragma once
// The values the customer window keeps for the transfer windows (one set, owned
// by the program's composition root and handed to the windows): whether it exists
// and is shown, the customer last selected in its grid (the one received
// measurements are assigned to), and what the send-list commands added.
#include <QObject>
#include <QString>

class TCustomerState : public QObject
{
    Q_OBJECT
public:
    bool CustomerFormExists() const { return m_exists; }
    bool CustomerFormShown() const { return m_shown; }
    QString SelectedCustomer() const { return m_selected; }
    bool SendListChanged() const { return m_listChanged; }
    int SendListCount() const { return m_listCount; }

    void SetCustomerFormExists(bool exists) { m_exists = exists; }
    void SetCustomerFormShown(bool shown) { m_shown = shown; }
    void SetSelectedCustomer(const QString &number);
    void SetSendListChanged(bool changed) { m_listChanged = changed; }
    void SetSendListCount(int count);

    // A customer number changed or went away: the selection follows a rename and is
    // cleared with a deleted customer (an empty new number) or an emptied table.
    void CustomerRenamed(const QString &oldNumber, const QString &newNumber);
    void CustomersEmptied() { SetSelectedCustomer(QString()); }

signals:
    void SelectedCustomerChanged(const QString &number);
    void SendListCountChanged(int count);
    // Stored measurements or dates of last measurement changed outside the customer
    // window (take-over, assignment): it reads its tables anew.
    void MeasurementsFiled();
    // The assignment clears the customer grid's multiple selection.
    void ClearSelectionRequested();

private:
    bool m_exists = false;
    bool m_shown = false;
    QString m_selected;
    bool m_listChanged = false;
    int m_listCount = 0;
};
