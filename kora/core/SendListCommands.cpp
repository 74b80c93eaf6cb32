/*
 * Derives the send list's customer limit from an instrument's R301 reply. It also appends a
 * customer row to the send list table within that limit, turning away an ID already present.
 */
#include "kora/core/SendListCommands.h"

#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"
#include "shared/Funcs.h"

#include <cmath>

Result<int> ListCapacity(const QString &r301Reply)
{
    qsizetype pos = 0;
    // Only the first field of the reply counts. If it is blank after trimming, the result is the
    // default of 200.
    const QString field = NextField(r301Reply, pos).trimmed();
    if (field.isEmpty())
        return 200;
    bool ok = false;
    const qint64 records = field.toLongLong(&ok);
    if (!ok || records < 0)
        return ResultError(QStringLiteral("Das Gerät meldet keine gültige Speichergröße (\"%1\"). Es wurde nichts in "
                                          "die Sendeliste übernommen.").arg(field));
    // Halves the record count and rounds ties to even under the default rounding mode: 401 gives
    // 200 and 403 gives 202. The cap at 1e9 keeps the int conversion in range.
    return int(qMin<double>(std::nearbyint(double(records) / 2.0), 1e9));
}

SendAddResult AddToSendList(TAdsTable &list, const SendListEntry &customer, int capacity)
{
    // The capacity check comes before the duplicate check, so a full list reports Full even for a
    // customer already on it.
    if (list.RecordCount() >= capacity)
        return SendAddResult::Full;
    if (list.Locate(QStringLiteral("ID"), {customer.id}))
        return SendAddResult::Duplicate;
    list.Append();
    list.FieldByName(QStringLiteral("ID"))->SetAsString(customer.id);
    list.FieldByName(QStringLiteral("Name1"))->SetAsString(customer.name1);
    list.FieldByName(QStringLiteral("Anlagennummer"))->SetAsString(customer.plant);
    list.Post();
    return SendAddResult::Added;
}
