/*
 * Setters for the selected customer and the send-list count emit their change signal only when the
 * value differs, and a rename carries the selection along.
 */
#include "kora/core/CustomerState.h"

void TCustomerState::SetSelectedCustomer(const QString &number)
{
    if (number == m_selected)
        return;
    m_selected = number;
    emit SelectedCustomerChanged(number);
}

void TCustomerState::SetSendListCount(int count)
{
    if (count == m_listCount)
        return;
    m_listCount = count;
    emit SendListCountChanged(count);
}

void TCustomerState::CustomerRenamed(const QString &oldNumber, const QString &newNumber)
{
    // An empty selection is never moved, and an empty new number, as with a deleted customer,
    // clears it.
    if (!m_selected.isEmpty() && m_selected == oldNumber)
        SetSelectedCustomer(newNumber);
}

