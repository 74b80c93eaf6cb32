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
    if (!m_selected.isEmpty() && m_selected == oldNumber)
        SetSelectedCustomer(newNumber);
}

void TCustomerState::Reset()
{
    m_exists = false;
    m_shown = false;
    SetSelectedCustomer(QString());
    m_listChanged = false;
    SetSendListCount(0);
}

TCustomerState &CustomerState()
{
    static TCustomerState state;
    return state;
}
