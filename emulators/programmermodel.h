// The emulated programmer itself: what it keeps and how it answers each
// request frame, faults included. It knows nothing of reports or handles,
// and is not thread-safe: the transport serialises every call.
#pragma once

#include "emulatedvireo.h"
#include "touchchannels.h"

#include <chrono>
#include <deque>

namespace emu {

// One frame the programmer sends, and how it goes out.
struct Reply
{
    QByteArray payload;
    bool badFcs = false;                // sent with a wrong FCS
    bool split = false;                 // spread over reports of a few bytes each
    std::chrono::milliseconds delay{0}; // readable only this long after the request
    bool garbage = false;               // noise goes out in its place
};

class ProgrammerModel
{
public:
    // Factory state.
    ProgrammerModel();

    // The frames sent in answer to one request payload (one byte or more),
    // in order; none when it goes unanswered.
    QList<Reply> receive(const QByteArray &request);

    // A pulled programmer loses what it held in RAM.
    void unplug();

    void injectFault(Fault fault, int argument);
    void clearFaults();
    void setEraseProgressReplies(int count) { eraseReplies = count; }
    void setFlashReadLength(int length) { flashReadLength = length; }
    void setStoredImageDiffers(bool differs) { storeDiffers = differs; }

    VireoMemory &memory() { return state.memory; }
    const QList<QByteArray> &requests() const { return heard; }

private:
    // An image transfer (or EEPROM update / check-mode entry) in progress.
    struct Transfer
    {
        // Finished: stored after a record with sequence 0xFF, which may also
        // have been the 256th record of a longer image (the sequence byte is
        // the record number's low byte), so a following record 0x00 carries on.
        enum Stage {
            Idle,
            AwaitInfo,
            AwaitUpdate,
            AwaitData,
            Finished,
            AwaitEeprom,
            AwaitCheckInfo
        };
        Stage stage = Idle;
        int op = 0;
        uint8_t dataCode = 0;
        int chunk = 0;
        int length = 0;
        QByteArray header; // information or update record
        QByteArray data;
    };

    // Everything a request can change; copied aside when a request may be lost.
    struct State
    {
        VireoMemory memory;
        Transfer transfer;
        int flashBlock = 0;
        TouchChannels touch;
    };

    struct PendingFault
    {
        Fault fault;
        int argument;
    };

    QList<QByteArray> answer(const QByteArray &p);
    QList<QByteArray> command(const QByteArray &p);
    QList<QByteArray> infoRecord(const QByteArray &p);
    QList<QByteArray> updateRecord(const QByteArray &p);
    QList<QByteArray> dataRecord(const QByteArray &p);
    QList<QByteArray> eepromRecord(const QByteArray &p);
    QList<QByteArray> flashRead();
    bool finishTransfer();
    QList<Reply> applyFault(const QList<QByteArray> &payloads);

    State state;
    std::deque<PendingFault> faults;
    QList<QByteArray> heard;
    int eraseReplies = -1;
    int flashReadLength;
    bool storeDiffers = false;
};

} // namespace emu
