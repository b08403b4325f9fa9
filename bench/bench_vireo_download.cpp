// Online download of the largest image (KM2A4X659, 63,472 bytes) through the
// Vireo window against the emulated programmer answering at once: the whole
// command as the operator runs it, from "在线烧录" to "下载完成!", with the
// launcher's reload and conversion of the HEX file. Prints the median of
// RUNS downloads (default 9) and the bound the real USB link sets.
// Usage: bench_vireo_download [RUNS]
#include "emulators/emulatedvireo.h"
#include "vireo/rwthread.h"
#include "workbench/vireo/vireo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int ImageBytes = 63472;

// The image as Intel HEX, 16 bytes a record from address 0.
QByteArray hexText(const QByteArray &image)
{
    QByteArray text;
    for (int at = 0; at < image.size(); at += 16) {
        const int n = std::min(16, int(image.size()) - at);
        QByteArray record;
        record.append(char(n)).append(char(at >> 8)).append(char(at & 0xFF)).append(char(0));
        record.append(image.mid(at, n));
        uint8_t sum = 0;
        for (char c : record)
            sum += uint8_t(c);
        record.append(char(uint8_t(-sum)));
        text += ':' + record.toHex().toUpper() + "\r\n";
    }
    return text + ":00000001FF\r\n";
}

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;

    QTemporaryDir dir;
    QByteArray image(ImageBytes, 0);
    QRandomGenerator random(20240305);
    for (char &c : image)
        c = char(random.bounded(256));
    const QString path = dir.filePath(QStringLiteral("largest.hex"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(hexText(image)) < 0)
        return 1;
    file.close();

    emu::EmulatedVireo::instance().reset();
    Vireo window;
    VireoDialogs hooks = window.dialogs();
    hooks.openFile = [&](const QString &, const QString &) { return path; };
    window.setDialogs(hooks);
    window.show();
    auto *model = window.findChild<QComboBox *>(QStringLiteral("mcuType_cBox"));
    auto *log = window.findChild<QPlainTextEdit *>(QStringLiteral("download_plainTextEdit"));
    auto *load = window.findChild<QAbstractButton *>(QStringLiteral("loadFirmwareFile_pBt"));
    auto *download = window.findChild<QAbstractButton *>(QStringLiteral("onlineDownload_pBt"));
    if (!model || !log || !load || !download)
        return 1;
    model->setCurrentIndex(model->findText(QStringLiteral("KM2A4X659")));
    // Connected once the window has opened the emulated programmer.
    waitFor([] { return false; }, 500);
    load->click();
    if (!window.programmingSession()->state().firmwareLoaded) {
        std::fprintf(stderr, "the image did not load\n");
        return 1;
    }

    std::vector<double> ms;
    for (int i = 0; i <= runs; ++i) {
        log->clear();
        QElapsedTimer clock;
        clock.start();
        download->click();
        const bool done = waitFor(
            [&] {
                return !window.programmingSession()->programmerWorker().isBusy() &&
                       log->toPlainText().contains(QStringLiteral("下载完成!"));
            },
            30000);
        if (!done) {
            std::fprintf(stderr, "download did not finish: %s\n",
                         qPrintable(log->toPlainText().right(200)));
            return 1;
        }
        if (i > 0) // the first is a warm-up
            ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    const int records = (ImageBytes + 255) / 256;
    std::printf("online download of %d bytes (%d records, HEX reloaded) through the window, "
                "emulated programmer: median %.1f ms, min %.1f, max %.1f, %d runs\n",
                ImageBytes, records, ms[ms.size() / 2], ms.front(), ms.back(), runs);
    std::printf("bound of the real USB link (about 6 ms a record): %.1f s\n", records * 0.006);
    return 0;
}
