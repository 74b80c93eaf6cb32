// The TDA receive against an instrument whose replies are the input: each CR ends
// one reply, handed out in the order the PC asks (version, figures, customers,
// record lines, ...); a last reply without CR never completes. The instrument
// itself keeps the byte sums, so the transfer can succeed and stage what it got.
#include "FuzzSupport.h"

#include "kora/link/LinkTestSupport.h"
#include "kora/link/Staging.h"
#include "kora/link/Tda.h"
#include "kora/link/TdaReceive.h"

#include <memory>

namespace {

class TdaInstrument
{
public:
    explicit TdaInstrument(const QByteArray &input) : m_replies(Fuzz::PiecesEndedBy(input, '\r')) {}
    // Bytes from the PC; the bytes to answer now.
    QByteArray receive(const QByteArray &bytes)
    {
        QByteArray out;
        for (char b : bytes) {
            m_recv = quint16(m_recv + quint8(b));
            if (b != '\r') {
                m_line += b;
                continue;
            }
            out += handle(m_line);
            m_line.clear();
        }
        return out;
    }

private:
    QByteArray handle(const QByteArray &line)
    {
        if (line.isEmpty() || line.startsWith("SERVICE") || line == "W904" || line.startsWith("W905"))
            return {};
        if (line == "W910") {
            m_sent = m_recv = 0;
            return reply("\r");
        }
        if (line == "R910")
            return reply(QByteArray::number(m_sent) + ';' + QByteArray::number(m_recv) + '\r');
        return m_next < m_replies.size() ? reply(m_replies.at(m_next++)) : QByteArray();
    }
    QByteArray reply(const QByteArray &bytes)
    {
        for (char b : bytes)
            m_sent = quint16(m_sent + quint8(b));
        return bytes;
    }

    QList<QByteArray> m_replies;
    int m_next = 0;
    QByteArray m_line;
    quint16 m_sent = 0, m_recv = 0;
};

std::unique_ptr<DataFixture> g_data;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::Init(argc, argv, Fuzz::App::Core);
    g_data = std::make_unique<DataFixture>();
    g_data->addCustomer(QStringLiteral("K1"), QStringLiteral("Anna Alt"));
    g_data->addErrorCode(5, 12, QStringLiteral("Zündfehler"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TdaInstrument instrument(Fuzz::Bytes(data, size));
    ScriptedPort rig;
    rig.link->byteMs = 0; // whole replies at once: a long line is no time-out
    rig.link->onWrite = [&](const QByteArray &bytes) {
        rig.link->pushFromPeer(instrument.receive(bytes));
        return true;
    };
    NullLinkProgress progress;
    {
        Ttda tda(*rig.port, rig.host, progress);
        TdaReceiver rx(tda, rig.host, g_data->connection);
        rx.ProgramDir = g_data->folder();
        rx.TdaReceive();
        Staging::Empty(rx.Staging());
    }
    return 0;
}
