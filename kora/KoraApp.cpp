#include "kora/KoraApp.h"

#include "kora/Disclaim.h"
#include "kora/EmpfPro2.h"
#include "kora/Empfang.h"
#include "kora/FormLang.h"
#include "kora/FormParts.h"
#include "kora/Konfig.h"
#include "kora/KoraHooks.h"
#include "kora/KoraLink.h"
#include "kora/Kunden.h"
#include "kora/Lang.h"
#include "kora/MInfo.h"
#include "kora/Main.h"
#include "kora/Paswd.h"
#include "kora/SendList.h"
#include "kora/SendPro2.h"
#include "kora/TakeOver.h"
#include "kora/core/FormGlobal.h"
#include "shared/gui/InputDialog.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

KoraApp::KoraApp(std::unique_ptr<TKoraLink> link) : m_link(link ? std::move(link) : std::make_unique<TKoraLink>())
{
    // The start order of the windows.
    m_main = std::make_unique<TFormMain>();
    m_global = std::make_unique<TFormGlobal>();
    TFormMain &main = *m_main;
    TKoraLink &kl = *m_link;
    SetInstrumentLink(&kl);
    QObject::connect(&kl, &TKoraLink::busyChanged, &main, &TFormMain::UpdateCommands);
    TKoraHooks &hooks = KoraHooks();
    hooks.OpenTransferForm = [this](TransferAction action) { OpenTransferForm(action); };
    hooks.ReceiveFormOpen = [this] { return OpenReceiveForm() != nullptr; };

    // The import-mapping form comes with the customer import.
    QCoreApplication::setApplicationName(QStringLiteral("Kora"));
    m_konfig = std::make_unique<TFormKonfig>(&main);
    main.SetKonfig(m_konfig.get());
    FormMInfo();
    m_formlang = std::make_unique<TFormlang>(Language());
    TFormInputx::TranslateHook = [](QWidget *form) { TranslateForm(form); };
    PasswordDlg();

    // The customer window, the filing of received measurements, the send windows.
    TAdsConnection &connection = *m_global->AdsConnection1;
    hooks.OpenKundenForm = OpenKundenForm;
    RegisterTakeOverHooks(connection);
    QPointer<TFormMain> window(&main);
    const TSendLinkParts parts{&kl.Port(), &kl.Host(), &kl.Progress(), &kl.Tda()};
    SendForms().Create = [window, &connection, parts](bool tda) -> TFormSenden * {
        if (!window)
            return nullptr;
        TFormSenden *form = tda ? new TFormSendenPro2(&connection, parts) : new TFormSenden(&connection, parts);
        QMdiSubWindow *sub = window->MdiArea->addSubWindow(form);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        return form;
    };
    SendForms().CloseReceiveForms = [this] { CloseReceiveForms(); };
    hooks.OpenSendForm = [](TransferAction action) { SendForms().Open(action == TransferAction::OpenTdaSend); };
    hooks.SendFormOpen = [] { return SendForms().IsOpen(); };
    // The terms of use and their print.
    InstallDisclaimerHooks(&main);
    main.UpdateCommands();
}

KoraApp::~KoraApp()
{
    delete &PasswordDlg();
    delete &FormMInfo();
    SendForms().Create = nullptr;
    SendForms().CloseReceiveForms = nullptr;
    KoraHooks() = TKoraHooks();
    SetInstrumentLink(nullptr);
}

void KoraApp::OpenTransferForm(TransferAction action)
{
    switch (action) {
    case TransferAction::OpenTdaReceive: openReceive(true); return;
    case TransferAction::OpenZivReceive: openReceive(false); return;
    default:
        if (KoraHooks().OpenSendForm)
            KoraHooks().OpenSendForm(action);
        return;
    }
}

// One window of each kind; an open one is brought back.
void KoraApp::openReceive(bool tda)
{
    TFormMain &main = *m_main;
    TFormEmpfang *open = tda ? static_cast<TFormEmpfang *>(m_tda.data()) : m_ziv.data();
    if (open) {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(open->parentWidget())) {
            if (sub->isMinimized())
                sub->showNormal();
            main.MdiArea->setActiveSubWindow(sub);
        }
        return;
    }
    TFormEmpfang *form;
    if (tda)
        form = m_tda = new TFormEmpfangPro2(*m_link, m_global->AdsConnection1);
    else
        form = m_ziv = new TFormEmpfang(*m_link, m_global->AdsConnection1);
    form->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow *sub = main.MdiArea->addSubWindow(form, Qt::SubWindow | Qt::WindowStaysOnTopHint);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // Closed is gone, also before the deferred delete.
    QObject::connect(form, &TFormEmpfang::closed, form, [this, form] {
        if (m_ziv == form)
            m_ziv = nullptr;
        if (m_tda == form)
            m_tda = nullptr;
    });
    sub->show();
}

TFormEmpfang *KoraApp::OpenReceiveForm() const
{
    if (m_tda)
        return m_tda;
    return m_ziv;
}

void KoraApp::CloseReceiveForms()
{
    for (TFormEmpfang *form : {static_cast<TFormEmpfang *>(m_tda.data()), m_ziv.data()})
        if (form)
            CloseWindow(form);
}
