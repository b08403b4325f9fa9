// The Vireo debug print reader: a thread of its own that reads the target's
// debug output, forwarded by the programmer as frames, and hands each payload
// on through a queued signal.
//
// The reader waits with short timed reads rather than a busy poll, so
// clearing runFlag ends it within one read slice, whether the programmer
// answers, has gone quiet or has been pulled. The handle is copied under a
// lock for every report (and every start/stop write), so the GUI thread can
// swap it at any time without waiting on a read; the old one closes once the
// reader lets go of it.
#pragma once

#include "debugframes.h"
#include "hiddevice.h"

#include <QByteArray>
#include <QThread>
#include <atomic>
#include <mutex>

class DebugAssistant : public QThread
{
    Q_OBJECT
public:
    // Longest wait before runFlag is looked at again, in ms.
    static constexpr int ReadSliceMs = 50;
    // Longest payload handed on (longer frames are dropped whole).
    static constexpr int MaxPayload = DebugFrames::MaxPayload;

    explicit DebugAssistant(QObject *parent = nullptr);
    // Stops and joins; never waits on the programmer.
    ~DebugAssistant() override;

    void setHidHandle(HidHandle handle);

    // The start / stop frame in one report; true when the report was written.
    bool startDebug();
    bool stopDebug();

    // Ends run() after the current read slice.
    void stop() { runFlag = false; }

    // "Debug printing is running"; written by the GUI thread.
    std::atomic<bool> runFlag{false};

signals:
    void sendDataToMain(QByteArray data, unsigned int length);

protected:
    void run() override;

private:
    HidHandle currentHandle();
    bool writeFrame(uint8_t code);

    std::mutex handleMutex;
    HidHandle hidHandle; // guarded by handleMutex
    std::atomic<bool> quitting{false};
};
