// The emulated Zelko programmer itself: what it keeps and how it answers
// each request, with no port and no timing (emulatedzelko.h has those).
#pragma once

#include "zelkowire.h"

#include <QByteArray>
#include <QList>
#include <cstdint>

namespace emu {

// What the programmer keeps between requests.
struct ZelkoMemory
{
    QByteArray image;     // the image of the last download accepted
    QByteArray header;    // its header block as it arrived (64 or 256 bytes)
    QByteArray command;   // the download command that brought it, without CR LF
    bool offline = false; // kept for stand-alone production rather than burnt at once
    QByteArray eeprom = QByteArray(256, char(0xFF));
    uint32_t rollingCode = 0; // an offline download with a rolling code sets it
    QByteArray versionText = "V1.3.5!\r\n";
};

class ZelkoProgrammer
{
public:
    ZelkoMemory memory;
    QByteArray lastCommand; // the last command line, valid or not, without CR LF
    bool corruptNextImage = false;

    // Data bytes of the block awaited, 0 when none is.
    int frameLength() const;

    // The writes that answer one request, each meant to arrive on its own.
    QList<QByteArray> answer(const zelko::Request &request);

private:
    enum class Awaiting { Command, Header, Data, EndBlock, EepromBlock };

    QList<QByteArray> onLine(const QByteArray &line);
    QList<QByteArray> onFrame(const QByteArray &frame);
    QList<QByteArray> onEot();
    QList<QByteArray> refuse() const;
    QList<QByteArray> finishDownload();

    Awaiting awaiting = Awaiting::Command;
    zelko::Command transfer; // the download or EEPROM write under way
    QByteArray header;
    QByteArray data;
    int lastBlock = 0;
};

} // namespace emu
