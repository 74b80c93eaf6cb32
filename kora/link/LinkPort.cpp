/*
 * Tracks which run owns the instrument's one serial port and opens that port for a ZIV run.
 * acquire admits a run only when nobody holds the port and no driver call is under way, and it
 * answers true again for the current holder. release frees the port only for its holder.
 * OpenZivPortOn closes, configures and opens the port, and reports each failure to the host.
 */
#include "kora/link/LinkPort.h"

#include "kora/link/LinkTexts.h"
#include "kora/link/LinkHost.h"

LinkPort::LinkPort(std::unique_ptr<ByteLink> link, TSerial::PortResolver resolver)
    : m_serial(std::move(link))
{
    m_serial.DeviceForPort = std::move(resolver);
}

bool LinkPort::acquire(const void *user)
{
    if (m_holder == user)
        return true;
    if (m_holder || m_driverBusy)
        return false;
    m_holder = user;
    return true;
}

void LinkPort::release(const void *user)
{
    if (m_holder == user)
        m_holder = nullptr;
}

ZivPortOpen OpenZivPortOn(LinkHost &host, TSerial &s, quint32 comPort, const LinkTexts *texts, const std::function<void()> &showProtocolInfo)
{
    auto text = [texts](int index) { return LinkTextOf(texts, MsgTable::Msgdlg, index); };
    s.Close();
    // Port 0 or a number above 4 returns NotConfigured with the port already closed and no message
    // shown.
    if (comPort < 1 || comPort > 4)
        return ZivPortOpen::NotConfigured;
    s.Port = comPort;
    s.BaudRate = 9600;
    s.NoErrorChar = true;
    s.Open();
    if (s.Failed) {
        host.show(LinkMessage::error(text(LinkText::FehlerOeffnen) + QString::number(comPort)));
        if (showProtocolInfo)
            showProtocolInfo();
        s.Close();
        return ZivPortOpen::OpenFailed;
    }
    s.Setup();
    if (s.Failed) {
        host.show(LinkMessage::error(text(LinkText::FehlerInit) + QString::number(comPort)));
        s.Close();
        return ZivPortOpen::SetupFailed;
    }
    return ZivPortOpen::Open;
}
