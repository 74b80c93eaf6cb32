#include "kora/KoraApp.h"

#include "kora/Disclaim.h"
#include "kora/EmpfPro2.h"
#include "kora/Empfang.h"
#include "kora/FormLang.h"
#include "kora/FormParts.h"
#include "kora/Konfig.h"
#include "kora/Kunden.h"
#include "kora/Lang.h"
#include "kora/MInfo.h"
#include "kora/Main.h"
#include "kora/Paswd.h"
#include "kora/SendPro2.h"
#include "kora/TakeOver.h"
#include "kora/WaitWindow.h"
#include "kora/core/ChangeJournal.h"
#include "kora/core/FormGlobal.h"
#include "platform/tables/AdsConnection.h"
#include "shared/Tools.h"
#include "shared/gui/InputDialog.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMdiArea>
#include <QMdiSubWindow>

Q_LOGGING_CATEGORY(lcKoraStart, "hs.kora.start")

namespace {

// A change of several tables that a crash interrupted is completed or undone before
// any window shows the tables. When that cannot be done now (tables in use, a
// write-protected folder, a full disk) its journal stays for the next change or start.
void recoverChanges(TAdsConnection &connection)
{
    try {
        connection.Connect();
    } catch (const EPlatformError &e) {
        // No data folder: the first table that opens says so.
        qCWarning(lcKoraStart).noquote() << "tables not reached:" << e.message();
        return;
    }
    try {
        TChangeJournal::Recover(connection);
    } catch (const EPlatformError &e) {
        qCWarning(lcKoraStart).noquote() << e.message();
        ShowError(e.message()
                  + QStringLiteral("\nSie wird vor der nächsten Änderung und beim nächsten Start erneut versucht."));
    }
}

// Brings an open child window of the workspace back.
void bringBack(QWidget *form)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget())) {
        if (sub->isMinimized())
            sub->showNormal();
        if (sub->mdiArea())
            sub->mdiArea()->setActiveSubWindow(sub);
    }
}

} // namespace

KoraApp::KoraApp(std::unique_ptr<TKoraLink> link)
    : m_settings(link ? link->Settings() : m_ownSettings), m_link(std::move(link))
{
    // A wait for another program's table, at the start and later, says so.
    m_waitWindow = std::make_unique<TWaitWindow>();
    AdsWait::setObserver(m_waitWindow.get());
    if (!m_link) {
        m_ownProgress = std::make_unique<TFormMInfo>();
        m_link = std::make_unique<TKoraLink>(*m_ownProgress, m_settings);
    }
    TKoraLink &kl = *m_link;
    m_mainServices.Settings = &m_settings;
    Language().Settings = &m_settings;
    m_mainServices.Link = &kl;
    m_mainServices.Progress = &ProgressWindow();
    m_mainServices.OpenTransferForm = [this](TransferAction action) { OpenTransferForm(action); };
    m_mainServices.ReceiveFormOpen = [this] { return OpenReceiveForm() != nullptr; };
    // The start order of the windows.
    m_main = std::make_unique<TFormMain>(m_mainServices);
    m_global = std::make_unique<TFormGlobal>(m_settings);
    m_mainServices.Global = m_global.get();
    recoverChanges(*m_global->AdsConnection1);
    TFormMain &main = *m_main;
    QObject::connect(&kl, &TKoraLink::busyChanged, &main, &TFormMain::UpdateCommands);

    // The import-mapping form comes with the customer import.
    QCoreApplication::setApplicationName(QStringLiteral("Kora"));
    m_konfig = std::make_unique<TFormKonfig>(m_settings, &main);
    main.SetKonfig(m_konfig.get());
    m_formlang = std::make_unique<TFormlang>(Language());
    TFormInputx::TranslateHook = [](QWidget *form) { TranslateForm(form); };
    PasswordDlg(m_settings);

    // The customer window, the filing of received measurements, the send windows.
    TAdsConnection &connection = *m_global->AdsConnection1;
    m_mainServices.OpenKundenForm = [this] { openKunden(); };
    m_receiveActions = TakeOverActions(connection, m_customerState, m_settings);
    const TSendLinkParts parts{&kl.Port(), &kl.Host(), &kl.Progress(), &kl.Tda(), &kl, &m_settings};
    m_sendForms.Create = [this, &connection, parts](bool tda) -> TFormSenden * {
        TFormSenden *form = tda ? new TFormSendenPro2(&connection, m_customerState, parts)
                                : new TFormSenden(&connection, m_customerState, parts);
        QMdiSubWindow *sub = m_main->MdiArea->addSubWindow(form);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        return form;
    };
    m_sendForms.CloseReceiveForms = [this] { CloseReceiveForms(); };
    m_mainServices.OpenSendForm = [this](TransferAction action) {
        m_sendForms.Open(action == TransferAction::OpenTdaSend);
    };
    m_mainServices.SendFormOpen = [this] { return m_sendForms.IsOpen(); };
    // The terms of use and their print.
    InstallDisclaimer(&main, m_mainServices);
    main.UpdateCommands();
}

KoraApp::~KoraApp()
{
    delete &PasswordDlg(m_settings);
    // The windows go before what they were handed.
    m_formlang.reset();
    m_konfig.reset();
    m_global.reset();
    m_main.reset();
    if (Language().Settings == &m_settings)
        Language().Settings = nullptr;
    if (AdsWait::observer() == m_waitWindow.get())
        AdsWait::setObserver(nullptr);
}

void KoraApp::OpenTransferForm(TransferAction action)
{
    switch (action) {
    case TransferAction::OpenTdaReceive: openReceive(true); return;
    case TransferAction::OpenZivReceive: openReceive(false); return;
    default:
        if (m_mainServices.OpenSendForm)
            m_mainServices.OpenSendForm(action);
        return;
    }
}

// Made once (as a child of the main window's workspace) and shown.
void KoraApp::openKunden()
{
    if (m_kunden) {
        bringBack(m_kunden);
        m_kunden->show();
        return;
    }
    const TKundenServices services{m_sendForms, m_customerState, ProgressWindow(), m_settings, m_link.get(), [this] { return OpenReceiveForm() != nullptr; }};
    m_kunden = new TFormKunden(m_global->AdsConnection1, services);
    m_kunden->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow *sub = m_main->MdiArea->addSubWindow(m_kunden);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
}

// One window of each kind; an open one is brought back.
void KoraApp::openReceive(bool tda)
{
    TFormEmpfang *open = tda ? static_cast<TFormEmpfang *>(m_tda.data()) : m_ziv.data();
    if (open) {
        bringBack(open);
        return;
    }
    TAdsConnection *connection = m_global->AdsConnection1;
    TFormEmpfang *form;
    if (tda)
        form = m_tda = new TFormEmpfangPro2(*m_link, connection, m_receiveActions);
    else
        form = m_ziv = new TFormEmpfang(*m_link, connection, m_receiveActions);
    form->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow *sub = m_main->MdiArea->addSubWindow(form, Qt::SubWindow | Qt::WindowStaysOnTopHint);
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
