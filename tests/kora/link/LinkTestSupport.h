#pragma once
// A manual clock and a scripted instrument for the link tests: the protocols run
// in-process, time moves only when they wait, and the instrument is the simulator's
// protocol core behind a byte link.
#include "ReceiveTables.h"
#include "kora/link/LinkHost.h"
#include "kora/link/LinkPort.h"
#include "kora/link/LinkProgress.h"
#include "platform/MessageService.h"
#include "platform/serial/ByteLink.h"
#include "platform/serial/Serial.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"
#include "tools/instrument-sim/InstrumentCore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <deque>

// As the program's window side does: the link's messages and questions become
// boxes of the message service, which the tests record.
inline void ShowThroughMessageService(LinkHost &host)
{
    host.ShowMessage = [](const LinkMessage &m) {
        if (m.kind == LinkMessage::Kind::Error)
            MessageService::instance().showError(m.text);
        else
            MessageService::instance().showInfo(m.text);
    };
    host.AskQuestion = [](const QString &question) { return MessageService::instance().askYesNo(question); };
}

class ManualHost : public LinkHost
{
public:
    ManualHost() { ShowThroughMessageService(*this); }
    qint64 clock = 0;
    double wallStart = 45000.375; // 15.03.2023 09:00
    int stepMs = 10;
    // Called on every pump and sleep, before time moves (a click, a modal box).
    std::function<void()> onPump;

    class Ticker : public LinkTicker
    {
    public:
        Ticker(ManualHost &h, int interval, std::function<void()> f) : host(h), intervalMs(interval), fn(std::move(f)) {}
        ~Ticker() override { host.tickers.removeAll(this); }
        void start() override { active = true; next = host.clock + intervalMs; }
        void stop() override { active = false; }
        bool isActive() const override { return active; }
        ManualHost &host;
        int intervalMs;
        std::function<void()> fn;
        bool active = false;
        qint64 next = 0;
    };
    QList<Ticker *> tickers;

    qint64 msecs() override { return clock; }
    double now() override { return wallStart + double(clock) / 86400000.0; }
    void pump(TSerial *, int maxWaitMs) override
    {
        if (onPump)
            onPump();
        advance(qBound(0, maxWaitMs, stepMs));
    }
    void sleep(int ms) override
    {
        if (onPump)
            onPump();
        advance(ms);
    }
    std::unique_ptr<LinkTicker> createTicker(int intervalMs, std::function<void()> onTick) override
    {
        auto t = std::make_unique<Ticker>(*this, intervalMs, std::move(onTick));
        tickers.append(t.get());
        return t;
    }
    // Moves the clock, firing tickers at their times.
    void advance(qint64 ms)
    {
        const qint64 target = clock + ms;
        for (;;) {
            Ticker *due = nullptr;
            for (Ticker *t : std::as_const(tickers)) {
                if (t->active && t->next <= target && (!due || t->next < due->next))
                    due = t;
            }
            if (!due)
                break;
            clock = due->next;
            due->next += due->intervalMs;
            due->fn();
        }
        clock = target;
    }
};

// The byte link to the scripted instrument. Every write reaches the peer at once;
// its answer arrives after replyDelayMs, one byte each byteMs.
class ScriptedLink : public ByteLink
{
public:
    explicit ScriptedLink(ManualHost &h) : host(h) {}

    ManualHost &host;
    InstrumentCore peer;
    QStringList missingDevices;
    bool configureFails = false;
    int byteMs = 1;
    // Called with every write before the peer sees it; true drops the bytes.
    std::function<bool(const QByteArray &)> onWrite;

    QString device;
    bool opened = false;
    int openCount = 0;
    QList<quint32> bauds;
    bool dtr = false;
    bool rts = false;
    QByteArray written;

    // Lines the PC sent (CR-terminated, empty wake-ups left out).
    QStringList sentLines() const
    {
        QStringList out;
        for (const QByteArray &l : written.split('\r')) {
            if (!l.isEmpty())
                out << QString::fromLatin1(l);
        }
        if (!written.endsWith('\r') && !out.isEmpty())
            out.removeLast();
        return out;
    }
    // Bytes that the instrument sends unasked (ZIV sending), at the current time.
    void pushFromPeer(const QByteArray &bytes, int delayMs = 0)
    {
        qint64 at = qMax(m_last, host.clock + delayMs);
        for (char b : bytes) {
            at += byteMs;
            m_in.push_back({at, b});
        }
        m_last = at;
    }

