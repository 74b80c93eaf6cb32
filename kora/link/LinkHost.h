#pragma once
// Time and the event loop as the link protocols see them. The protocols wait by
// pumping the host, never by sleeping on their own, so tests drive them with a
// manual clock and a scripted peer; the program uses EventLoopLinkHost.
#include "kora/link/LinkMessage.h"

#include <QtGlobal>

#include <functional>
#include <memory>

class TSerial;

// A repeating timer (the 100 ms tick of the TDA driver, the 1 s countdown of the
// ZIV forms).
class LinkTicker
{
public:
    virtual ~LinkTicker() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

class LinkHost
{
public:
    virtual ~LinkHost() = default;
    // Milliseconds of a monotonic clock.
    virtual qint64 msecs() = 0;
    // The date and time of day (days since 30.12.1899) for logs and file stamps.
    virtual double now() = 0;
    // Lets the event loop run once, then waits at most maxWaitMs for input on serial
    // (nullptr: just the time).
    virtual void pump(TSerial *serial, int maxWaitMs) = 0;
    // Waits ms milliseconds while the event loop runs.
    virtual void sleep(int ms) = 0;
    virtual std::unique_ptr<LinkTicker> createTicker(int intervalMs, std::function<void()> onTick) = 0;

    // The window side shows the link's messages and answers its questions; the link
    // shows no box of its own. They may come in the middle of a transfer, in the
    // order the user is to see them. Unset: messages go to the log, questions are
    // answered No.
    std::function<void(const LinkMessage &)> ShowMessage;
    // True for Yes.
    std::function<bool(const QString &question)> AskQuestion;

    void show(const LinkMessage &message);
    bool ask(const QString &question);
};

// The program's host: Qt's event loop, QTimer tickers, the system clock.
class EventLoopLinkHost : public LinkHost
{
public:
    EventLoopLinkHost();
    qint64 msecs() override;
    double now() override;
    void pump(TSerial *serial, int maxWaitMs) override;
    void sleep(int ms) override;
    std::unique_ptr<LinkTicker> createTicker(int intervalMs, std::function<void()> onTick) override;

private:
    qint64 m_start;
};

// The ZIV forms' wait for one byte, counted down in seconds by a 1 s ticker.
class LinkCountdown
{
public:
    explicit LinkCountdown(LinkHost &host);
    ~LinkCountdown();
    // Pumps until a byte waits on `serial` (true), or `seconds` have run out (0 or
    // less: no limit) or `stop` says so (false).
    bool WaitForByte(TSerial &serial, int seconds, const std::function<bool()> &stop);

private:
    LinkHost &m_host;
    std::unique_ptr<LinkTicker> m_ticker;
    int m_left = 0;
};
