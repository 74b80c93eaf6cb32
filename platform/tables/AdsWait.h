#pragma once
// Waits for other programs: the engine's locks on a table file, another program's
// in-use mark, a data folder's change lock. Each can last up to Sql::lockWaitMs(),
// so a wait that goes on past a moment is told to the installed observer, and so
// is its end: a program shows what it waits for instead of standing still.
//
// Only waits of the program's main thread are told, since the observer is a
// window. It is called inside the engine's busy handler as well: it may paint,
// but must not process events or touch a table.
#include <QElapsedTimer>
#include <QString>

class AdsWaitObserver
{
public:
    virtual ~AdsWaitObserver() = default;
    // `what`: "die Tabelle Kunden.adt", "die Tabellen im Verzeichnis …".
    virtual void waitBegins(const QString &what) = 0;
    // Every few tenths of a second while the wait lasts.
    virtual void waitGoesOn() {}
    // `got`: the lock was taken; else the wait was given up.
    virtual void waitEnds(bool got) = 0;
};

class AdsWait
{
public:
    static constexpr int kMomentMs = 500;
    static constexpr int kTickMs = 250;

    // The observer of the main thread's waits (nullptr: none); not owned.
    static void setObserver(AdsWaitObserver *observer);
    static AdsWaitObserver *observer();

    // Starts the clock. `limitMs` < 0: Sql::lockWaitMs().
    explicit AdsWait(int limitMs = -1);
    // A wait told and not ended was given up.
    ~AdsWait() { end(false); }
    AdsWait(const AdsWait &) = delete;
    AdsWait &operator=(const AdsWait &) = delete;

    // After a failed try: pauses before the next one and says true, or says false
    // once the time is up (the observer then hears the end). `what()` names what
    // is waited for; it is asked only when the wait is told.
    template <class What>
    bool again(What &&what)
    {
        const qint64 ms = m_clock.elapsed();
        if (ms >= m_limitMs) {
            end(false);
            return false;
        }
        if (ms >= kMomentMs && !m_quiet)
            tell(ms, what);
        pause();
        return true;
    }
    // The try succeeded.
    void done() { end(true); }
    bool told() const { return m_observer != nullptr; }

private:
    template <class What>
    void tell(qint64 ms, What &what)
    {
        if (!m_observer) {
            begin(ms, what());
        } else if (ms - m_toldAt >= kTickMs) {
            m_toldAt = ms;
            goesOn();
        }
    }
    void begin(qint64 ms, const QString &what);
    void goesOn();
    void end(bool got)
    {
        if (m_observer)
            finish(got);
    }
    void finish(bool got);
    void pause();

    QElapsedTimer m_clock;
    qint64 m_limitMs;
    qint64 m_toldAt = 0;
    int m_tries = 0;
    bool m_quiet = false;                    // past the moment, telling nobody
    AdsWaitObserver *m_observer = nullptr;   // told the beginning
};
