#include "kora/link/LinkPort.h"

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