    Result<> open(const QString &path) override
    {
        if (missingDevices.contains(path))
            return ResultError(path + QStringLiteral(": No such file or directory"));
        device = path;
        opened = true;
        ++openCount;
        return ResultOk;
    }
    bool isOpen() const override { return opened; }
    Result<> configure(const LineSettings &s) override
    {
        if (configureFails)
            return ResultError(QStringLiteral("configure failed"));
        bauds << s.baudRate;
        peer.baud = s.baudRate;
        return ResultOk;
    }
    Result<> setModemLines(bool d, bool r) override
    {
        dtr = d;
        rts = r;
        return ResultOk;
    }
    Result<> write(const QByteArray &bytes, int) override
    {
        if (!opened)
            return ResultError(QStringLiteral("closed"));
        written += bytes;
        if (onWrite && onWrite(bytes))
            return ResultOk;
        const QByteArray answer = peer.receive(bytes, host.clock);
        pushFromPeer(answer, peer.faults.replyDelayMs);
        return ResultOk;
    }
    qint64 bytesAvailable() override
    {
        if (!opened)
            return 0;
        qint64 n = 0;
        for (const auto &b : m_in) {
            if (b.first > host.clock)
                break;
            ++n;
        }
        return n;
    }
    QByteArray read(qint64 maxBytes) override
    {
        QByteArray out;
        while (opened && out.size() < maxBytes && !m_in.empty() && m_in.front().first <= host.clock) {
            out.append(m_in.front().second);
            m_in.pop_front();
        }
        return out;
    }
    bool waitForReadable(int) override { return bytesAvailable() > 0; }
    void close() override
    {
        opened = false;
        m_in.clear(); // what the line held is gone with the handle
        m_last = 0;
    }

private:
    std::deque<std::pair<qint64, char>> m_in;
    qint64 m_last = 0;
};

class TestProgress : public LinkProgress
{
public:
    void Start(const QString &title, bool) override { titles << title; cancelled = false; shown = true; }
    void ShowText(const QString &text) override { lastText = text; }
    void SetMaximum(int v) override { maximum = v; }
    void SetPosition(int v) override { position = v; }
    bool Cancelled() const override { return cancelled; }
    void Close() override { shown = false; }

    QStringList titles;
    QString lastText;
    int maximum = -1;
    int position = -1;
    bool cancelled = false;
    bool shown = false;
};

inline InstrumentMemory FixtureMemory()
{
    QString error;
    InstrumentMemory m = InstrumentMemory::load(FixtureMemoryFile(), &error);
    if (!error.isEmpty())
        qFatal("memory.txt: %s", qPrintable(error));
    return m;
}

inline QString testDevice(quint32 port)
{
    return QStringLiteral("/dev/test%1").arg(port);
}

// The link's port with the scripted instrument behind it.
struct ScriptedPort
{
    ManualHost host;
    ScriptedLink *link = nullptr;
    std::unique_ptr<LinkPort> port;

    ScriptedPort()
    {
        auto l = std::make_unique<ScriptedLink>(host);
        link = l.get();
        port = std::make_unique<LinkPort>(std::move(l), testDevice);
    }
};

// A fixture folder with copies of the delivered tables.
struct DataFixture
{
    QTemporaryDir dir;
    TAdsConnection connection;

    DataFixture()
    {
        const QDir source(QStringLiteral(DIST_DIR "/Daten"));
        for (const QString &f : source.entryList({QStringLiteral("*.adt")}, QDir::Files))
            QFile::copy(source.filePath(f), dir.filePath(f));
        connection.SetConnectPath(dir.path());
        connection.Connect();
    }
    QString folder() const { return dir.path() + QLatin1Char('/'); }

    void open(TAdsTable &t, const QString &name, const QString &indexFields = QString())
    {
        t.SetConnection(&connection);
        t.SetTableName(name);
        if (!indexFields.isEmpty())
            t.SetIndexFieldNames(indexFields);
        t.Open();
    }
    void addCustomer(const QString &id, const QString &name) { AddCustomer(connection, id, name); }
    void addErrorCode(int typ, int code, const QString &german, const QString &italian = QString())
    {
        TAdsTable t;
        open(t, QStringLiteral("ErrorCode"));
        t.Append();
        t.FieldByName(QStringLiteral("Typ"))->SetAsInteger(typ);
        t.FieldByName(QStringLiteral("Code"))->SetAsInteger(code);
        t.FieldByName(QStringLiteral("GERMAN"))->SetAsString(german);
        t.FieldByName(QStringLiteral("ITALIAN"))->SetAsString(italian);
        t.Post();
    }
    // "value|value" of every staged record in ID;Zeit;Typ order.
    QStringList staged(const QStringList &fields) { return StagedRows(connection, fields); }
};
