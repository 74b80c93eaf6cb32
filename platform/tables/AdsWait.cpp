#include "platform/tables/AdsWait.h"

#include "platform/Logging.h"
#include "platform/tables/AdsSqlite.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <exception>
#include <time.h>

namespace {

std::atomic<AdsWaitObserver *> g_observer{nullptr};

bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The observer may be called from the engine's busy handler: nothing may leave it.
template <class Call>
bool guarded(Call &&call) noexcept
{
    try {
        call();
        return true;
    } catch (const std::exception &e) {
        qCWarning(lcTables, "Anzeige des Wartens fehlgeschlagen: %s", e.what());
    } catch (...) {
        qCWarning(lcTables, "Anzeige des Wartens fehlgeschlagen");
    }
    return false;
}

} // namespace

void AdsWait::setObserver(AdsWaitObserver *observer)
{
    g_observer.store(observer);
}

AdsWaitObserver *AdsWait::observer()
{
    return g_observer.load();
}

AdsWait::AdsWait(int limitMs) : m_limitMs(limitMs < 0 ? Sql::lockWaitMs() : limitMs)
{
    m_clock.start();
}

void AdsWait::begin(qint64 ms, const QString &what)
{
    // Decided once per wait: another thread never tells, and a wait that began
    // without an observer stays untold.
    m_quiet = true;
    AdsWaitObserver *o = onMainThread() ? g_observer.load() : nullptr;
    if (!o)
        return;
    qCInfo(lcTables).noquote() << "Warten auf" << what;
    if (guarded([&] { o->waitBegins(what); })) {
        m_observer = o;
        m_quiet = false;
        m_toldAt = ms;
    }
}

void AdsWait::goesOn()
{
    if (!guarded([this] { m_observer->waitGoesOn(); }))
        finish(false);
}

void AdsWait::finish(bool got)
{
    AdsWaitObserver *o = m_observer;
    m_observer = nullptr;
    m_quiet = true;
    qCInfo(lcTables).noquote() << (got ? "Warten beendet nach" : "Warten aufgegeben nach") << m_clock.elapsed() << "ms";
    guarded([&] { o->waitEnds(got); });
}

void AdsWait::pause()
{
    // Every millisecond at first, so the short gaps between another program's
    // transactions are found; then every few.
    const long ms = m_tries < 50 ? 1 : m_tries < 200 ? 2 : 5;
    ++m_tries;
    struct timespec ts = {0, ms * 1000000L};
    nanosleep(&ts, nullptr);
}
