#include "platform/tables/AdsTableOps.h"

#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

void EmptyExclusive(TAdsTable &table)
{
    const bool wasOpen = table.Active();
    const bool wasExclusive = table.Exclusive();
    // Back to the caller's mode; on a failure only when the caller had the table open.
    auto reopen = [&](bool open) {
        table.Close();
        table.SetExclusive(wasExclusive);
        if (open)
            table.Open();
    };
    table.Close();
    table.SetExclusive(true);
    try {
        if (TAdsConnection *c = table.Connection(); c && !c->IsConnected())
            c->Connect();
        table.Open();
        table.EmptyTable();
    } catch (const EPlatformError &e) {
        const auto *ads = dynamic_cast<const EAdsError *>(&e);
        const EAdsError failed(QStringLiteral("Die Tabelle %1 wurde nicht geleert: %2").arg(table.TableName(), e.message()),
                               ads ? ads->kind() : EAdsError::General);
        try {
            reopen(wasOpen);
        } catch (const EPlatformError &) {
            // The table stays closed; the reason the emptying failed matters more.
        }
        throw failed;
    } catch (...) {
        table.Close();
        table.SetExclusive(wasExclusive);
        throw;
    }
    reopen(true);
}
