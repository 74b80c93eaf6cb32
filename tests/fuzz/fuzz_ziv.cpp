// The ZIV receive against an instrument that sends the input's lines (each ended by
// CR), the next one after every ACK or NAK of the PC. A line that starts with the
// byte 01 is sent with its check character added, so the fuzzer reaches the record
// logic without computing checks.
#include "FuzzSupport.h"

#include "kora/link/LinkTestSupport.h"
#include "kora/link/Staging.h"
#include "kora/link/ZivCodec.h"
#include "kora/link/ZivReceive.h"

#include <memory>

namespace {

std::unique_ptr<DataFixture> g_data;

QList<QByteArray> instrumentLines(const QByteArray &input)
{
    QList<QByteArray> lines = Fuzz::PiecesEndedBy(input, '\r');
    for (QByteArray &line : lines) {
        if (line.startsWith('\x01')) {
            line.remove(0, 1);
            const bool ended = line.endsWith('\r');
            if (ended)
                line.chop(1);
            line += ZivCheckChar(line);
            if (ended)
                line += '\r';
        }
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::Init(argc, argv, Fuzz::App::Core);
    g_data = std::make_unique<DataFixture>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> lines = instrumentLines(Fuzz::Bytes(data, size));
    int next = 0;
    ScriptedPort rig;
    rig.link->byteMs = 0;
    const auto send = [&] {
        if (next < lines.size())
            rig.link->pushFromPeer(lines.at(next++), 5);
    };
    rig.link->onWrite = [&](const QByteArray &bytes) {
        for (char b : bytes)
            if (b == ZivAck || b == ZivNak)
                send();
        return true;
    };
    // The instrument starts once the PC has opened its port.
    bool started = false;
    rig.host.onPump = [&] {
        if (!started && rig.link->opened) {
            started = true;
            send();
        }
    };
    TestProgress progress;
    {
        ZivReceiver rx(*rig.port, rig.host, progress, g_data->connection);
        rx.ProgramDir = g_data->folder();
        rx.ZivReceive();
        Staging::Empty(rx.Staging());
    }
    return 0;
}
