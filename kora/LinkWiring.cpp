/*
 * Connects the instrument link to the main window and keeps at most one receive window of each
 * kind, ZIV and TDA, in the MDI area. InstallInstrumentLink installs the link, ties its busy
 * signal to UpdateCommands and fills the hooks, so the main window's transfer commands reach
 * openReceive through OpenTransferForm. The two guarded pointers are the state all functions here
 * share: openReceive fills them, the closed signal clears them, and OpenReceiveForm and
 * CloseReceiveForms read them.
 */
#include "kora/LinkWiring.h"

#include "kora/EmpfPro2.h"
#include "kora/Empfang.h"
#include "kora/FormParts.h"
#include "kora/core/FormGlobal.h"
#include "kora/KoraHooks.h"
#include "kora/KoraLink.h"
#include "kora/Main.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace {

// Guarded pointers turn null when their window is destroyed; the closed handler below clears them
// earlier.
QPointer<TFormEmpfang> g_ziv;
QPointer<TFormEmpfangPro2> g_tda;

// One window of each kind; an open one is brought back.
void openReceive(TFormMain &main, TKoraLink &link, bool tda)
{
    // The cast to the base type is needed because the conditional operator must give both branches
    // one type.
    TFormEmpfang *open = tda ? static_cast<TFormEmpfang *>(g_tda.data()) : g_ziv.data();
    if (open) {
        // Only a window that sits in an MDI sub-window is brought forward; either way no second
        // window of the same kind opens.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(open->parentWidget())) {
            if (sub->isMinimized())
                sub->showNormal();
            main.MdiArea->setActiveSubWindow(sub);
        }
        return;
    }
    // Without the global data module there is no connection to hand to the window, so nothing
    // opens.
    TFormGlobal *global = FormGlobal();
    if (!global)
        return;
    TFormEmpfang *form;
    if (tda)
        form = g_tda = new TFormEmpfangPro2(link, global->AdsConnection1);
    else
        form = g_ziv = new TFormEmpfang(link, global->AdsConnection1);
    form->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow *sub = main.MdiArea->addSubWindow(form, Qt::SubWindow | Qt::WindowStaysOnTopHint);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // Closed is gone, also before the deferred delete.
    QObject::connect(form, &TFormEmpfang::closed, form, [form] {
        if (g_ziv == form)
            g_ziv = nullptr;
        if (g_tda == form)
            g_tda = nullptr;
    });
    sub->show();
}

} // namespace

void InstallInstrumentLink(TFormMain &main, TKoraLink &link)
{
    SetInstrumentLink(&link);
    QObject::connect(&link, &TKoraLink::busyChanged, &main, &TFormMain::UpdateCommands);
    TKoraHooks &hooks = KoraHooks();
    hooks.OpenTransferForm = [&main, &link](TransferAction action) {
        switch (action) {
        case TransferAction::OpenTdaReceive: openReceive(main, link, true); return;
        case TransferAction::OpenZivReceive: openReceive(main, link, false); return;
        default:
            if (KoraHooks().OpenSendForm)
                KoraHooks().OpenSendForm(action);
            return;
        }
    };
    // True while either receive window is open.
    hooks.ReceiveFormOpen = [] { return OpenReceiveForm() != nullptr; };
    main.UpdateCommands();
}

TFormEmpfang *OpenReceiveForm()
{
    if (g_tda)
        return g_tda;
    return g_ziv;
}

void CloseReceiveForms()
{
    // Both pointers are read into the list before any close, because closing runs the closed
    // handler, which clears them.
    for (TFormEmpfang *form : {static_cast<TFormEmpfang *>(g_tda.data()), g_ziv.data()})
        if (form)
            CloseWindow(form);
}
