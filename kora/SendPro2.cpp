/*
 * The TDA send window reuses the send-list window with an extra Anlagennummer column and its own
 * layout section. It replaces the sending, which goes through TdaSendList with the device kind and
 * maximum baud rate from the settings instead of through ZivSender.
 */
#include "kora/SendPro2.h"

#include "kora/core/CustomerState.h"
#include "platform/gui/data/DataSetModel.h"
#include "kora/FormParts.h"
#include "kora/Lang.h"
#include "kora/KoraLink.h"
#include "kora/core/Settings.h"
#include "kora/link/ListSend.h"
#include "kora/link/TdaReceive.h"

#include <QAction>

#include <optional>

TFormSendenPro2::TFormSendenPro2(TAdsConnection *connection, TCustomerState &state, const TSendLinkParts &link,
                                 QWidget *parent)
    : TFormSenden(connection, state, link, parent)
{
    MarkForm(this, QStringLiteral("FormSendenPro2"));
    setWindowTitle(QStringLiteral("Senden NT"));
}

QStringList TFormSendenPro2::GridFields() const
{
    return {QStringLiteral("ID"), QStringLiteral("Name1"), QStringLiteral("Anlagennummer")};
}

void TFormSendenPro2::SBtSendenClick()
{
    // This guard needs the TDA driver rather than m_sender, which this window does not use for
    // sending.
    if (m_busy || !m_link.Tda)
        return;
    m_busy = true;
    std::optional<TKoraLink::Run> run;
    if (m_link.Link)
        run.emplace(*m_link.Link);
    SBtSenden->setEnabled(false);
    const TKoraSettings &s = *m_link.Settings;
    // automatic takes precedence over newdevice; for example, automatic false and newdevice true
    // gives New, and both false gives Old.
    const DeviceKind kind = s.automatic ? DeviceKind::Automatic : s.newdevice ? DeviceKind::New : DeviceKind::Old;
    Model->SetSuspended(true);
    const QList<SendListEntry> list = ReadSendList(*TableListe);
    static const TMessageTableTexts texts;
    TdaSendList(*m_link.Tda, kind, s.maxBaud, list, &texts);
    Model->SetSuspended(false);
    SBtSenden->setEnabled(true);
    m_busy = false;
    if (m_closeWhenDone)
        CloseWindow(this);
}
