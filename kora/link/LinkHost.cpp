/*
 * Gives the link protocols time, waiting and messages through a LinkHost. EventLoopLinkHost
 * implements it with Qt's event loop, a process-wide monotonic clock and QTimer tickers.
 * LinkCountdown uses a host to wait a number of seconds for a serial byte. Every wait processes
 * events, so ticker callbacks such as the countdown's decrement run inside pump calls.
 */
#include "kora/link/LinkHost.h"

#include "platform/DateValue.h"
#include "platform/serial/Serial.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

namespace {

// While waiting for input the loop sleeps in steps this long at most, so the
// window stays responsive.
constexpr int kPumpStepMs = 10;

class TimerTicker : public LinkTicker
{
public:
    TimerTicker(int intervalMs, std::function<void()> onTick)
    {
        m_timer.setInterval(intervalMs);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, std::move(onTick));
    }
    void start() override { m_timer.start(); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

QElapsedTimer &monotonic()
{
    // Started on first use and shared by every host; each host's msecs counts from that host's own
    // construction.
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t;
}

Q_LOGGING_CATEGORY(lcLinkHost, "hs.link.host")

} // namespace

void LinkHost::show(const LinkMessage &message)
{
    if (ShowMessage) {
        ShowMessage(message);
        return;
    }
    // Without a ShowMessage handler, errors go to the log as warnings and everything else as info.
    if (message.kind == LinkMessage::Kind::Error)
        qCWarning(lcLinkHost).noquote() << "error:" << message.text;
    else
        qCInfo(lcLinkHost).noquote() << message.text;
}

bool LinkHost::ask(const QString &question)
{
    if (AskQuestion)
        return AskQuestion(question);
    // Without an AskQuestion handler the answer is always No.
    qCInfo(lcLinkHost).noquote() << "question answered No:" << question;
    return false;
}

EventLoopLinkHost::EventLoopLinkHost() : m_start(monotonic().elapsed()) {}

qint64 EventLoopLinkHost::msecs()
{
    return monotonic().elapsed() - m_start;
}

double EventLoopLinkHost::now()
{
    // Wall-clock time as a day count, unlike the monotonic msecs.
    return DateValue::fromDateTime(QDateTime::currentDateTime());
}

void EventLoopLinkHost::pump(TSerial *serial, int maxWaitMs)
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Clamped to 0..10 ms. A request for 500 returns after 10 ms at most; zero or a negative value
    // only processes events.
    const int wait = qBound(0, maxWaitMs, kPumpStepMs);
    if (wait <= 0)
        return;
    // With an open port the wait is spent on the port, so input can end it early; otherwise it
    // just sleeps.
    if (serial && serial->HasHandle())
        serial->WaitForInput(wait);
    else
        QThread::msleep(ulong(wait));
}

void EventLoopLinkHost::sleep(int ms)
{
    // Events are processed before each check, so even sleep(0) runs the loop once.
    const qint64 end = msecs() + ms;
    for (;;) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        const qint64 left = end - msecs();
        if (left <= 0)
            return;
        // Sleeps at most 10 ms per step; sleep(25) takes steps of 10, 10 and then whatever
        // remains.
        QThread::usleep(ulong(qMin<qint64>(left, kPumpStepMs)) * 1000);
    }
}

std::unique_ptr<LinkTicker> EventLoopLinkHost::createTicker(int intervalMs, std::function<void()> onTick)
{
    return std::make_unique<TimerTicker>(intervalMs, std::move(onTick));
}

LinkCountdown::LinkCountdown(LinkHost &host) : m_host(host)
{
    // Counts down once a second and stops at 0. Capturing this is bounded by m_ticker, which the
    // countdown owns.
    m_ticker = m_host.createTicker(1000, [this] {
        if (m_left > 0)
            --m_left;
    });
}

LinkCountdown::~LinkCountdown() = default;

bool LinkCountdown::WaitForByte(TSerial &serial, int seconds, const std::function<bool()> &stop)
{
    // Reset for every wait. With seconds of 0 or less the ticker stays off, and only stop or a
    // byte ends the loop.
    m_left = seconds;
    if (seconds > 0)
        m_ticker->start();
    bool got = false;
    for (;;) {
        // Each pump processes events, where the ticker decrements m_left, and then waits up to 10
        // ms for input.
        m_host.pump(&serial, 10);
        // Timeout and stop are checked before the port. A byte that arrives during the last pump
        // of a timed-out wait still gives false.
        if ((seconds > 0 && m_left <= 0) || stop())
            break;
        if (serial.DataAvailable()) {
            got = true;
            break;
        }
    }
    // Stopped on every exit, so the next wait starts from a stopped ticker.
    m_ticker->stop();
    return got;
}
