#pragma once
// What the main window and the customer window need of the instrument driver. The
// driver implements it; without one, the commands that use the link stay disabled.
#include <QString>

class TInstrumentLink
{
public:
    virtual ~TInstrumentLink() = default;

    // Service mode, then the firmware version text (empty on time-out).
    virtual QString EnterServiceAndGetVersion() = 0;
    // Wake-up and the version query alone.
    virtual QString QueryFirmwareVersion() = 0;
    virtual void EnterService() = 0;
    // One command ('R' or 'W', three-digit number, data) and its reply; empty on failure.
    virtual QString Command(QChar letter, int number, const QString &data) = 0;
    // Reads one more reply line.
    virtual bool ReadReply() = 0;
    // Discards what the instrument sent unasked (a driver without it: nothing).
    virtual void DrainInput() {}
    // "End of session" to the instrument, then the port is closed.
    virtual void EndSession() = 0;
    // The error of the last operation (0 none).
    virtual int LinkError() const = 0;
    // Whether this run has opened the port.
    virtual bool PortOpened() const = 0;
    // Forgets the data lines before a send form fills them.
    virtual void ClearLines() = 0;
    // The traffic log window.
    virtual void ShowLog() = 0;
    // True while a transfer or a driver call uses the link (the link commands wait).
    virtual bool Busy() const { return false; }
    // An operation that needs service mode begins (true) or ends (false): meanwhile a
    // command that finds the port closed enters service mode again first.
    virtual void ServiceOperation(bool running) { (void)running; }
};

// Marks an operation that needs service mode for the life of a scope.
class TServiceOperation
{
public:
    explicit TServiceOperation(TInstrumentLink &link) : m_link(link) { m_link.ServiceOperation(true); }
    ~TServiceOperation() { m_link.ServiceOperation(false); }
    TServiceOperation(const TServiceOperation &) = delete;
    TServiceOperation &operator=(const TServiceOperation &) = delete;

private:
    TInstrumentLink &m_link;
};
