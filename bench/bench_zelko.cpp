// Zelko transfer time against the line: a 16,368-byte image (the largest
// standard image of most models) sent in 256-byte blocks through the real
// QSerialPort to the emulated programmer pacing its line at 115200 baud 8N1.
// Prints the time, the bound the line sets (bytes on the wire both ways at
// 11,520 bytes/s) and the protocol's efficiency (image bytes per byte on
// the wire).
#include "emulators/emulatedzelko.h"
#include "zelko/zelkoimage.h"
#include "zelko/zelkoprotocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSerialPort>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Splits into 63 full blocks of 256 bytes (16,128 bytes) and a last one of 240, which makes the 64
// blocks named in the printed line.
constexpr int ImageSize = 16368;
// A start bit, eight data bits and a stop bit make ten bits a byte: 115200 / 10.
constexpr double LineBytesPerSecond = 11520.0;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    emu::EmulatedZelko zelko;
    // Without pacing the emulator adds no line time to its answers, and comparing the runs with
    // the line's bound would mean nothing.
    zelko.setPacing(true);
    if (!zelko.start()) {
        std::fprintf(stderr, "emulated Zelko: %s\n", qPrintable(zelko.errorString()));
        return 1;
    }
    QSerialPort port;
    port.setPortName(zelko.portPath());
    if (!port.open(QIODevice::ReadWrite) || !port.setBaudRate(QSerialPort::Baud115200)) {
        std::fprintf(stderr, "port: %s\n", qPrintable(port.errorString()));
        return 1;
    }
    qint64 sent = 0;
    qint64 received = 0;
    // Counts what the protocol hands over and reports success only when the port accepted the
    // whole of it.
    ZelkoProtocol protocol([&](const QByteArray &bytes) {
        sent += bytes.size();
        return port.write(bytes) == bytes.size();
    });
    QObject::connect(&port, &QSerialPort::readyRead, [&] {
        const QByteArray chunk = port.readAll();
        received += chunk.size();
        protocol.handleChunk(chunk);
    });

    QByteArray image(ImageSize, '\0');
    // 31 is odd, so 256 bytes in a row hold each byte value once: 7, 38, 69 and so on.
    for (int i = 0; i < ImageSize; ++i)
        image[i] = char((i * 31 + 7) & 0xFF);
    uint8_t header[ZelkoImage::HeaderSize] = {};
    ZelkoImage::buildHeaderBlock(header, "app",
                                 reinterpret_cast<const uint8_t *>(image.constData()), ImageSize,
                                 ProductionOptions{});

    ZelkoTransfer transfer;
    transfer.header = QByteArray(reinterpret_cast<const char *>(header), sizeof header);
    transfer.image = image;
    transfer.blockLength = 256;

    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
        // Cleared for each run, so the totals used after the loop are those of the last run, while
        // the times cover all five.
        sent = received = 0;
        QElapsedTimer clock;
        clock.start();
        protocol.sendCommand(QStringLiteral("1822_20xx10_"), QStringLiteral("410X "),
                             ZelkoProtocol::DownloadHandshake, transfer);
        // Emulator and port both work from this thread's event loop, so the transfer advances only
        // while events are processed here. The 20 s limit ends a run that hangs.
        while (protocol.state() != ZelkoProtocol::Idle && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // An idle protocol alone does not show that the image arrived, so the emulator's copy is
        // compared as well.
        if (protocol.state() != ZelkoProtocol::Idle || zelko.memory().image != image) {
            std::fprintf(stderr, "transfer %d did not complete\n", run);
            return 1;
        }
        times.push_back(clock.nsecsElapsed() / 1e9);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const qint64 onWire = sent + received;
    // Adds both directions as if they took turns on the line: 17,280 bytes in total would give 1.5
    // s.
    const double bound = onWire / LineBytesPerSecond;
    std::printf("zelko transfer of %d bytes (64 blocks of 256): median %.3f s, min %.3f s, "
                "max %.3f s\n",
                ImageSize, median, times.front(), times.back());
    std::printf("bytes on the wire: %lld (PC %lld, programmer %lld); line-rate bound %.3f s; "
                "time / bound %.3f\n",
                onWire, sent, received, bound, median / bound);
    std::printf("efficiency: image bytes / bytes on the wire %.3f\n",
                double(ImageSize) / double(onWire));
    return 0;
}
