/*
 * Fills the program-wide hook table so other code can open the customer window and the send
 * windows, and installs the take-over hooks for the connection. The send-window factory adds each
 * new send form to the main window's MDI area, choosing the TDA or the plain form.
 */
#include "kora/CustomerHooks.h"

#include "kora/Kunden.h"
#include "kora/KoraHooks.h"
#include "kora/KoraLink.h"
#include "kora/Main.h"
#include "kora/SendList.h"
#include "kora/SendPro2.h"
#include "kora/TakeOver.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

void InstallCustomerHooks(TFormMain &main, TAdsConnection &connection, TKoraLink &link)
{
    TKoraHooks &hooks = KoraHooks();
    hooks.OpenKundenForm = OpenKundenForm;
    RegisterTakeOverHooks(connection);
    // Through the guarded pointer, the factory returns null instead of using a main window that
    // has been deleted.
    QPointer<TFormMain> window(&main);
    const TSendLinkParts parts{&link.Port(), &link.Host(), &link.Progress(), &link.Tda()};
    SendForms().Create = [window, &connection, parts](bool tda) -> TFormSenden * {
        if (!window)
            return nullptr;
        TFormSenden *form = tda ? new TFormSendenPro2(&connection, parts) : new TFormSenden(&connection, parts);
        QMdiSubWindow *sub = window->MdiArea->addSubWindow(form);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        return form;
    };
    hooks.OpenSendForm = [](TransferAction action) { SendForms().Open(action == TransferAction::OpenTdaSend); };
    hooks.SendFormOpen = [] { return SendForms().IsOpen(); };
    // Commands are refreshed now that the hooks they depend on are set.
    main.UpdateCommands();
}
