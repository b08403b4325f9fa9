// Emulated Vireo programmers behind the hidapi functions the tool calls
// (hid_init, hid_enumerate, hid_free_enumeration, hid_open, hid_open_path,
// hid_set_nonblocking, hid_write, hid_read, hid_read_timeout, hid_close,
// hid_exit). Link this library in place of hidapi and the tool talks to
// them exactly as to the hardware.
//
// Several can be attached at once (KELVO_EMULATED_VIREOS, default 1, or
// setAttached), each with its own path, serial number and memory;
// instance() is the first. KELVO_EMULATED_VIREO_PACING=1 paces every one
// like a USB full-speed link from the start.
//
// The programmer answers each frame it receives with the reports a real one
// sends, keeps what a real one keeps, and can be told to misbehave on the
// next requests (one fault per request, in order). It refuses reports and
// requests of the wrong shape and images whose header's length or CRC does
// not match what arrived, so a tool that sends them fails its tests.
//
// The programmer lives in programmermodel.h, its USB side in hidtransport.h
// and its frame codec, independent of the tool's, in vireowire.h.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

namespace emu {

enum class Fault {
    NoReply,      // the request is swallowed
    BadFcs,       // the reply's FCS is wrong
    WrongCode,    // a valid frame with an unexpected code comes first, then the real reply
    BadStatus,    // refused: status 1 (EEPROM read: sub-code 0x01), nothing kept changes
    SplitReply,   // the reply is spread over several reports of a few bytes each
    DelayedReply, // the reply becomes readable only after `argument` ms
    ShortReply,   // the reply is cut to its code and status
    Garbage,      // in place of the reply, one report of noise that is no good frame
};

// What the programmer keeps between requests.
struct VireoMemory
{
    QByteArray flash;        // target flash, written by online downloads / erased
    QByteArray offlineImage; // image stored by an offline download
    QByteArray offlineInfo;  // the 52-byte information record stored with it
    QByteArray lastInfo;     // the information record of the last transfer (any kind)
    QByteArray eeprom;       // 256 bytes
    QByteArray serialNumber; // 8 bytes
    QByteArray firmware;     // programmer firmware received by the last update
    QByteArray firmwareName; // the name field of the last update record (k bytes)
    QByteArray iapImage;     // application received by the last IAP upgrade
    int iapOperation = 0;    // 10 online, 11 offline
    uint32_t rollingCode = 0;
    uint16_t firmwareVersion = 0x0142; // reply bytes 2..3 = 0x42 0x01
    bool offlineCheckMode = false;
    bool debugForwarding = false;
    int lastModel = 0;            // byte 4 of the last command record
    int lastRate = 0;             // byte 6 of the last command record
    int lastOfflineOperation = 0; // 2..5 of the last offline download
};

class EmulatedVireo
{
public:
    static constexpr int MaxDevices = 16;

    // The first programmer.
    static EmulatedVireo &instance();
    // Programmer index (0 .. MaxDevices-1).
    static EmulatedVireo &device(int index);
    // The first `count` programmers are plugged in, the others pulled.
    static void setAttached(int count);
    static int attached();

    // "emulated-vireo-<n>" and "EMU000<n>", n = index + 1.
    QByteArray path() const;
    QString serial() const;

    // Factory state: present when attached, openable, unpaced, empty flash,
    // no faults, counters zero.
    void reset();

    // Listed, but an open fails as for a node this user may not open (EACCES).
    void setOpenable(bool openable);
    // USB-like pacing: one report per millisecond each way.
    void setPaced(bool paced);
    // The next `requests` request frames are answered as usual, the one
    // after them meets the fault: a failure in the middle of a transfer.
    void injectFaultAfter(int requests, Fault fault, int argument = 0);

    // Plugged in or not. While absent hid_open returns null; pulling the
    // device makes every open handle fail (-1) from then on.
    void setPresent(bool present);
    bool isPresent() const;

    // Pull the device after `reports` further output reports have been written
    // (0: at once). Used to pull it in the middle of a transfer.
    void removeAfterReports(int reports);

    void injectFault(Fault fault, int argument = 0);
    void clearFaults();

    // Erase progress replies sent before the final 0xFF one; -1 (default)
    // uses the model's step count from the command record.
    void setEraseProgressReplies(int count);
    // Length of the flash area announced by a flash read (default 0x300).
    void setFlashReadLength(int length);
    // Offline downloads are answered as good but keep an image that differs
    // from what arrived (its first byte inverted), so the checksum read
    // back afterwards is not the image's.
    void setStoredImageDiffers(bool differs);

    // Queue one debug-output frame with this payload (only while forwarding).
    void sendDebugOutput(const QByteArray &payload);
    // Queue one input report holding these bytes as they are (byte 0 is the
    // count), zero-padded to 64; for frames cut or packed unlike a real reply.
    void sendRawReport(const QByteArray &report);

    VireoMemory memory() const;
    void setMemory(const VireoMemory &memory);

    // Every decoded payload the PC sent since reset, in order.
    QList<QByteArray> requests() const;
    int reportsWritten() const; // output reports accepted since reset
    int reportsRead() const;    // input reports handed out since reset
    int openHandles() const;    // handles opened and not yet closed

private:
    explicit EmulatedVireo(int index);
    struct Impl;
    Impl *d;
};

} // namespace emu
