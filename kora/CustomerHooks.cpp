#include "kora/CustomerHooks.h"

#include "kora/Kunden.h"
#include "kora/KoraHooks.h"
#include "kora/Main.h"
#include "kora/SendList.h"
#include "kora/SendPro2.h"
#include "kora/TakeOver.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

void InstallCustomerHooks(TFormMain &main, TAdsConnection &connection, const TSendLinkParts &link)
{
    TKoraHooks &hooks = KoraHooks();
    hooks.OpenKundenForm = OpenKundenForm;
    RegisterTakeOverHooks(connection);
    if (link.Port && link.Host && link.Progress && link.Tda) {
        QPointer<TFormMain> window(&main);
        SendForms().Create = [window, &connection, link](bool tda) -> TFormSenden * {
            if (!window)
                return nullptr;
            TFormSenden *form = tda ? new TFormSendenPro2(&connection, link) : new TFormSenden(&connection, link);
            QMdiSubWindow *sub = window->MdiArea->addSubWindow(form);
            sub->setAttribute(Qt::WA_DeleteOnClose);
            return form;
        };
        hooks.OpenSendForm = [](TransferAction action) { SendForms().Open(action == TransferAction::OpenTdaSend); };
        hooks.SendFormOpen = [] { return SendForms().IsOpen(); };
    }
    main.UpdateCommands();
}
