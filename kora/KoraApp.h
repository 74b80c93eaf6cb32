#pragma once
// The one place where Kora's parts are made and joined: the instrument link, the
// database connection, the main window, and the makers of the transfer windows
// (receive and send) that go into the main window. Every window is handed what it
// uses by its constructor; nothing is looked up through globals.
#include "kora/KoraLink.h"
#include "kora/MInfo.h"
#include "kora/MainServices.h"
#include "kora/ReceiveActions.h"
#include "kora/SendList.h"
#include "kora/core/CustomerState.h"
#include "kora/core/Settings.h"
#include "kora/core/TransferDispatch.h"

#include <QPointer>

#include <memory>

class TFormEmpfang;
class TFormEmpfangPro2;
class TFormKunden;
class TFormGlobal;
class TFormKonfig;
class TFormMain;
class TFormlang;
class TWaitWindow;

class KoraApp
{
public:
    // Without `link` the program's own link on the configured ports, with a progress
    // window and settings of its own; else the progress window and the settings are
    // the link's.
    explicit KoraApp(std::unique_ptr<TKoraLink> link = nullptr);
    ~KoraApp();
    KoraApp(const KoraApp &) = delete;
    KoraApp &operator=(const KoraApp &) = delete;

    TKoraLink &Link() { return *m_link; }
    TFormGlobal &Global() { return *m_global; }
    TFormMain &Main() { return *m_main; }
    TFormMInfo &ProgressWindow() { return m_link->Progress().Window(); }
    TSendForms &SendForms() { return m_sendForms; }
    TCustomerState &CustomerState() { return m_customerState; }
    TKoraSettings &Settings() { return m_settings; }
    // What the main window and the receive windows are handed; tests put fakes in.
    TMainServices &MainServices() { return m_mainServices; }
    TReceiveActions &ReceiveActions() { return m_receiveActions; }

    // The transfer window of a dispatch decision (receive windows here, send
    // windows through the send-window maker).
    void OpenTransferForm(TransferAction action);
    // The open receive window (the TDA one first), or nullptr.
    TFormEmpfang *OpenReceiveForm() const;
    // Closes the open receive windows (a ZIV send window opens only without them).
    void CloseReceiveForms();

private:
    void openReceive(bool tda);
    void openKunden();

    // Made in this order; the link outlives the windows that use it.
    std::unique_ptr<TWaitWindow> m_waitWindow;
    TKoraSettings m_ownSettings;
    TKoraSettings &m_settings;
    std::unique_ptr<TFormMInfo> m_ownProgress;
    std::unique_ptr<TKoraLink> m_link;
    TMainServices m_mainServices;
    TReceiveActions m_receiveActions;
    TCustomerState m_customerState;
    TSendForms m_sendForms;
    std::unique_ptr<TFormMain> m_main;
    std::unique_ptr<TFormGlobal> m_global;
    std::unique_ptr<TFormKonfig> m_konfig;
    std::unique_ptr<TFormlang> m_formlang;
    QPointer<TFormKunden> m_kunden;
    QPointer<TFormEmpfang> m_ziv;
    QPointer<TFormEmpfangPro2> m_tda;
};
