#pragma once
// The one serial port of the instrument link and who uses it. The TDA driver
// works on it whenever nobody else holds it; a run of the ZIV forms acquires it
// for its whole length, and while it does the driver neither uses nor closes it.
#include "platform/serial/Serial.h"

#include <functional>

class LinkHost;
class LinkTexts;

class LinkPort
{
public:
    // link: nullptr for the device; resolver: COM number -> device path.
    explicit LinkPort(std::unique_ptr<ByteLink> link = nullptr, TSerial::PortResolver resolver = {});

    TSerial &serial() { return m_serial; }

    // A run takes the port; fails while another run has it or a driver call is under way.
    bool acquire(const void *user);
    void release(const void *user);
    // The run that holds the port, or nullptr.
    const void *holder() const { return m_holder; }
    bool heldByOther(const void *user) const { return m_holder && m_holder != user; }

    // Set by the driver around each of its calls.
    void setDriverBusy(bool busy) { m_driverBusy = busy; }
    bool driverBusy() const { return m_driverBusy; }

private:
    TSerial m_serial;
    const void *m_holder = nullptr;
    bool m_driverBusy = false;
};

// Opens a port for a run of the ZIV forms at 9600 bits per second (closed first; a
// number outside 1..4 opens nothing). A failure goes to the host's messages, and a
// failed opening also shows the window that explains the two protocols; the port
// is then closed. The caller switches the modem lines.
enum class ZivPortOpen { Open, NotConfigured, OpenFailed, SetupFailed };
ZivPortOpen OpenZivPortOn(LinkHost &host, TSerial &serial, quint32 comPort, const LinkTexts *texts,
                          const std::function<void()> &showProtocolInfo);
