/*
 * Receives measurements over the TDA protocol by putting a TdaReceiver behind the shared receive
 * window. The base class supplies the buttons, grid and take-over flow; this class overrides the
 * steps that run, cancel and stage a receive. Settings are copied into the receiver before every
 * receive and before records are handed on, so changes made since the last run take effect.
 */
#include "kora/EmpfPro2.h"

#include "kora/About.h"
#include "kora/FormParts.h"
#include "kora/core/Global.h"
#include "kora/ReceiveActions.h"
#include "kora/KoraLink.h"
#include "kora/core/Settings.h"
#include "kora/link/TdaReceive.h"
#include "platform/MessageService.h"
#include "platform/tables/AdsTable.h"

TFormEmpfangPro2::TFormEmpfangPro2(TKoraLink &link, TAdsConnection *connection, const TReceiveActions &actions,
                                   QWidget *parent)
    : TFormEmpfang(link, connection, actions,
                   {"FormEmpfangPro2", "Empfang NT", "EmpfangPro2",
                    {QStringLiteral("ID"), QStringLiteral("Name1"), QStringLiteral("Zeit"), QStringLiteral("Typbez")}},
                   parent)
{
    m_rx = std::make_unique<TdaReceiver>(link.Tda(), link.Host(), *connection, &link.Texts());
    m_rx->ShowProtocolInfo = [] { ShowProtocolInfo(); };
    m_rx->AskYesNoCancel = [](const QString &text) {
        return MessageService::instance().askYesNoCancel(QStringLiteral("Question"), text);
    };
}

TFormEmpfangPro2::~TFormEmpfangPro2() = default;

void TFormEmpfangPro2::applySettings()
{
    const TKoraSettings &s = m_link.Settings();
    // olddevice wins over newdevice; with neither set, the kind is detected automatically.
    m_rx->Kind = s.olddevice ? DeviceKind::Old : s.newdevice ? DeviceKind::New : DeviceKind::Automatic;
    m_rx->MaxBaud = s.maxBaud;
    m_rx->LanguageName = s.LanguageName;
    // The link gets the same settings after the receiver's own fields are set.
    m_rx->ProgramDir = ProgramDir();
    m_link.ApplySettings();
}

void TFormEmpfangPro2::receive()
{
    applySettings();
    m_rx->BTEmpfangClick();
}

bool TFormEmpfangPro2::running() const { return m_rx->Running(); }

void TFormEmpfangPro2::cancelRun()
{
    // The driver sees the cancel at its next check of the progress window.
    m_link.Progress().RequestCancel();
}

TAdsTable &TFormEmpfangPro2::staging() { return m_rx->Staging(); }

TReceivedRecords TFormEmpfangPro2::records()
{
    // Settings are applied here too, so take-over and assignment see the current language and
    // device choice.
    applySettings();
    TReceivedRecords r;
    r.Tda = true;
    r.Form = this;
    r.Staging = &staging();
    return r;
}

void TFormEmpfangPro2::afterTakeOver()
{
    // After a take-over this window closes itself, unlike the ZIV window, which stays open.
    CloseWindow(this);
}
